#pragma once
#include "Sue/CSueTreeRows.h"

#include <QAbstractItemModel>

// The item model of a structure tree: one model row per listed row of the tree rows, in list
// order, with the columns "Name", "Type", "Value" and "Desc.". It is flat; the tree shows
// through the level and expansion roles, which the view draws. It follows the rows' changes
// as their listener, so it must not outlive them. User-interface thread.
class CSueTreeModel : public QAbstractItemModel, private CSLTreeRows::IListener {
    Q_OBJECT
public:
    enum Role {
        LevelRole = Qt::UserRole + 1, // int: 1 for a top-level row
        HasChildrenRole,              // bool
        ExpandedRole,                 // bool
        EditorKindRole,               // int: SLTreeItem::editorKind
        ChoicesRole,                  // QStringList: what the drop-down offers
    };

    explicit CSueTreeModel(CSueTreeRows& rows, QObject* parent = nullptr);
    ~CSueTreeModel() override;

    CSueTreeRows& Rows() const { return m_rows; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void BeginReset() override;
    void EndReset() override;
    void BeginInsert(int first, int count) override;
    void EndInsert() override;
    void BeginRemove(int first, int count) override;
    void EndRemove() override;
    void RowsChanged(int first, int last) override;

    CSueTreeRows& m_rows;
};
