/*
 * Keeps the clicked time in a member, whose address then travels with the message.
 */
#include "CVerLineCursorListener.h"

#include "core/AudioBenchMessages.h"
#include "ui/CWindowMessageEvent.h"

void CVerLineCursorListener::OnCursorMoved(CChartCursor*, double x, double)
{
    m_last = x;
    if (m_window)
        SendWindowMessage(m_window, WM_AB_PT_MARKER, 0, reinterpret_cast<LPARAM>(&m_last));
}
