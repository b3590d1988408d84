#pragma once
#include "core/CAudioRows.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <string>
#include <vector>

// The audio list's rows as Qt asks for them, read only when the list paints them: it shows a
// run of the rows' serials, so a shown row stays the same row while older ones leave the
// rows. What it shows follows the rows only when the frame's 500 ms tick syncs it.
//
// User-interface thread only; the rows guard themselves.
class CAudioListModel : public QAbstractTableModel {
public:
    static inline const std::vector<std::string> kColumns{"Index", "UETime", "Message", "PCTime"};

    CAudioListModel(const CAudioRows& rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Shows the rows of the span: rows that left go from the top, new ones join at the
    // bottom; when no shown row is kept (the rows were emptied) the list is reset.
    void Sync(const CAudioRows::Span& span);
    // Shows no rows until the next sync.
    void Reset();
    // The message number of a shown row; false past the end or when it left.
    bool NumberAt(int row, uint64_t& number) const;
    // The shown row of a message (as CAudioRows::Locate finds it); -1 when it is not shown.
    int RowOf(uint64_t number) const;

private:
    const CAudioRows& m_rows;
    uint64_t m_first = 0; // the serial of the first shown row
    int m_count = 0;
};
