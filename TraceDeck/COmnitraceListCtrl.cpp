/*
 * Shows log messages in a table with its own cell selection and reports clicks and header changes
 * to an owner. Mouse events pass through HitTest to m_selection, which holds the chosen cells,
 * while Qt's selection only follows the clicked row. Columns are counted in two ways, by their
 * index in m_model and by their place on screen; OrderOf and ColumnAtOrder convert between them.
 * Header takes a snapshot of names, places and widths that SetHeader can apply again.
 */
#include "COmnitraceListCtrl.h"

#include "COmnitraceListDelegate.h"
#include "IOmnitraceListOwner.h"
#include "core/COmnitraceListRules.h"
#include "core/CXMLAdapter.h"
#include "core/CLog.h"
#include "core/INotifier.h"
#include "core/CTaskThread.h"
#include "ui/CTipText.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>

#include <algorithm>

COmnitraceListCtrl::COmnitraceListCtrl(QWidget* parent) : QTableView(parent)
{
    setModel(&m_model);
    setItemDelegate(new COmnitraceListDelegate(*this));
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setShowGrid(false);
    setSortingEnabled(false);
    setWordWrap(false);
    setMouseTracking(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setMinimumSectionSize(COmnitraceListRules::kMinColumnWidth);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, ToQColor(kBackColor));
    colours.setColor(QPalette::Text, ToQColor(kTextColor));
    setPalette(colours);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &COmnitraceListCtrl::OnSectionResized);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, &COmnitraceListCtrl::OnSectionMoved);
    connect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this, &COmnitraceListCtrl::AutoSizeColumn);
    SetFont(COmnitraceListRules::kDefaultFontName, COmnitraceListRules::kDefaultFontSize);
}

COmnitraceListCtrl::~COmnitraceListCtrl()
{
    // m_model is a member and is destroyed before the QTableView base, so the view has to let go
    // of it first.
    setModel(nullptr);
}

void COmnitraceListCtrl::SetHeader(const std::vector<HeaderItem>& header)
{
    std::vector<std::string> names;
    for (const HeaderItem& item : header)
        names.push_back(item.Name);
    QHeaderView* view = horizontalHeader();
    // With the header's signals blocked, OnSectionResized and OnSectionMoved do not run, so the
    // owner is not told once per step about a header being set by code.
    const QSignalBlocker quiet(view);
    m_model.SetColumns(names);
    for (int column = 0; column < static_cast<int>(header.size()); ++column)
        view->resizeSection(column, std::max(header[static_cast<size_t>(column)].Width, COmnitraceListRules::kMinColumnWidth));
    // Display orders, lowest first, each moved into its place.
    std::vector<int> byOrder(header.size());
    for (size_t i = 0; i < header.size(); ++i)
        byOrder[i] = static_cast<int>(i);
    // Stable, so columns with equal Order values keep their order in the header list.
    std::stable_sort(byOrder.begin(), byOrder.end(),
                     [&](int a, int b) { return header[static_cast<size_t>(a)].Order < header[static_cast<size_t>(b)].Order; });
    // Places to the left of visual are final, since each section still to be moved lies at or
    // right of it. For A, B, C with orders 2, 0, 1 the steps give B A C, then B C A, and the last
    // move changes nothing.
    for (int visual = 0; visual < static_cast<int>(byOrder.size()); ++visual)
        view->moveSection(view->visualIndex(byOrder[static_cast<size_t>(visual)]), visual);
}

// Entries come in model order with the screen place in Order, which is the form SetHeader expects.
std::vector<HeaderItem> COmnitraceListCtrl::Header() const
{
    std::vector<HeaderItem> header;
    for (int column = 0; column < m_model.columnCount(); ++column)
        header.push_back({m_model.Columns()[static_cast<size_t>(column)], OrderOf(column),
                          horizontalHeader()->sectionSize(column)});
    return header;
}

void COmnitraceListCtrl::InitFont(CXMLAdapter& config)
{
    const int size = config.GetInt("Common\\UIFontSize", COmnitraceListRules::kDefaultFontSize);
    const std::string name = config.GetText("Common\\UIFontName", COmnitraceListRules::kDefaultFontName);
    SetFont(name, size);
}

void COmnitraceListCtrl::SetFont(const std::string& faceName, int size)
{
    const int used = COmnitraceListRules::FontSize(size);
    QFont font(QString::fromStdString(faceName));
    font.setPixelSize(used);
    setFont(font);
    m_rowHeight = COmnitraceListRules::RowHeight(used);
    // Lowered first, as a larger minimum would override the row height set next. paintEvent spaces
    // its grid lines by m_rowHeight, so the rows must really have that height.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
}

void COmnitraceListCtrl::RedrawRows()
{
    viewport()->update();
}

void COmnitraceListCtrl::SetAnchor(int row, int column)
{
    m_selection.SetAnchor(row, column);
    RedrawRows();
}

// Marks belong to row numbers, not to messages, so they do not move along when the contents
// change; ClearStorage drops them.
void COmnitraceListCtrl::MarkRow(int row)
{
    m_mapRowMark[row] = kMarkColor;
    RedrawRows();
}

void COmnitraceListCtrl::UnmarkRow(int row)
{
    m_mapRowMark.erase(row);
    RedrawRows();
}

// When the row has no mark, color is left untouched.
bool COmnitraceListCtrl::RowMark(int row, COLORREF& color) const
{
    const auto found = m_mapRowMark.find(row);
    if (found == m_mapRowMark.end())
        return false;
    color = found->second;
    return true;
}

// Drops colours, marks and the selection, but not the model's rows.
void COmnitraceListCtrl::ClearStorage()
{
    m_model.ClearRowColors();
    m_mapRowMark.clear();
    m_selection.Clear();
    RedrawRows();
}

std::string COmnitraceListCtrl::CopySelection()
{
    m_strCopy = m_selection.CopyText([this](int row, int column) { return m_model.Text(row, column); });
    // The clipboard is replaced even when the copied text is empty.
    QGuiApplication::clipboard()->setText(QString::fromStdString(m_strCopy));
    return m_strCopy;
}

bool COmnitraceListCtrl::SavePageAsText(const std::string& path)
{
    // The whole text is built here, before the task starts, so the task works on its own copies
    // and does not touch the model.
    const std::string text = COmnitraceListRules::PageText(m_model.Columns(), m_model.rowCount(),
                                                           [this](int row, int column) { return m_model.Text(row, column); });
    if (!m_fileTasks)
        return false;
    // The list may be gone by the time the returned step runs; the QPointer is then null and the
    // error is not shown. A true result from SavePageAsText only means that the task was handed
    // over, not that the file was written.
    m_fileTasks->Run([path, text, list = QPointer<COmnitraceListCtrl>(this)]() -> CTaskThread::Finish {
        if (COmnitraceListRules::SavePageText(path, text))
            return {};
        return [list] {
            if (list && list->m_notifier)
                list->m_notifier->ShowMessage("Open file error!", "TraceDeck", INotifier::Error);
        };
    });
    return true;
}

void COmnitraceListCtrl::ToggleColumn(int position)
{
    // The rule edits a copy, so a refused toggle changes nothing on screen.
    std::vector<HeaderItem> header = Header();
    if (!COmnitraceListRules::ToggleColumn(header, m_menu, position))
        return;
    SetHeader(header);
    // SetHeader keeps the header quiet, so the owner is told here. Header() is read again because
    // SetHeader may have raised widths to the minimum.
    if (m_pOwner)
        m_pOwner->OnHeaderChanged(Header());
}

void COmnitraceListCtrl::AutoSizeColumn(int column)
{
    if (column < 0 || column >= m_model.columnCount())
        return;
    const QFontMetrics headerMetrics(horizontalHeader()->font());
    int width = headerMetrics.horizontalAdvance(QString::fromStdString(HeaderText(column)));
    const QFontMetrics cellMetrics(font());
    // Measures each row of the model, not just those on screen, so the time grows with the row
    // count.
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const QString text = QString::fromStdString(COmnitraceListRules::ForDrawing(m_model.Text(row, column)));
        width = std::max(width, cellMetrics.horizontalAdvance(text));
    }
    // The cell's margins, and column 0's room on its left and right.
    width += 6 + (column == 0 ? 30 : 0);
    // A widest text of 100 pixels gives 136 for column 0 and 106 for the others.
    horizontalHeader()->resizeSection(column, std::min(width, 0xFFFF));
}

int COmnitraceListCtrl::OrderOf(int column) const
{
    if (column < 0 || column >= m_model.columnCount())
        return -1;
    return horizontalHeader()->visualIndex(column);
}

// The inverse of OrderOf. With A, B, C shown as B C A, OrderOf(0) is 2 and ColumnAtOrder(2) is 0;
// both give -1 outside the columns.
int COmnitraceListCtrl::ColumnAtOrder(int order) const
{
    if (order < 0 || order >= m_model.columnCount())
        return -1;
    return horizontalHeader()->logicalIndex(order);
}

std::string COmnitraceListCtrl::HeaderText(int column) const
{
    if (column < 0 || column >= m_model.columnCount())
        return {};
    return m_model.Columns()[static_cast<size_t>(column)].substr(0, 256);
}

// On a miss both outputs become -1, which mouseReleaseEvent and contextMenuEvent rely on to tell
// empty space from a row.
bool COmnitraceListCtrl::HitTest(const QPoint& pos, int& row, int& column) const
{
    const QModelIndex index = indexAt(pos);
    row = index.isValid() ? index.row() : -1;
    column = index.isValid() ? index.column() : -1;
    return index.isValid();
}

QString COmnitraceListCtrl::TipText(int row, int column) const
{
    const std::string text = COmnitraceListRules::ForTip(m_model.Text(row, column));
    return CTipText::Wrap(QString::fromStdString(text), QFontMetrics(QToolTip::font()), kTipWidth);
}

void COmnitraceListCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    int row = -1;
    int column = -1;
    // A left press beside the cells keeps the selection. Left presses are not passed to the base
    // class, so Qt's own selecting by mouse does not start alongside m_selection.
    if (!HitTest(event->position().toPoint(), row, column))
        return;
    if (event->modifiers() & Qt::ControlModifier)
        m_selection.CtrlClick(row, column);
    else
        m_selection.Press(row, column);
    selectRow(row);
    setFocus();
    RedrawRows();
}

void COmnitraceListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    int row = -1;
    int column = -1;
    // Both conversions go along because neighbouring columns on screen need not be neighbours in
    // the model once a column has been moved.
    if (m_selection.IsDragging() && HitTest(event->position().toPoint(), row, column) &&
        m_selection.DragTo(row, column, [this](int c) { return OrderOf(c); }, [this](int o) { return ColumnAtOrder(o); }))
        RedrawRows();
}

void COmnitraceListCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    // Comes before the button test, so releasing any button ends a drag.
    m_selection.Release();
    if (event->button() != Qt::LeftButton)
        return;
    // The owner hears of the cell under the release, not the one pressed. Off the cells the
    // current row and column become -1 and the owner is not called.
    HitTest(event->position().toPoint(), m_nCurRow, m_nCurCol);
    if (m_pOwner && m_nCurRow >= 0)
        m_pOwner->OnCellClicked(HeaderText(m_nCurCol), m_nCurRow);
}

void COmnitraceListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    int row = -1;
    int column = -1;
    if (HitTest(event->position().toPoint(), row, column) && m_pOwner)
        m_pOwner->OnShowMessage(m_model.MessageNo(row));
}

void COmnitraceListCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_pOwner)
        return;
    int column = -1;
    HitTest(event->pos(), m_nCurRow, column); // viewport coordinates, as the scroll area hands them on
    // The row may be -1, for a click below the last row; the owner is still asked for its menu.
    m_pOwner->OnContextMenu(event->globalPos(), m_nCurRow);
}

bool COmnitraceListCtrl::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    int row = -1;
    int column = -1;
    const QString tip = HitTest(help->pos(), row, column) ? TipText(row, column) : QString();
    // Empty space and a cell without tip text both end here, and a tip still showing is taken
    // down.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // Given the cell's rectangle, Qt hides the tip once the mouse leaves that cell.
    QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(m_model.index(row, column)), kTipMilliseconds);
    return true;
}

void COmnitraceListCtrl::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    // The grid goes on below the last row to the page's end.
    const int rows = m_model.rowCount();
    // Without rows this is 0 and the grid starts at the top of the page.
    const int used = rows > 0 ? rowViewportPosition(rows - 1) + rowHeight(rows - 1) : 0;
    const int bottom = viewport()->height();
    if (used >= bottom)
        return;
    QPainter painter(viewport());
    painter.setPen(QPen(ToQColor(kGridColor), 2));
    const QHeaderView* header = horizontalHeader();
    // Takes the horizontal scroll offset into account, so the row lines end at the last column's
    // right edge.
    const int right = std::min(viewport()->width(), header->length() - header->offset());
    for (int order = 0; order < header->count(); ++order) {
        const int column = header->logicalIndex(order);
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column);
        // Sections are visited in screen order, so once one ends past the right edge the rest do
        // too.
        if (x > viewport()->width())
            break;
        painter.drawLine(x, used, x, bottom);
    }
    // With the last row ending at 300, rows of 20 and a viewport of 400, lines fall at 320, 340,
    // 360 and 380.
    for (int y = used + m_rowHeight; y < bottom; y += m_rowHeight)
        painter.drawLine(0, y, right, y);
}

void COmnitraceListCtrl::OnSectionResized(int column, int, int newWidth)
{
    const int width = COmnitraceListRules::ColumnWidth(newWidth);
    // This resize raises the signal again and so re-enters this method; it settles once
    // ColumnWidth returns the width unchanged.
    if (width != newWidth)
        horizontalHeader()->resizeSection(column, width);
}

// Reached when the user drags a column, as SetHeader blocks the signal for its own moves. The
// section has already moved, so Header() gives the new places.
void COmnitraceListCtrl::OnSectionMoved()
{
    if (m_pOwner)
        m_pOwner->OnHeaderChanged(Header());
}
