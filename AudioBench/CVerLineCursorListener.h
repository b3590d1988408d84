#pragma once
#include "CChartCursorListener.h"

class QObject;

// Hands the time of a click on the playback chart to the play-track dialog: sends it
// WM_AB_PT_MARKER with the address of the time, so the dialog has handled it when the call
// returns. Nothing until the dialog's window is set. User-interface thread.
class CVerLineCursorListener : public CChartCursorListener {
public:
    void SetWindow(QObject* window) { m_window = window; }
    void OnCursorMoved(CChartCursor* cursor, double x, double y) override;
    double LastValue() const { return m_last; }

private:
    QObject* m_window = nullptr;
    double m_last = 0;
};
