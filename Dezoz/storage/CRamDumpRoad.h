#pragma once
#include <functional>
#include <string>

class CFileSaver;
class CMessageDispatcher;
class IClock;
class IRamDumpLink;

// What a capture runs on: the device link, the message road its replies come back on, the
// clock its waits read, the file writer and the folder of the dump files. The process's
// road is Process(); tests build their own.
struct CRamDumpRoad {
    IRamDumpLink* link = nullptr;
    CMessageDispatcher* dispatcher = nullptr;
    IClock* clock = nullptr;
    CFileSaver* saver = nullptr;
    std::string folder;
    // True when the loaded database is of chip type 200 (five-word region entries).
    std::function<bool()> chip200;
    // Stops every device's version query while a dump is under way.
    std::function<void()> stopVersionQuery;

    static CRamDumpRoad Process();
};
