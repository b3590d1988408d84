#pragma once
#include "core/IWorkerEventSink.h"

class CCellFIFO;
class CGraphContainer;
class CGraphFIFO;
class CImcBulidIn;
class CXMLAdapter;

// What a graph view's controller uses from outside itself, handed down from the module's
// composition point (or a test). Everything named here outlives the controller.
struct PlotDeskViewServices {
    CGraphContainer& container;
    CGraphFIFO& points;
    CCellFIFO& cells;
    // Play, Pause, Stop, Clear, the main window's play state and the show-message request.
    CImcBulidIn& requests;
    CXMLAdapter& config;
    // The sink the container's events reach the view through.
    WorkerSinkFactory sinks;
};
