#pragma once
// A graph frame's status bar, one pane (id 0), whose texts any thread may set: the graph
// container writes the loading progress through it. SetPaneTextAsync keeps the text under a
// lock and posts WM_USER+706 to the bar, whose handler shows what is kept then: the last text
// wins, and nothing is left to free when the bar goes with messages still queued.
//
// Threading: SetPaneTextAsync and ShowText from any thread while the bar lives (the frame takes
// it out of the container's list before it goes); the rest on the user-interface thread.
#include "core/IProgressStatus.h"
#include "ui/CWindowMessageMap.h"

#include <QStatusBar>

#include <map>
#include <mutex>
#include <string>

class QLabel;

class CPersentStatusBar : public QStatusBar, public IProgressStatus {
public:
    static constexpr int kStatusBarId = 59393;

    explicit CPersentStatusBar(QWidget* parent = nullptr);

    // 1; the flag is not used.
    virtual int SetPaneTextAsync(int pane, const std::string& text, int flag);
    void ShowText(const std::string& text) override { SetPaneTextAsync(0, text, 1); }
    std::string PaneText(int pane) const;

protected:
    bool event(QEvent* event) override;

private:
    void OnPaneText(int pane);

    QLabel* m_pane;
    CWindowMessageMap m_messages;
    std::mutex m_mutex;
    std::map<int, std::string> m_waiting;
};
