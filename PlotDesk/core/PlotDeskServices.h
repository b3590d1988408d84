#pragma once
#include <string>
#include <vector>

class CBankWrapper;
class CCellFIFO;
class CDeviceObserver;
class CGraphFIFO;
class CMessageDispatcher;
class CXMLAdapter;
class IClock;
class INotifier;

// What the graph viewer's core uses from outside itself, looked up once where the module is
// put together (its Init) or built by a test, and handed down by reference. Everything named
// here outlives the core objects made with it.
struct PlotDeskServices {
    CMessageDispatcher& dispatcher;
    // The system's settings store.
    CXMLAdapter& config;
    // Where message boxes go (a plug-in that does not load).
    INotifier& notifier;
    // The signal database of device 0.
    CBankWrapper& database;
    // The time the 3000 ms wait for a closed log runs on.
    IClock& clock;
    CGraphFIFO& points;
    CCellFIFO& cells;
    // The analyser plug-ins: their folder (absolute: the program folder) and file names.
    std::string pluginFolder;
    std::vector<std::string> plugins;
    // Online only: the observer that owns the device-link library, for the throughput
    // callback; null offline.
    CDeviceObserver* observer = nullptr;
};
