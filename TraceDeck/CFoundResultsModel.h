#pragma once
#include <QAbstractTableModel>

class CFoundResults;

// The results window's rows for its list: reads the results' rows as the view asks for them,
// so only rows on screen are rendered. Rows added in a burst are announced together as
// inserted rows on the next turn of the event loop (a backward search's at the top, a
// forward one's at the end); until then the view keeps the rows it knew, and reads them
// where they now lie.
//
// Threading: the user-interface thread.
class CFoundResultsModel : public QAbstractTableModel {
public:
    explicit CFoundResultsModel(const CFoundResults& results, QObject* parent = nullptr);

    // The results were emptied or took new columns: the list follows at once.
    void Reset();
    // A row was added at this position of the results (0, or the end).
    void Added(size_t position);
    // Announces the rows added so far now, for the callers that read the list at once.
    void Flush();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const CFoundResults& m_results;
    int m_rows = 0;    // the rows the view knows
    int m_columns = 0;
    int m_front = 0;   // rows added at the top, not announced yet
    int m_back = 0;    // rows added at the end, not announced yet
    bool m_pending = false;
};
