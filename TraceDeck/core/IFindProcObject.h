#pragma once
#include "ParsedRows.h"

#include <cstdint>

// One message a collecting search found: its number and its row as the list shows it.
struct FoundRecord {
    uint64_t number = 0;
    RowFields fields;
};

// A listener of the search worker (CFindWorkflow), called on the user-interface thread in the
// order the worker's events were posted. flag: 1 the scan ended normally (also when stopped),
// 0 it failed (a file did not open, the start lay outside the index, a read failed).
class IFindProcObject {
public:
    virtual void OnWorkFindProcProgress(uint64_t number) = 0;
    virtual void OnWorkFindProcBegin(uint64_t first, uint64_t last) = 0;
    // The end of a collecting scan; every found record was handed over before it.
    virtual void OnWorkFindProcEnd(uint64_t last, int flag) = 0;
    virtual void OnWorkFindReset() = 0;
    virtual void OnWorkFindReachEnd(uint64_t last, int flag) = 0;
    virtual void OnWorkFindMsgFound(uint64_t number) = 0;
    virtual void OnWorkFindReachBegin(uint64_t last, int flag) = 0;
    virtual void OnWorkFindResultItem(const FoundRecord& record) = 0;

protected:
    ~IFindProcObject() = default;
};
