#pragma once
#include "CReplySpin.h"

#include <functional>
#include <string>

class CFileSaver;
class CInternalCommandManager;
class CMessageDispatcher;
class IClock;
class IRamDumpLink;

// What a capture runs on: the device link, the message road its replies come back on, the
// clock its waits read, the file writer, the folder of the dump files and the version query
// it holds back. The process's road is Process(); tests build their own.
struct CRamDumpRoad {
    IRamDumpLink* link = nullptr;
    CMessageDispatcher* dispatcher = nullptr;
    IClock* clock = nullptr;
    CFileSaver* saver = nullptr;
    std::string folder;
    // True when the loaded database is of chip type 200 (five-word region entries).
    std::function<bool()> chip200;
    // The version query that a device in dump mode must not get: stopped when a device
    // announces its dump, and told by the supervisor whether a capture runs. Null: none.
    CInternalCommandManager* versionQuery = nullptr;
    // The longest spin for a reply before a run sleeps on its queue; zero: never.
    CReplySpin::Micros replySpin = CReplySpin::ForThisMachine();

    static CRamDumpRoad Process();
};
