#pragma once
#include "ui/CPaneScroller.h"

#include <QWidget>

class CPlayTrackController;
class CPlayTrackDlg;

// The "PlayBack" pane's window: the play-track dialog on the pane's dark face (59, 68, 83),
// scrolled when the pane is smaller than the dialog. The frame docks it. User-interface thread.
class CPlayBackPane : public QWidget {
public:
    static constexpr const char* kTitle = "PlayBack";

    CPlayBackPane(CPlayTrackController& controller, QWidget* parent = nullptr);
    ~CPlayBackPane() override;

    CPlayTrackDlg& Dialog() const { return *m_dialog; }
    CPaneScroller& Scroller() { return m_scroller; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    CPaneScroller m_scroller;
    CPlayTrackDlg* m_dialog;
};
