/*
 * Draws and navigates a table whose rows all have one height, so a row's place follows from its
 * number and no geometry is kept per row. The header holds the column order, the widths and the
 * horizontal offset, while the vertical scroll bar counts in rows. Column widths come from a list
 * of shares that is applied again on each resize and updated when the user drags a section. Row,
 * column and font changes lead to UpdateScrollBars, which reads the row count, row height, header
 * length and viewport size and so has to run after they change.
 */
#include "CCallflowList.h"

#include "CCallflowListModel.h"
#include "core/CCallflowDeskConfig.h"
#include "ui/ColorRef.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace {
// The rows around the shown ones a fit of a column to its texts measures at most.
constexpr int kFitRows = 1000;
} // namespace

CCallflowList::CCallflowList(QWidget* parent) : QAbstractItemView(parent), m_header(new QHeaderView(Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("CallflowList"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Row positions are multiples of this height, and rowAt and RowsInView divide by it, so it
    // must stay above zero.
    m_rowHeight = fontMetrics().height() + 4;
    m_header->setSectionsClickable(false);
    m_header->setHighlightSections(false);
    m_header->setStretchLastSection(false);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, ToQColor(kBackColor));
    colours.setColor(QPalette::Window, ToQColor(kBackColor));
    colours.setColor(QPalette::Text, Qt::white);
    setPalette(colours);
    QFont header(QString::fromUtf8(kHeaderFace));
    header.setPixelSize(16);
    m_header->setFont(header);
    // Fires for widths set in code as well as for the user's dragging; OnSectionResized tells them
    // apart by m_applying.
    connect(m_header, &QHeaderView::sectionResized, this, &CCallflowList::OnSectionResized);
    connect(m_header, &QHeaderView::sectionCountChanged, this, &CCallflowList::OnColumnsChanged);
    connect(m_header, &QHeaderView::sectionMoved, this, &CCallflowList::OnColumnsChanged);
    connect(m_header, &QHeaderView::geometriesChanged, this, &CCallflowList::updateGeometries);
    connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this, &CCallflowList::resizeColumnToContents);
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_header, &QWidget::customContextMenuRequested, this, &CCallflowList::OnHeaderMenu);
}

// The header and the model signal while QWidget's destructor hides and closes the list, when
// this class's part is gone: none of it may reach the list then.
CCallflowList::~CCallflowList()
{
    m_header->disconnect(this);
    disconnect(m_rowsRemoved);
}

CCallflowListModel* CCallflowList::Model() const
{
    // The cast is unchecked, so callers of Model() rely on the list having been given a
    // CCallflowListModel.
    return static_cast<CCallflowListModel*>(model());
}

void CCallflowList::SetModel(CCallflowListModel* model)
{
    // The model goes in first: without it the header has no sections and ApplyColumnPercents
    // returns at once.
    setModel(model);
    ApplyColumnPercents();
}

void CCallflowList::SetColumnPercents(std::vector<int> percents)
{
    m_percents = std::move(percents);
    ApplyColumnPercents();
}

int CCallflowList::ListWidth() const
{
    return viewport()->width();
}

void CCallflowList::ApplyColumnPercents()
{
    if (!model())
        return;
    // Setting a width signals OnSectionResized straight away, which would measure the width back
    // into a share and let rounding creep in. The previous flag is put back rather than cleared,
    // so a nested call does not end an outer one's guard early.
    const bool applying = std::exchange(m_applying, true);
    const int columns = model()->columnCount();
    // Stops at the shorter of the two lists: columns without a share keep their width, and shares
    // without a column wait unused.
    for (int i = 0; i < columns && i < static_cast<int>(m_percents.size()); ++i)
        setColumnWidth(i, CCallflowDeskConfig::ColumnWidth(m_percents[static_cast<size_t>(i)], ListWidth()));
    m_applying = applying;
}

void CCallflowList::OnSectionResized(int column, int, int newSize)
{
    // Needed for every width change, also one set from the shares, because the header's length
    // decides the horizontal range.
    UpdateScrollBars();
    viewport()->update();
    // Only the user's resizing: widths set from the shares, or measured against a list that
    // has not been laid out yet, say nothing about the shares.
    if (m_applying || !isVisible() || ListWidth() <= 0 || column < 0 ||
        column >= static_cast<int>(m_percents.size()))
        return;
    // Storing the new share makes a dragged column keep its proportion when the list is next
    // resized.
    m_percents[static_cast<size_t>(column)] = CCallflowDeskConfig::MeasuredPercent(newSize, ListWidth());
}

void CCallflowList::FitColumns()
{
    if (Model())
        SetColumnPercents(CCallflowDeskConfig::FitPercents(Model()->Columns()));
}

void CCallflowList::InsertColumnPercent(int column, int percent)
{
    // A column equal to the number of shares is accepted and appends; anything beyond that is
    // ignored.
    if (column < 0 || column > static_cast<int>(m_percents.size()))
        return;
    m_percents = CCallflowDeskConfig::InsertPercent(std::move(m_percents), static_cast<size_t>(column), percent);
    ApplyColumnPercents();
}

void CCallflowList::RemoveColumnPercent(int column)
{
    if (column < 0 || column >= static_cast<int>(m_percents.size()))
        return;
    // The shares to the right move one place left to stay with their columns, and the resize then
    // brings the list back to kColumns entries, filling with 0.
    m_percents.erase(m_percents.begin() + column);
    m_percents.resize(CCallflowDeskConfig::kColumns, 0);
    ApplyColumnPercents();
}

QMenu* CCallflowList::HeaderMenu(int column)
{
    if (!m_headerMenu)
        m_headerMenu = new QMenu(this);
    // One menu is reused, so each call drops the actions of the one before. The list owns the
    // returned menu.
    m_headerMenu->clear();
    m_headerMenu->addAction(QStringLiteral("Fit Columns to the List"), this, &CCallflowList::FitColumns);
    // With no column under the pointer the index is -1, and the menu offers only the fit of all
    // columns.
    if (model() && column >= 0 && column < model()->columnCount()) {
        const QString name = model()->headerData(column, Qt::Horizontal).toString();
        m_headerMenu->addAction(QStringLiteral("Fit \"%1\" to Its Text").arg(name), this,
                                [this, column] { resizeColumnToContents(column); });
    }
    return m_headerMenu;
}

void CCallflowList::OnHeaderMenu(const QPoint& at)
{
    // popup returns while the menu is still open, which is why the menu is a member and not a
    // local.
    HeaderMenu(m_header->logicalIndexAt(at))->popup(m_header->mapToGlobal(at));
}

void CCallflowList::resizeEvent(QResizeEvent* event)
{
    QAbstractItemView::resizeEvent(event);
    // The shares stay as they are and the widths are worked out again for the new viewport width.
    ApplyColumnPercents();
}

std::vector<size_t> CCallflowList::SelectedRows() const
{
    std::vector<size_t> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(static_cast<size_t>(index.row()));
    // The selection model lists rows in the order of its ranges, not from top to bottom, so they
    // are sorted for callers.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CCallflowList::SelectOnly(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    const QModelIndex index = model()->index(row, 0);
    scrollTo(index);
    // The Rows flag widens the single index to its whole row, and ClearAndSelect drops whatever
    // was selected before.
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    setFocus();
}

void CCallflowList::SetListFont(const QFont& font)
{
    setFont(font);
    m_rowHeight = QFontMetrics(font).height() + 4;
    // The header keeps its own face whatever the list's font.
    QFont header(QString::fromUtf8(kHeaderFace));
    header.setPixelSize(16);
    m_header->setFont(header);
    // Has to follow the new m_rowHeight, since the scroll range depends on how many rows fit.
    updateGeometries();
    viewport()->update();
}

// ---- the view: rows of one height, placed by their number ----

void CCallflowList::setModel(QAbstractItemModel* model)
{
    // Drops the link to the previous model, so its removals no longer touch this list and setting
    // a model twice does not connect twice.
    disconnect(m_rowsRemoved);
    QAbstractItemView::setModel(model);
    m_header->setModel(model);
    // Rows going shift the ones below; a table hears it through its row header.
    if (model)
        m_rowsRemoved = connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
            UpdateScrollBars();
            viewport()->update();
        });
}

int CCallflowList::RowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int CCallflowList::ColumnCount() const
{
    return model() ? model()->columnCount(rootIndex()) : 0;
}

int CCallflowList::RowsInView() const
{
    // Counts whole rows only: a viewport 105 high with rows of 20 gives 5, and the cut-off sixth
    // is not counted. The minimum of 1 keeps paging moving when not even one row fits.
    return std::max(1, viewport()->height() / m_rowHeight);
}

int CCallflowList::columnWidth(int column) const
{
    return m_header->sectionSize(column);
}

void CCallflowList::setColumnWidth(int column, int width)
{
    m_header->resizeSection(column, width);
}

int CCallflowList::rowAt(int y) const
{
    const long long row = (static_cast<long long>(y) + verticalOffset()) / m_rowHeight;
    // The sign is tested separately because division rounds toward zero: -5 / 20 is 0 and would
    // pass for the first row. Points below the last row give -1 too.
    return y + verticalOffset() >= 0 && row < RowCount() ? static_cast<int>(row) : -1;
}

int CCallflowList::horizontalOffset() const
{
    return m_header->offset();
}

int CCallflowList::verticalOffset() const
{
    // At the end the last row sits on the bottom edge, as in a table.
    const QScrollBar& bar = *verticalScrollBar();
    // With 100 rows of 20 in a viewport 105 high the maximum is 95, and there the offset is 2000 -
    // 105 = 1895 instead of 95 * 20 = 1900. A value of 0 is left out so that a list that fits
    // stays at the top.
    if (bar.value() > 0 && bar.value() == bar.maximum())
        return std::max(0, RowCount() * m_rowHeight - viewport()->height());
    return bar.value() * m_rowHeight;
}

QRect CCallflowList::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || m_header->isSectionHidden(index.column()))
        return {};
    // The rectangle is in viewport coordinates and may lie outside the viewport; callers test for
    // overlap themselves.
    return {m_header->sectionViewportPosition(index.column()), index.row() * m_rowHeight - verticalOffset(),
            m_header->sectionSize(index.column()), m_rowHeight};
}

QModelIndex CCallflowList::indexAt(const QPoint& point) const
{
    const int row = rowAt(point.y());
    const int column = m_header->logicalIndexAt(point.x());
    return row >= 0 && column >= 0 ? model()->index(row, column, rootIndex()) : QModelIndex();
}

void CCallflowList::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.parent() != rootIndex())
        return;
    // Finishes any pending layout first, so that the scroll range and section positions used below
    // are current.
    executeDelayedItemsLayout();
    const int row = index.row();
    const int rows = RowsInView();
    int top = verticalScrollBar()->value();
    // Moves as little as needed: with 5 rows in view from row 10, row 17 gives 17 - 5 + 1 = 13, so
    // rows 13 to 17 show. A top outside the range, such as a negative one from centring, is
    // clamped by setValue.
    if (hint == PositionAtTop || (hint == EnsureVisible && row < top))
        top = row;
    else if (hint == PositionAtBottom || (hint == EnsureVisible && row >= top + rows))
        top = row - rows + 1;
    else if (hint == PositionAtCenter)
        top = row - rows / 2;
    verticalScrollBar()->setValue(top);

    const int left = m_header->sectionPosition(index.column());
    const int width = m_header->sectionSize(index.column());
    const int shown = viewport()->width();
    // left is measured from the start of the content, like the scroll bar's value. A column wider
    // than the viewport is aligned on its left edge, so its text starts in view.
    if (hint == PositionAtCenter)
        horizontalScrollBar()->setValue(left - (shown - width) / 2);
    else if (left < horizontalOffset() || width > shown)
        horizontalScrollBar()->setValue(left);
    else if (left + width > horizontalOffset() + shown)
        horizontalScrollBar()->setValue(left + width - shown);
    update(index);
}

QModelIndex CCallflowList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int rows = RowCount();
    const int columns = ColumnCount();
    if (rows <= 0 || columns <= 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, 0, rootIndex());
    int row = current.row();
    // Columns are counted here in the order shown, so the arrow keys still follow the screen after
    // a section was moved; the return line turns the result back into a logical column.
    int column = m_header->visualIndex(current.column());
    const bool control = modifiers & Qt::ControlModifier;
    switch (action) {
    case MoveUp: --row; break;
    case MoveDown: ++row; break;
    case MovePageUp: row -= RowsInView(); break;
    case MovePageDown: row += RowsInView(); break;
    case MoveLeft: --column; break;
    case MoveRight: ++column; break;
    case MoveHome: column = 0; row = control ? 0 : row; break;
    case MoveEnd: column = columns - 1; row = control ? rows - 1 : row; break;
    case MoveNext: // Tab: along the row, then on to the next
        // On the last cell of the last row there is no next row, so the column runs one too far
        // and the clamp below brings it back.
        if (++column >= columns && row + 1 < rows) {
            column = 0;
            ++row;
        }
        break;
    case MovePrevious:
        if (--column < 0 && row > 0) {
            column = columns - 1;
            --row;
        }
        break;
    }
    // Paging past an end lands on the end: page up from row 3 with 5 rows in view gives -2, which
    // becomes 0.
    row = std::clamp(row, 0, rows - 1);
    column = std::clamp(column, 0, columns - 1);
    return model()->index(row, m_header->logicalIndex(column), rootIndex());
}

void CCallflowList::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    const int rows = RowCount();
    const int columns = ColumnCount();
    if (!selectionModel() || rows <= 0 || columns <= 0)
        return;
    const QRect area = rect.normalized();
    // Clamping lets a drag above the first or below the last row still reach that row. With rows
    // of 20 and an offset of 40, y 10 to 50 covers rows 2 to 4.
    const auto rowOf = [&](int y) {
        return static_cast<int>(std::clamp((static_cast<long long>(y) + verticalOffset()) / m_rowHeight, 0LL,
                                           static_cast<long long>(rows - 1)));
    };
    // Takes the first to the last logical column whatever the rectangle's left and right edges, so
    // whole rows are selected.
    const QItemSelection selection(model()->index(rowOf(area.top()), 0, rootIndex()),
                                   model()->index(rowOf(area.bottom()), columns - 1, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion CCallflowList::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    const QRect shown = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex())
            continue;
        const int top = range.top() * m_rowHeight - verticalOffset();
        // One past the last row gives the lower edge: rows 2 to 4 of height 20 at offset 40 span 0
        // to 60. Clipping to the viewport keeps a long selection from asking for repaints out of
        // sight.
        const int bottom = (range.bottom() + 1) * m_rowHeight - verticalOffset();
        region += QRect(0, top, shown.width(), bottom - top).intersected(shown);
    }
    return region;
}

void CCallflowList::initViewItemOption(QStyleOptionViewItem* option) const
{
    QAbstractItemView::initViewItemOption(option);
    option->showDecorationSelected = true;
}

void CCallflowList::paintEvent(QPaintEvent* event)
{
    const int rows = RowCount();
    const int columns = ColumnCount();
    if (rows <= 0 || columns <= 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect area = event->rect();
    const int first = std::max(0, rowAt(area.top()));
    // A bottom edge below the last row gives -1, and painting then runs to the last row.
    const int last = rowAt(area.bottom()) < 0 ? rows - 1 : rowAt(area.bottom());
    for (int row = first; row <= last; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model()->index(row, column, rootIndex());
            option.rect = visualRect(index);
            // Skips hidden columns, whose rectangle is empty, and cells outside the area to
            // repaint.
            if (option.rect.width() > 0 && option.rect.intersects(area))
                PaintCell(painter, option, index);
        }
    }
}

// A cell as a table paints it: selection, the current cell's focus, the row's panel, then
// the delegate.
void CCallflowList::PaintCell(QPainter& painter, QStyleOptionViewItem option, const QModelIndex& index) const
{
    // The option is passed by value, so the state set for this cell does not carry over to the
    // next.
    if (selectionModel() && selectionModel()->isSelected(index))
        option.state |= QStyle::State_Selected;
    if (option.state & QStyle::State_Enabled) {
        const bool enabled = model()->flags(index) & Qt::ItemIsEnabled;
        if (!enabled)
            option.state &= ~QStyle::State_Enabled;
        option.palette.setCurrentColorGroup(enabled ? QPalette::Normal : QPalette::Disabled);
    }
    // Focus may rest on the list or on its viewport, and either one shows the current cell.
    if (index == currentIndex() && (hasFocus() || viewport()->hasFocus()))
        option.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
    itemDelegateForIndex(index)->paint(&painter, option, index);
}

void CCallflowList::rowsInserted(const QModelIndex& parent, int first, int last)
{
    QAbstractItemView::rowsInserted(parent, first, last);
    if (parent != rootIndex())
        return;
    // Comes before the offset is read below, because a longer list can change the offset when it
    // was scrolled to its end.
    UpdateScrollBars();
    // Only the rows from the first new one down change; rows below the shown ones, nothing.
    const long long top = static_cast<long long>(first) * m_rowHeight - verticalOffset();
    if (top < viewport()->height())
        viewport()->update(QRect(0, static_cast<int>(std::max(0LL, top)), viewport()->width(), viewport()->height()));
}

void CCallflowList::OnColumnsChanged()
{
    updateGeometries();
    viewport()->update();
}

void CCallflowList::updateGeometries()
{
    // Setting the margins and the header's geometry can lead back here through resize and header
    // signals; the flag cuts that loop.
    if (m_inGeometries)
        return;
    m_inGeometries = true;
    const int height = m_header->isHidden() ? 0 : std::max(m_header->minimumHeight(), m_header->sizeHint().height());
    // The margin must be set before the viewport's geometry is read, because the header is placed
    // in the strip it frees above the viewport.
    setViewportMargins(0, height, 0, 0);
    const QRect shown = viewport()->geometry();
    m_header->setGeometry(shown.left(), shown.top() - height, shown.width(), height);
    UpdateScrollBars();
    m_inGeometries = false;
    QAbstractItemView::updateGeometries();
}

void CCallflowList::UpdateScrollBars()
{
    const int rows = RowsInView();
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(rows);
    // The value is the number of the top row, so 100 rows with 5 in view scroll from 0 to 95.
    verticalScrollBar()->setRange(0, std::max(0, RowCount() - rows));
    const int width = viewport()->width();
    // The added 1 avoids a division by zero when there are no sections; 4 columns in a width of
    // 500 give a step of 100.
    horizontalScrollBar()->setSingleStep(std::max(width / (m_header->count() + 1), 2));
    horizontalScrollBar()->setPageStep(width);
    horizontalScrollBar()->setRange(0, std::max(0, m_header->length() - width));
    // The offset can change without the bar's value moving: at 95 of 95 it is 1895, but one more
    // row raises the maximum to 96 and the same value now means 1900. No scroll is signalled then,
    // so the viewport is repainted here.
    if (verticalOffset() != m_shownOffset) {
        m_shownOffset = verticalOffset();
        viewport()->update();
    }
}

void CCallflowList::scrollContentsBy(int dx, int dy)
{
    // Cell positions are read from the header, so its offset has to follow the bar.
    if (dx)
        m_header->setOffset(horizontalScrollBar()->value());
    const int offset = verticalOffset();
    // dy counts rows, not pixels, so the distance comes from the offset last shown. Going from 94
    // to 95 in the example above moves the content by 15 rather than by a full 20.
    viewport()->scroll(dx, dy ? m_shownOffset - offset : 0);
    m_shownOffset = offset;
}

int CCallflowList::sizeHintForColumn(int column) const
{
    const int rows = RowCount();
    if (!model() || rows <= 0)
        return -1;
    ensurePolished();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The shown rows, then as many around them as the bound lets.
    int top = std::max(0, rowAt(0));
    int bottom = isVisible() && rowAt(viewport()->height()) >= 0 ? rowAt(viewport()->height()) : rows - 1;
    // With 5000 rows and rows 2000 to 2005 shown, extra is 994, so top becomes 1503 and bottom
    // 2502. Near the start top stops at 0 and the room left over goes to the rows below.
    const int extra = std::max(0, kFitRows - (bottom - top + 1));
    top = std::max(0, top - extra / 2);
    bottom = std::min(rows - 1, std::max(bottom, top + kFitRows - 1));
    int hint = 0;
    for (int row = top; row <= bottom; ++row) {
        const QModelIndex index = model()->index(row, column, rootIndex());
        hint = std::max(hint, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    return hint;
}

void CCallflowList::resizeColumnToContents(int column)
{
    const int content = sizeHintForColumn(column);
    const int header = m_header->isHidden() ? 0 : m_header->sectionSizeHint(column);
    // An empty list gives -1 for the content, so the header's own width decides. When the list is
    // visible the resulting width is also stored as the column's share.
    m_header->resizeSection(column, std::max(content, header));
}
