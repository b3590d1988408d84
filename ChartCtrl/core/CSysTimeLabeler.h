#pragma once
// The system-time axis labels every other tick: it alternates between an empty label and a
// real one (CTimeLabels::SysTime), starting with an empty one. The axis restarts it at each draw
// so that a redraw labels the same ticks. Owner's thread only.
#include <string>

class CSysTimeLabeler {
public:
    std::string Next(double seconds);
    void Restart() { m_labelNext = false; }

private:
    bool m_labelNext = false;
};
