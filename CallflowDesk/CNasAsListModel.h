#pragma once
#include "core/CNasAsRowList.h"

#include <QAbstractTableModel>

#include <vector>

// The NAS/AS list's rows as Qt asks for them: the model shows the batches the dialog took from
// its queue (CNasAsRowList, with its bound) and reads a cell only when the list paints it, so a
// batch of a million rows is one insertion, not a million items. Columns: Index, UE Time,
// Message, PC Time; each row in its own text colour (0: the list's white).
//
// User-interface thread only.
class CNasAsListModel : public QAbstractTableModel {
public:
    // maxRows: the list's bound (CNasAsRowList::MaxRows), 0 for none.
    explicit CNasAsListModel(size_t maxRows = 0, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The batch goes after the last row, in one insertion; the rows the bound lets go then
    // leave the list's top and go to the caller, who may free them on another thread.
    std::vector<NasAsBatch> Append(std::vector<NasAsRowPtr> batch);
    // Empties the list; its rows go to the caller, who may free them on another thread.
    std::vector<NasAsBatch> TakeBatches();
    std::vector<NasAsBatch> Batches() const { return m_rows.Batches(); }
    // The rows the bound let go of since the list was last emptied.
    size_t DroppedRows() const { return m_rows.Dropped(); }
    // The row, null for one the list lacks.
    const NasAsRow* Row(int row) const;
    // The row's colour, 0 for a row the list lacks or one without a colour of its own.
    uint32_t RowColor(int row) const;

private:
    CNasAsRowList m_rows;
};
