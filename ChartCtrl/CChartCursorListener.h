#pragma once
// Told by a cursor where it points, in axis values. User-interface thread.
class CChartCursor;

class CChartCursorListener {
public:
    virtual ~CChartCursorListener() = default;
    virtual void OnCursorMoved(CChartCursor* cursor, double x, double y) = 0;
};
