#pragma once
#include "CDarkScrolledPane.h"

class CAudioPathController;
class CAudioPathDlg;
class INotifier;

// The "AudioPath" pane's window: the audio path dialog on the pane's dark face, scrolled when
// the pane is smaller than the diagram. The frame docks it. User-interface thread.
class CAudioPathPane : public CDarkScrolledPane {
public:
    static constexpr const char* kTitle = "AudioPath";

    CAudioPathPane(CAudioPathController& controller, INotifier& notifier, QWidget* parent = nullptr);
    ~CAudioPathPane() override;

    CAudioPathDlg& Dialog() const { return *m_dialog; }

private:
    CAudioPathDlg* m_dialog;
};
