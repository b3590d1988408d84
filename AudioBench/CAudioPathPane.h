#pragma once
#include "ui/CPaneScroller.h"

#include <QWidget>

class CAudioPathController;
class CAudioPathDlg;
class INotifier;

// The "AudioPath" pane's window: the audio path dialog on the pane's dark face (59, 68, 83),
// scrolled when the pane is smaller than the diagram. The frame docks it. User-interface thread.
class CAudioPathPane : public QWidget {
public:
    static constexpr const char* kTitle = "AudioPath";

    CAudioPathPane(CAudioPathController& controller, INotifier& notifier, QWidget* parent = nullptr);
    ~CAudioPathPane() override;

    CAudioPathDlg& Dialog() const { return *m_dialog; }
    CPaneScroller& Scroller() { return m_scroller; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    CPaneScroller m_scroller;
    CAudioPathDlg* m_dialog;
};
