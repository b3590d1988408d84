#pragma once
#include <QAbstractTableModel>

#include <string>
#include <vector>

class CAudioRows;

// The audio list's rows as Qt asks for them: row i is the captured row i, read only when the
// list paints it. The count follows the rows only when the frame's 500 ms tick sets it.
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

    // The new row count; fewer rows than shown (the rows were emptied) repaint them all.
    void SetRowCount(size_t count);
    // The message number of a shown row; false past the end.
    bool NumberAt(int row, uint64_t& number) const;

private:
    const CAudioRows& m_rows;
    int m_count = 0;
};
