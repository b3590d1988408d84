/*
 * Creates the path dialog inside the base class's viewport, darkens it and hands it over to be
 * hosted.
 */
#include "CAudioPathPane.h"

#include "CAudioPathDlg.h"

CAudioPathPane::CAudioPathPane(CAudioPathController& controller, INotifier& notifier, QWidget* parent)
    : CDarkScrolledPane(kTitle, parent)
{
    m_dialog = new CAudioPathDlg(controller, notifier, Viewport());
    m_dialog->SetDark(true);
    Host(*m_dialog);
}

CAudioPathPane::~CAudioPathPane() = default;
