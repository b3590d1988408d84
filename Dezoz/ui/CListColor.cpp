/*
 * Shows rows of text in a table whose text colours come from a map keyed by row number, outside
 * the item model. A delegate asks the list for the colour when a cell is drawn. Methods that
 * change items go through OwnModel and fail when another model is set, while reading and copying
 * use whichever model is shown. Ctrl+C is claimed in event() and then carried out in
 * keyPressEvent.
 */
#include "CListColor.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <set>

namespace {

// Draws each cell in its row's text colour.
class CRowColorDelegate : public QStyledItemDelegate {
public:
    explicit CRowColorDelegate(CListColor* list) : QStyledItemDelegate(list), m_list(list) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base call may set a text colour from the model, so the row's colour must be put in
        // after it.
        QStyledItemDelegate::initStyleOption(option, index);
        const QColor color = ToQColor(m_list->OnGetCellTextColor(index.row(), index.column()));
        option->palette.setColor(QPalette::Text, color);
        option->palette.setColor(QPalette::HighlightedText, color);
    }

private:
    CListColor* m_list;
};

} // namespace

CListColor::CListColor(QWidget* parent)
    : QTableView(parent), m_headerFont(MakeHeaderFont()), m_items(new QStandardItemModel(this))
{
    setModel(m_items);
    setItemDelegate(new CRowColorDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

CListColor::~CListColor() = default;

QFont CListColor::MakeHeaderFont()
{
    QFont font(QStringLiteral("Microsoft YaHei UI"));
    font.setPixelSize(16);
    return font;
}

QStandardItemModel* CListColor::OwnModel() const
{
    return model() == m_items ? m_items : nullptr;
}

int CListColor::InsertColumn(int column, const std::string& heading, int width)
{
    QStandardItemModel* items = OwnModel();
    if (!items || column < 0)
        return -1;
    // A position past the end appends: with 3 columns, a request for 10 becomes 3, and 3 is
    // returned.
    column = std::min(column, items->columnCount());
    items->insertColumn(column);
    items->setHorizontalHeaderItem(column, new QStandardItem(QString::fromStdString(heading)));
    setColumnWidth(column, width);
    return column;
}

int CListColor::InsertItem(int row, const std::string& text)
{
    QStandardItemModel* items = OwnModel();
    if (!items || row < 0)
        return -1;
    if (items->columnCount() == 0)
        items->setColumnCount(1);
    row = std::min(row, items->rowCount());
    items->insertRow(row);
    items->setItem(row, 0, new QStandardItem(QString::fromStdString(text)));
    return row;
}

int CListColor::AppendItem(const std::vector<std::string>& texts)
{
    QStandardItemModel* items = OwnModel();
    if (!items)
        return -1;
    QList<QStandardItem*> cells;
    for (const std::string& text : texts)
        cells.append(new QStandardItem(QString::fromStdString(text)));
    items->appendRow(cells);
    return items->rowCount() - 1;
}

bool CListColor::SetItemText(int row, int column, const std::string& text)
{
    QStandardItemModel* items = OwnModel();
    if (!items || row < 0 || row >= items->rowCount() || column < 0 || column >= items->columnCount())
        return false;
    // The new item replaces the old one, which the model deletes, so pointers to the old item must
    // not be kept.
    items->setItem(row, column, new QStandardItem(QString::fromStdString(text)));
    return true;
}

std::string CListColor::GetItemText(int row, int column) const
{
    // Reads the model on show, so it also serves a virtual list; in the list's own model a
    // position out of range gives empty text.
    const QAbstractItemModel* m = model();
    if (!m)
        return {};
    return m->data(m->index(row, column), Qt::DisplayRole).toString().toStdString();
}

int CListColor::GetItemCount() const
{
    return model() ? model()->rowCount() : 0;
}

int CListColor::GetColumnCount() const
{
    return horizontalHeader()->count();
}

bool CListColor::DeleteItem(int row)
{
    QStandardItemModel* items = OwnModel();
    return items && items->removeRow(row);
}

bool CListColor::DeleteAllItems()
{
    QStandardItemModel* items = OwnModel();
    if (!items)
        return false;
    m_rowColors.clear();
    // Only rows go; the columns and their headings stay for the next fill.
    items->removeRows(0, items->rowCount());
    return true;
}

void CListColor::SetRowTextColor(int row, COLORREF color)
{
    m_rowColors[row] = color;
    // The colour is not model data, so no model signal would repaint the row.
    viewport()->update();
}

COLORREF CListColor::OnGetCellTextColor(int row, int) const
{
    auto it = m_rowColors.find(row);
    // Since 0 stands for the default, black, which is also 0, cannot be chosen and shows as white.
    if (it == m_rowColors.end() || it->second == 0)
        return kDefaultTextColor;
    return it->second;
}

void CListColor::SetListFont(const QFont* font, bool)
{
    // A font given while the list is hidden is not remembered, so the caller must give it again
    // once the list shows.
    if (!font || !isVisible())
        return;
    setFont(*font);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(*font).height() + 4);
    m_headerFont = MakeHeaderFont();
    // Set explicitly because a child widget otherwise inherits the font just given to the list.
    horizontalHeader()->setFont(m_headerFont);
    horizontalHeader()->viewport()->update();
}

std::string CListColor::SelectedRowsText() const
{
    const QAbstractItemModel* m = model();
    if (!m || !selectionModel())
        return {};
    // The selection holds one index per cell; the set folds them to rows and sorts them. Rows 4
    // and 1 selected across 3 columns give 6 indexes and the set {1, 4}.
    std::set<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.insert(index.row());
    const int columns = GetColumnCount();
    std::string text;
    for (int row : rows) {
        for (int column = 0; column < columns; ++column)
            text += GetItemText(row, column) + "\t";
        text += "\n";
    }
    return text;
}

namespace {

bool IsCtrlC(const QKeyEvent* event)
{
    return event->key() == Qt::Key_C && (event->modifiers() & Qt::ControlModifier);
}

} // namespace

bool CListColor::event(QEvent* event)
{
    // Ctrl+C belongs to the list while it has the focus, even when a window command has it too.
    if (event->type() == QEvent::ShortcutOverride && IsCtrlC(static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt send the key on as an ordinary press, which
        // keyPressEvent then handles, instead of firing the shortcut.
        event->accept();
        return true;
    }
    return QTableView::event(event);
}

void CListColor::keyPressEvent(QKeyEvent* event)
{
    const bool copy = IsCtrlC(event);
    // The view's own handling runs too, but its single-cell copy must not win.
    QTableView::keyPressEvent(event);
    if (copy)
        QApplication::clipboard()->setText(QString::fromStdString(SelectedRowsText()));
}

void ApplyListFont(QWidget* window, const QFont* font)
{
    if (!window || !font)
        return;
    // Only direct children are reached; a list nested in another widget is not. The test for
    // CListColor is a dynamic_cast because the class has no Q_OBJECT, which qobject_cast needs.
    for (QObject* child : window->children()) {
        if (auto* list = dynamic_cast<CListColor*>(child))
            list->SetListFont(font, true);
        else if (auto* tree = qobject_cast<QTreeView*>(child))
            tree->setFont(*font);
    }
}
