#pragma once
// What the test modules report to the test that loaded them: a block the test owns, handed
// to the module through its export ZirkTestAttachProbe, so it outlives the module's library.
#include <string>
#include <vector>

struct TestModuleProbe {
    int init = 0;
    int loadPane = 0;
    int term = 0;
    int importLog = 0;
    int registerPaneResult = -1;
    bool throwInTerm = false;
    bool throwInExport = false; // the Logger's exports throw
    std::vector<std::string> events; // calls, destroyed widgets and "unload", in order
};

using AttachProbeEntry = void (*)(TestModuleProbe*);
