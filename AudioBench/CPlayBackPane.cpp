/*
 * Creates the play-track dialog inside the scrolling viewport; Host comes last because it reads
 * the dialog's size.
 */
#include "CPlayBackPane.h"

#include "CPlayTrackDlg.h"

CPlayBackPane::CPlayBackPane(CPlayTrackController& controller, QWidget* parent) : CDarkScrolledPane(kTitle, parent)
{
    m_dialog = new CPlayTrackDlg(controller, Viewport());
    m_dialog->SetDarkBrushColor(RGB(59, 68, 83));
    Host(*m_dialog);
}

CPlayBackPane::~CPlayBackPane() = default;
