#pragma once
#include <QStyledItemDelegate>

class COmnitraceListCtrl;

// Draws one cell of the log list: its background (highlighted for the anchor and the selected
// cells, dark blue in the leftmost displayed column of the selected row), the grid, the
// row's bookmark frame, and its text in the row's colour, single line, cut at 2,000
// characters. User-interface thread.
class COmnitraceListDelegate : public QStyledItemDelegate {
public:
    explicit COmnitraceListDelegate(COmnitraceListCtrl& list);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    COmnitraceListCtrl& m_list;
};
