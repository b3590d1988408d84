/*
 * Serves a table view straight from CFoundResults and announces new rows in batches. Added only
 * counts a row already in the results; Flush turns the counts into insert signals. Until then
 * m_rows lags behind the results' size and data makes up for the shift.
 */
#include "CFoundResultsModel.h"

#include "core/CFoundResults.h"

#include <QTimer>

CFoundResultsModel::CFoundResultsModel(const CFoundResults& results, QObject* parent)
    : QAbstractTableModel(parent), m_results(results)
{
    Reset();
}

void CFoundResultsModel::Reset()
{
    beginResetModel();
    m_rows = static_cast<int>(m_results.Size());
    m_columns = static_cast<int>(m_results.Columns().size());
    // The size just read already includes rows still waiting, so a queued Flush must find nothing
    // left to announce.
    m_front = m_back = 0;
    endResetModel();
}

void CFoundResultsModel::Added(size_t position)
{
    if (position == 0)
        ++m_front;
    else
        ++m_back;
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] { Flush(); });
}

void CFoundResultsModel::Flush()
{
    m_pending = false;
    // The top first: the rows added at the end lie after every row the view then knows.
    if (m_front > 0) {
        beginInsertRows(QModelIndex(), 0, m_front - 1);
        m_rows += m_front;
        // Zeroed before endInsertRows, because the view may read cells during that call and data
        // adds m_front to the row. With 10 known rows, 2 in front and 3 behind, the announced
        // ranges are 0 to 1 and then 12 to 14.
        m_front = 0;
        endInsertRows();
    }
    if (m_back > 0) {
        beginInsertRows(QModelIndex(), m_rows, m_rows + m_back - 1);
        m_rows += m_back;
        m_back = 0;
        endInsertRows();
    }
}

int CFoundResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int CFoundResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant CFoundResultsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    // Rows added at the top and not announced yet push the known ones down.
    const auto row = static_cast<size_t>(index.row() + m_front);
    if (row >= m_results.Size())
        return {};
    const std::string_view cell = m_results.At(row).Cell(static_cast<size_t>(index.column()));
    return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
}

QVariant CFoundResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        static_cast<size_t>(section) >= m_results.Columns().size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromStdString(m_results.Columns()[static_cast<size_t>(section)]);
}
