#pragma once
#include "core/CNasAsRows.h"
#include "ui/CThemedDialog.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

class CListColor;
class QPushButton;

// Dialog 8011 "NAS/AS": every ASN.1 message the viewer lists, in its colour. The frame thread
// queues the rows (CNasAsRows); the dialog's 200 ms timer moves them into the list in one
// batch. A double click asks the frame to show the row's message (the whole 64-bit number);
// "Save All Data" hands the rows to the frame, which saves them off the user-interface thread.
// Lives as long as the frame, hidden until asked for; user-interface thread.
class CShowNasAsDlg : public CThemedDialog {
public:
    static constexpr int kTimerMs = 200;
    using ShowHandler = std::function<void(uint64_t)>;
    using SaveHandler = std::function<void(std::vector<NasAsRowPtr>)>;

    CShowNasAsDlg(QWidget* parent, CNasAsRows& queue, ShowHandler show, SaveHandler save);

    // The timer's step: a clear since the last one empties the list, then the queued rows come.
    void MoveQueuedRows();
    CListColor& List() { return *m_list; }
    size_t RowCount() const { return m_rows.size(); }

private:
    void OnDoubleClicked();

    CNasAsRows& m_queue;
    ShowHandler m_show;
    SaveHandler m_save;
    CListColor* m_list;
    QPushButton* m_saveButton;
    QTimer m_timer;
    std::vector<NasAsRowPtr> m_rows; // what the list shows, for the save
    uint64_t m_generation = 0;
};
