#pragma once
// A mouse event on a point of a series: adds the grid's series id, the point's index and, from
// the point's user data, its trace-message number and x and y (all 0 when the point has none).
#include "CGraphMouseEventMessage.h"

#include <cstdint>

class CSerieMouseEventMessage : public CGraphMouseEventMessage {
public:
    int serie = -1;
    int pointIndex = -1;
    std::uint64_t number = 0;
    double pointX = 0;
    double pointY = 0;
};
