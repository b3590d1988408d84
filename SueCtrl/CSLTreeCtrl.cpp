/*
 * Draws and drives a flat list that looks like a tree. A press goes through mousePressEvent, which
 * toggles the row when its chevron was hit and otherwise asks the rows which editor the cell
 * takes. The editor sits over the cell as a child of the viewport and reports to OnCommitted,
 * which hands the text to the rows and then tells the owner. drawRow paints whole rows itself,
 * with the same chevron geometry as the hit test. A model must be set before cells can be located.
 */
#include "CSLTreeCtrl.h"

#include "CSLEdit.h"
#include "CSLTreeComboBox.h"
#include "Sue/CSLTreeRows.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

const QColor kSelectedBack(0, 120, 210);
const char* const kHeaderFamily = "Microsoft YaHei UI";
constexpr int kHeaderPixels = 16;
constexpr int kChevron = 14;

// Rows as high as the view says, once it has said so.
class SLRowHeightDelegate : public QStyledItemDelegate {
public:
    // The height is held by reference to the view's m_rowHeight, so a later ApplyFontRowHeight
    // takes effect without a new delegate.
    SLRowHeightDelegate(const int& height, QObject* parent) : QStyledItemDelegate(parent), m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Zero means ApplyFontRowHeight has not run yet; the row then keeps the height the style
        // gives it.
        if (m_height > 0)
            size.setHeight(m_height);
        return size;
    }

private:
    const int& m_height;
};

// The chevron images are 16 by 16 with magenta standing for "transparent"; 14 by 14 show.
QPixmap Chevron(const char* resource)
{
    QImage image(resource);
    // ARGB32 gives the pixels an alpha byte, which the loop below needs to make them transparent;
    // the copy drops the last two columns and rows of the 16.
    image = image.convertToFormat(QImage::Format_ARGB32).copy(0, 0, kChevron, kChevron);
    // The mask leaves alpha out of the comparison, so opaque magenta 0xFFFF00FF matches 0xFF00FF;
    // writing 0 clears colour and alpha together.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0xFF00FF)
                image.setPixel(x, y, 0);
    return QPixmap::fromImage(image);
}

} // namespace

// The chevrons live in this static library's resources, which only a call links in.
static void InitSueCtrlResources()
{
    // The macro must stand outside any namespace, which is why this function is static and not in
    // the unnamed namespace above.
    Q_INIT_RESOURCE(SueCtrl);
}

CSLTreeCtrl::CSLTreeCtrl(CSLTreeRows& rows, QWidget* parent) : QTreeView(parent), m_rows(rows)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    header()->setSectionsMovable(false);
    header()->setSortIndicatorShown(false);
    setItemDelegate(new SLRowHeightDelegate(m_rowHeight, this));
    // Must run before the chevrons are loaded, or the resource paths below would find nothing.
    InitSueCtrlResources();
    m_expanded = Chevron(":/SueCtrl/chevron-down.bmp");
    m_collapsed = Chevron(":/SueCtrl/chevron-right.bmp");
}

CSLTreeCtrl::~CSLTreeCtrl() = default;

QWidget* CSLTreeCtrl::Editor() const
{
    if (!m_editor)
        return nullptr;
    // A closed editor can still exist as an object; it counts as none, so the next click may open
    // another.
    if (auto* edit = qobject_cast<CSLEdit*>(m_editor.data()); edit && edit->IsClosed())
        return nullptr;
    if (auto* box = qobject_cast<CSLTreeComboBox*>(m_editor.data()); box && box->IsClosed())
        return nullptr;
    return m_editor;
}

void CSLTreeCtrl::EndEdit()
{
    delete m_editor.data();
    m_editor = nullptr;
}

void CSLTreeCtrl::SetEditor(QWidget* editor)
{
    EndEdit();
    m_editor = editor;
}

QString CSLTreeCtrl::HeaderFamily()
{
    if (QFontDatabase::hasFamily(kHeaderFamily))
        return kHeaderFamily;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

void CSLTreeCtrl::ApplyFontRowHeight()
{
    const QFont list = font();
    // pixelSize is -1 for a font set in points, so the measured line height stands in for it. A 12
    // pixel font gives rows of 12 + 12 = 24.
    const int character = list.pixelSize() > 0 ? list.pixelSize() : QFontMetrics(list).height();
    m_rowHeight = character + 12;
    m_headerFont = QFont(HeaderFamily());
    m_headerFont.setPixelSize(kHeaderPixels);
    header()->setFont(m_headerFont);
    // Rows measure themselves again.
    doItemsLayout();
}

std::string CSLTreeCtrl::GetSelectedText() const
{
    const QModelIndexList selected = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return selected.isEmpty() ? std::string() : m_rows.GetSelectedText(selected.front().row());
}

QRect CSLTreeCtrl::CellRect(int row, int column) const
{
    return visualRect(model()->index(row, column));
}

void CSLTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    // The base class runs first, so the selection has moved to the pressed row before anything is
    // toggled or opened.
    QTreeView::mousePressEvent(event);
    if (!hasFocus())
        setFocus();
    const QModelIndex hit = indexAt(event->position().toPoint());
    const SLTreeItem* record = hit.isValid() ? m_rows.ItemAt(hit.row()) : nullptr;
    if (!record)
        return;
    const QRect rowRect = CellRect(hit.row(), 0);
    const auto button = CSLTreeRows::ExpandButton(record->level, rowRect.left(), rowRect.top(), rowRect.height());
    const QPoint at = event->position().toPoint();
    if (button.Contains(at.x(), at.y())) {
        m_rows.ToggleItem(m_rows.ItemAt(hit.row()), hit.row(), 0);
        return;
    }
    switch (m_rows.EditorForClick(hit.row(), hit.column(), m_editMode, Editor() != nullptr)) {
    case CSLTreeRows::EEditor::DropDown:
        OpenDropDown(hit.row());
        break;
    case CSLTreeRows::EEditor::EditBox:
        OpenEditBox(hit.row());
        break;
    case CSLTreeRows::EEditor::None:
        break;
    }
}

void CSLTreeCtrl::OpenDropDown(int row)
{
    const SLTreeItem* record = m_rows.ItemAt(row);
    QStringList choices;
    for (const std::string& choice : record->Choices())
        choices << QString::fromStdString(choice);
    auto* box = new CSLTreeComboBox(viewport());
    box->setGeometry(CellRect(row, kTypeColumn));
    connect(box, &CSLTreeComboBox::Committed, this, &CSLTreeCtrl::OnCommitted);
    SetEditor(box);
    // FillChoices comes last because it also drops the list down, which has to happen on a visible
    // box that has the focus.
    box->show();
    box->setFocus();
    box->FillChoices(choices, QString::fromStdString(record->texts[kTypeColumn]), row, kTypeColumn);
}

void CSLTreeCtrl::OpenEditBox(int row)
{
    auto* edit = new CSLEdit(viewport());
    edit->setGeometry(CellRect(row, kValueColumn));
    edit->setFont(font());
    edit->Start(QString::fromStdString(m_rows.GetCellText(row, kValueColumn)), row, kValueColumn);
    connect(edit, &CSLEdit::Committed, this, &CSLTreeCtrl::OnCommitted);
    SetEditor(edit);
    edit->show();
}

void CSLTreeCtrl::OnCommitted(int item, int column, const QString& text)
{
    // Item -1 marks a cancelled edit: the rows stay untouched, yet the owner is still told. After
    // a real edit the rows are updated first, so a slot on LabelEditEnded already sees the result.
    if (item != -1)
        m_rows.EndLabelEdit(item, column, text.toStdString());
    emit LabelEditEnded(item, column, text);
}

void CSLTreeCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const SLTreeItem* record = m_rows.ItemAt(index.row());
    if (!record)
        return;
    const bool selected = selectionModel() && selectionModel()->isRowSelected(index.row(), QModelIndex());
    const QRect row = option.rect;
    painter->fillRect(row, selected ? kSelectedBack : palette().color(QPalette::Base));
    const int left = header()->sectionViewportPosition(0);
    if (record->HasChildren()) {
        const auto button = CSLTreeRows::ExpandButton(record->level, left, row.top(), row.height());
        painter->drawPixmap(button.left, button.top, record->expanded ? m_expanded : m_collapsed);
    }
    painter->setPen(palette().color(QPalette::Text));
    painter->setFont(font());
    const QFontMetrics metrics(font());
    // Only the first cell is indented by level; a later one starts at the previous section's right
    // edge. With sections 200 and 150 wide, unscrolled, the second cell runs from 200 to 350.
    int cellLeft = CSLTreeRows::LabelLeft(record->level, left);
    for (int column = 0; column < CSLTreeRows::kColumns && column < header()->count(); ++column) {
        const int right = header()->sectionViewportPosition(column) + header()->sectionSize(column);
        const QRect cell(cellLeft, row.top(), right - cellLeft, row.height());
        // A deep level can push the label past its column's right edge, which gives a width of
        // zero or less; that cell is skipped.
        if (cell.width() > 0 && cell.intersects(option.rect)) {
            const QString text = QString::fromStdString(record->texts[static_cast<size_t>(column)]);
            painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              metrics.elidedText(text, Qt::ElideRight, cell.width()));
        }
        cellLeft = right;
    }
}
