#pragma once
#include <QAbstractTableModel>

class CFoundResults;

// The results window's rows for its list: reads the results' rows as the view asks for them,
// so only rows on screen are rendered. Rows added in a burst are announced once.
//
// Threading: the user-interface thread.
class CFoundResultsModel : public QAbstractTableModel {
public:
    explicit CFoundResultsModel(const CFoundResults& results, QObject* parent = nullptr);

    // The results changed (columns, rows cleared or added): one reset per burst.
    void Changed();
    // Now, for the callers that read the list at once.
    void Refresh();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const CFoundResults& m_results;
    int m_rows = 0;
    int m_columns = 0;
    bool m_pending = false;
};
