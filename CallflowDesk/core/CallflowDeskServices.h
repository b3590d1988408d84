#pragma once

class CBankWrapper;
class CCustomizedFavorite;
class CDiskManager;
class CFilterMgr;
class CImcBulidIn;
class CMessageDispatcher;
class CXMLAdapter;
class INotifier;

// What the signalling viewer's core uses from outside itself, looked up once where the module
// is put together (its Init) or built by a test, and handed down by reference. Everything
// named here outlives the core objects made with it.
struct CallflowDeskServices {
    CMessageDispatcher& dispatcher;
    CFilterMgr& filters;
    // The signal database; devices 0 to 2 share it.
    CBankWrapper& database;
    CCustomizedFavorite& favorites;
    // Where message boxes go; they are raised on the user-interface thread.
    INotifier& notifier;
    // The system's settings store.
    CXMLAdapter& config;
    // Limits how many recent logs the pcap export reads online; may be null.
    const CDiskManager* diskManager;
    // The IMC requests to the main window and the Logger.
    CImcBulidIn& requests;
};
