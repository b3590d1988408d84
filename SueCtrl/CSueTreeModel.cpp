/*
 * Presents the listed rows to Qt as a flat table and passes on their changes. Reads go straight to
 * the rows, with no copy kept here, so a change in the list must come framed by the matching Begin
 * and End calls on this listener; otherwise views would hold stale indexes. Levels, expansion and
 * choices travel in custom roles instead of as parents and children.
 */
#include "CSueTreeModel.h"

#include <QStringList>

namespace {

const char* const kTitles[CSLTreeRows::kColumns] = {"Name", "Type", "Value", "Desc."};

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

CSueTreeModel::CSueTreeModel(CSueTreeRows& rows, QObject* parent) : QAbstractItemModel(parent), m_rows(rows)
{
    m_rows.SetListener(this);
}

CSueTreeModel::~CSueTreeModel()
{
    m_rows.SetListener(nullptr);
}

QModelIndex CSueTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // A valid parent means a child is asked for, and no row has one here; rows or columns out of
    // range give an invalid index too.
    if (parent.isValid() || row < 0 || row >= m_rows.Count() || column < 0 || column >= CSLTreeRows::kColumns)
        return {};
    return createIndex(row, column);
}

QModelIndex CSueTreeModel::parent(const QModelIndex&) const
{
    return {};
}

int CSueTreeModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.Count();
}

int CSueTreeModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : CSLTreeRows::kColumns;
}

QVariant CSueTreeModel::data(const QModelIndex& index, int role) const
{
    const SLTreeItem* row = index.isValid() ? m_rows.ItemAt(index.row()) : nullptr;
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return Text(row->texts[static_cast<size_t>(index.column())]);
    case Qt::ToolTipRole: {
        const std::string tip = m_rows.TipText(index.row());
        return tip.empty() ? QVariant() : QVariant(Text(tip));
    }
    case LevelRole:
        return row->level;
    case HasChildrenRole:
        return row->HasChildren();
    case ExpandedRole:
        return row->expanded;
    case EditorKindRole:
        return row->editorKind;
    case ChoicesRole: {
        QStringList choices;
        for (const std::string& choice : row->Choices())
            choices << Text(choice);
        return choices;
    }
    default:
        return {};
    }
}

QVariant CSueTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= CSLTreeRows::kColumns)
        return {};
    return QString::fromLatin1(kTitles[section]);
}

Qt::ItemFlags CSueTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // ItemNeverHasChildren speaks of the model's flat shape; whether a row has children in the
    // structure is HasChildrenRole's matter.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void CSueTreeModel::BeginReset()
{
    beginResetModel();
}

void CSueTreeModel::EndReset()
{
    endResetModel();
}

void CSueTreeModel::BeginInsert(int first, int count)
{
    // Qt takes an inclusive last row: first 3 with count 2 announces rows 3 to 4.
    beginInsertRows({}, first, first + count - 1);
}

void CSueTreeModel::EndInsert()
{
    endInsertRows();
}

void CSueTreeModel::BeginRemove(int first, int count)
{
    beginRemoveRows({}, first, first + count - 1);
}

void CSueTreeModel::EndRemove()
{
    endRemoveRows();
}

void CSueTreeModel::RowsChanged(int first, int last)
{
    // Covers all columns from first to last, both rows included.
    emit dataChanged(index(first, 0), index(last, CSLTreeRows::kColumns - 1));
}
