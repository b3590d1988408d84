#pragma once
#include <QTableView>
#include <QWidget>

#include <vector>

class CDocument;

// The audio module's view: the list of captured audio messages (dark, white text, whole rows
// selected, several at once), whose columns take the frame's percentages of its width at each
// resize. The frame gives it its model. User-interface thread.
class CAudioBenchView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListId = 10002;

    explicit CAudioBenchView(CDocument& doc);

    QTableView* List() const { return m_list; }
    CDocument& Document() const { return m_doc; }
    // The columns' shares of the list's width; applied now and at each resize.
    void SetColumnPercents(std::vector<int> percents);
    const std::vector<int>& ColumnPercents() const { return m_percents; }
    void ApplyColumnWidths();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CDocument& m_doc;
    QTableView* m_list;
    std::vector<int> m_percents;
};
