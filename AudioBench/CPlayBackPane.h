#pragma once
#include "CDarkScrolledPane.h"

class CPlayTrackController;
class CPlayTrackDlg;

// The "PlayBack" pane's window: the play-track dialog on the pane's dark face, scrolled when
// the pane is smaller than the dialog. The frame docks it. User-interface thread.
class CPlayBackPane : public CDarkScrolledPane {
public:
    static constexpr const char* kTitle = "PlayBack";

    CPlayBackPane(CPlayTrackController& controller, QWidget* parent = nullptr);
    ~CPlayBackPane() override;

    CPlayTrackDlg& Dialog() const { return *m_dialog; }

private:
    CPlayTrackDlg* m_dialog;
};
