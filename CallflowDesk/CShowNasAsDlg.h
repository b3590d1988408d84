#pragma once
#include "core/CNasAsRows.h"
#include "ui/CThemedDialog.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

class CListColor;
class CNasAsListModel;
class QPushButton;

// Dialog 8011 "NAS/AS": every ASN.1 message the viewer lists, in its colour (online the newest
// of them: CNasAsRowList's bound). The frame thread queues the rows (CNasAsRows); the dialog's
// 200 ms timer moves them into the list's model in one batch (CNasAsListModel: a million rows
// stay cheap). A double click asks the frame to
// show the row's message (the whole 64-bit number); "Save All Data" hands the rows' batches
// to the frame, which saves them off the user-interface thread. The rows a clear, the bound or
// the dialog's end lets go are handed to the release function, which frees them elsewhere
// (without one they are freed here).
// Lives as long as the frame, hidden until asked for; user-interface thread.
class CShowNasAsDlg : public CThemedDialog {
public:
    static constexpr int kTimerMs = 200;
    using ShowHandler = std::function<void(uint64_t)>;
    using SaveHandler = std::function<void(NasAsSaveRows)>;
    using ReleaseHandler = std::function<void(std::vector<NasAsBatch>)>;

    // maxRows: the list's bound, 0 for none.
    CShowNasAsDlg(QWidget* parent, CNasAsRows& queue, ShowHandler show, SaveHandler save,
                  ReleaseHandler release = {}, size_t maxRows = 0);
    ~CShowNasAsDlg() override;

    // The timer's step: a clear since the last one empties the list, then the queued rows come.
    void MoveQueuedRows();
    CListColor& List() { return *m_list; }
    size_t RowCount() const;

private:
    void OnDoubleClicked();
    void ReleaseRows();
    void Release(std::vector<NasAsBatch> rows);

    CNasAsRows& m_queue;
    ShowHandler m_show;
    SaveHandler m_save;
    ReleaseHandler m_release;
    CNasAsListModel* m_model; // what the list shows, also for the save
    CListColor* m_list;
    QPushButton* m_saveButton;
    QTimer m_timer;
    uint64_t m_generation = 0;
};
