#pragma once
// A mouse event on a chart of the pane grid, for the graph view: the event, the chart's pane
// and the position in the view's coordinates. Reference counted like every IMC message
// (count 1 at creation, the last DecRef deletes it): made by the chart's listener, handed to
// the view by a posted window message, released by the view's handler.
#include "core/CMessage.h"

class CGraphMouseEventMessage : public CMessage {
public:
    int event = 0;
    int row = 0;
    int column = 0;
    int x = 0;
    int y = 0;
    int handled = 0;
};
