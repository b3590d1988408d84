#pragma once
#include "ui/ColorRef.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// The log list's rows: per row the full 64-bit message number and one text per list column,
// and the row's text colour. Qt asks only for the rows it shows. The colours are kept under
// their own lock (the frame fills them while the list draws); everything else is
// user-interface thread only.
class COmnitraceListModel : public QAbstractTableModel {
public:
    static constexpr int MessageNoRole = Qt::UserRole;

    explicit COmnitraceListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The list columns' header texts; rows keep their texts by column.
    void SetColumns(const std::vector<std::string>& names);
    const std::vector<std::string>& Columns() const { return m_columns; }
    void InsertColumn(int column, const std::string& name);
    void RemoveColumn(int column);

    // Appends a row; texts beyond the columns are ignored, missing ones are empty.
    int AddRow(uint64_t messageNo, std::vector<std::string> texts, COLORREF color);
    // Appends rows in one insertion; texts and colours as AddRow.
    struct NewRow {
        uint64_t messageNo = 0;
        std::vector<std::string> texts;
        COLORREF color = 0;
    };
    void AddRows(std::vector<NewRow> rows);
    void SetRows(std::vector<uint64_t> messageNos, std::vector<std::vector<std::string>> texts);
    void Clear();
    // Clear, handing the rows over instead of freeing them.
    std::shared_ptr<void> TakeRows();

    const std::string& Text(int row, int column) const;
    uint64_t MessageNo(int row) const;

    void SetRowColor(int row, COLORREF color);
    void ClearRowColors();
    // The row's colour, or fallback when it has none.
    COLORREF RowColor(int row, COLORREF fallback) const;

private:
    struct ListRow {
        uint64_t messageNo = 0;
        std::vector<std::string> texts;
    };

    std::vector<std::string> m_columns;
    std::vector<ListRow> m_rows;
    mutable std::mutex m_csColors;
    std::unordered_map<int, COLORREF> m_mapRowColor;
};
