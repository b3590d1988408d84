#pragma once
#include "ui/CThemedDialog.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CFavoriteReader;
class CListColor;
class CXMLAdapter;
class INotifier;
class QPushButton;

// Dialog 8012 "Favorite": the messages of favourite signals, from the reader (CFavoriteReader:
// the log read on its thread offline, the frame's live rows online). Its 200 ms timer moves
// the queued rows into the list; "Refresh" reads again, "Delete" drops the selected signals
// from the favourites. A double click asks the frame to show the message (the whole 64-bit
// number). Closing stops the reading, saves the column widths and tells the frame.
// User-interface thread.
class CFavoriteSignalDlg : public CThemedDialog {
public:
    static constexpr int kTimerMs = 200;
    using ShowHandler = std::function<void(uint64_t)>;
    using ClosedHandler = std::function<void()>;

    CFavoriteSignalDlg(QWidget* parent, std::shared_ptr<CFavoriteReader> reader, CXMLAdapter& config,
                       INotifier& notifier, ShowHandler show, ClosedHandler closed);
    ~CFavoriteSignalDlg() override;

    void MoveQueuedRows();
    CListColor& List() { return *m_list; }
    void OnRefresh();
    void OnDelete();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnDoubleClicked();

    std::shared_ptr<CFavoriteReader> m_reader;
    CXMLAdapter& m_config;
    INotifier& m_notifier;
    ShowHandler m_show;
    ClosedHandler m_closed;
    CListColor* m_list;
    QTimer m_timer;
    std::vector<uint32_t> m_ids; // the message id of each row
    uint64_t m_generation = 0;
};
