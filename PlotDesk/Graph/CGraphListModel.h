#pragma once
// The item-model adapter of the value list over the core's row table: texts from the table,
// white text, odd rows RGB(40, 40, 40) and even rows the list background. Rows are rendered
// only when shown; the grid tells the adapter what changed. User-interface thread.
#include "core/CCellRowTable.h"

#include <QAbstractTableModel>

#include <functional>

class CGraphListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    CGraphListModel(const CCellRowTable& rows, std::uint32_t background, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A change of the table's shape, made inside the call.
    void Reshape(const std::function<void()>& change);
    void Changed(CCellRowTable::Changed rows);
    void ChangedAll();

private:
    const CCellRowTable& m_rows;
    std::uint32_t m_background;
};
