/*
 * Each cell is painted in layers, later ones over earlier ones: background, grid, bookmark frame,
 * text. Nothing is cached between calls: the cell selection, Qt's row selection, the row colour,
 * the row mark and the text are read from the list control and its model each time, so a change
 * there needs only a repaint to show.
 */
#include "COmnitraceListDelegate.h"

#include "COmnitraceListCtrl.h"
#include "core/COmnitraceListRules.h"

#include <QHeaderView>
#include <QPainter>

namespace {

constexpr COLORREF kSelectedCellBack = 0xFB5050;
constexpr COLORREF kSelectedRowBack = 0x400000;
constexpr COLORREF kSelectedRowText = 0xFFFFFF;

} // namespace

COmnitraceListDelegate::COmnitraceListDelegate(COmnitraceListCtrl& list) : QStyledItemDelegate(&list), m_list(list) {}

void COmnitraceListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int row = index.row();
    const int column = index.column();
    const COmnitraceListModel& model = m_list.Model();
    COLORREF back = m_list.Selection().IsHighlighted(row, column) ? kSelectedCellBack : COmnitraceListCtrl::kBackColor;
    COLORREF text = model.RowColor(row, COmnitraceListCtrl::kTextColor);
    const bool rowSelected = m_list.selectionModel() && m_list.selectionModel()->isRowSelected(row, {});
    const QHeaderView* header = m_list.horizontalHeader();
    // logicalIndex(0) is the list column displayed first, so the dark cell stays at the left edge
    // after a header drag.
    if (rowSelected && column == header->logicalIndex(0)) {
        back = kSelectedRowBack;
        text = kSelectedRowText;
    }
    const QRect cell = option.rect;
    painter->save();
    painter->setClipRect(cell);
    painter->fillRect(cell, ToQColor(back));
    painter->setPen(ToQColor(COmnitraceListCtrl::kGridColor));
    painter->drawRect(cell.adjusted(0, 0, -1, -1));

    COLORREF mark = 0;
    if (m_list.RowMark(row, mark)) {
        // The whole row's frames, each cell drawing its part.
        const int left = -header->offset();
        const int right = left + header->length();
        // At offset 50 and length 400 the row spans -50 to 349; the clip set above leaves only
        // this cell's piece of it.
        const QRect rowRect(QPoint(left, cell.top()), QPoint(right - 1, cell.bottom()));
        painter->setPen(ToQColor(mark));
        painter->drawRect(rowRect.adjusted(1, 0, -2, -2));
        painter->drawRect(rowRect.adjusted(2, 1, -3, -3));
    }

    QRect textRect = cell.adjusted(3, 3, -3, -3);
    // Together with the 3 pixels above, list column 0 starts its text 23 pixels in, wherever that
    // column is displayed.
    if (column == 0)
        textRect.adjust(20, 0, -10, 0);
    painter->setFont(option.font);
    painter->setPen(ToQColor(text));
    const std::string& cellText = model.Text(row, column);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QString::fromStdString(COmnitraceListRules::ForDrawing(cellText)));
    painter->restore();
}
