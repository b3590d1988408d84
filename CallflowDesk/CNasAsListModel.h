#pragma once
#include "core/CNasAsRows.h"

#include <QAbstractTableModel>

#include <vector>

// The NAS/AS list's rows as Qt asks for them: the model keeps the batches the dialog took from
// its queue and reads a cell only when the list paints it, so a batch of a million rows is one
// insertion, not a million items, and handing the list to a save copies the batches only. A
// row is found through the first row of each batch, so taking a batch in costs the same with
// ten rows listed as with ten million (the list keeps every row of a long capture). Columns:
// Index, UE Time, Message, PC Time; each row in its own text colour (0: the list's white).
//
// User-interface thread only.
class CNasAsListModel : public QAbstractTableModel {
public:
    explicit CNasAsListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The batch goes after the last row, in one insertion.
    void Append(std::vector<NasAsRowPtr> batch);
    // Empties the list; its rows go to the caller, who may free them on another thread.
    std::vector<NasAsBatch> TakeBatches();
    const std::vector<NasAsBatch>& Batches() const { return m_batches; }
    // The row, null for one the list lacks.
    const NasAsRow* Row(int row) const;
    // The row's colour, 0 for a row the list lacks or one without a colour of its own.
    uint32_t RowColor(int row) const;

private:
    std::vector<NasAsBatch> m_batches;
    std::vector<size_t> m_firstRows; // the list index of each batch's first row
    size_t m_rowCount = 0;
};
