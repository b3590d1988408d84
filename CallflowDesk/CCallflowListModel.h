#pragma once
#include <QAbstractTableModel>

#include <string>
#include <vector>

class CCallflowCache;

// The signalling list's rows as Qt asks for them: row i is the message cache's row i, read
// only when the list paints it. The row count follows the cache only when the frame refreshes
// it (SetRowCount), twice a second, never per row. The columns are the header texts: four
// (Index, UETime, Message, PCTime) or five with Type after UETime.
//
// User-interface thread only; the cache guards its rows itself.
class CCallflowListModel : public QAbstractTableModel {
public:
    // The text colour of a row whose colour is 0: the list's own.
    static constexpr unsigned kDefaultTextColor = 0x00FFFFFF;

    CCallflowListModel(const CCallflowCache& cache, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void multiData(const QModelIndex& index, QModelRoleDataSpan roles) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetColumns(std::vector<std::string> names);
    const std::vector<std::string>& Columns() const { return m_columns; }
    void InsertColumn(int column, const std::string& name);
    void RemoveColumn(int column);

    // The new row count; reset repaints every row (the online cache shifts under the list).
    void SetRowCount(size_t count, bool reset);

private:
    static QVariant RoleData(int role, const std::string& text, uint32_t color);

    const CCallflowCache& m_cache;
    std::vector<std::string> m_columns;
    int m_rows = 0;
};
