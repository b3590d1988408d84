#pragma once
#include "core/IWorkerEventSink.h"

#include <string>

class CBankWrapper;
class CDiskManager;
class CFilterMgr;
class CImcBulidIn;
class CMessageDispatcher;
class CPCMTarget;
class CSueDataManager;
class CXMLAdapter;
class IAudioAtLink;
class INotifier;

// What the audio module's core uses from outside itself, looked up once where the module is
// put together (its Init) or built by a test, and handed down by reference. Everything named
// here outlives the core objects made with it.
struct AudioBenchServices {
    CMessageDispatcher& dispatcher;
    CFilterMgr& filters;
    // The signal database; devices 0 to 2 share it.
    CBankWrapper& database;
    // Where message boxes go; they are raised on the user-interface thread.
    INotifier& notifier;
    // The IMC requests to the main window and the Logger.
    CImcBulidIn& requests;
    // How many recent logs the audio export reads online, and which logs it holds open; may
    // be null.
    CDiskManager* diskManager;
    // The program folder, where config/audiomsg.txt is read from.
    std::string programDir;
    // The parts only a whole frame uses (CAudioBenchController); the controllers of the
    // capture, the editing and the player take theirs as arguments.
    // The settings store, slot 2's AT channel, the module's own structure library and the
    // sample format of the player; null in tests that make no frame.
    CXMLAdapter* config = nullptr;
    IAudioAtLink* atLink = nullptr;
    CSueDataManager* structs = nullptr;
    CPCMTarget* pcmTarget = nullptr;
    // How the frame's workers get their event windows.
    WorkerSinkFactory sinks = {};
};
