#pragma once
#include "ParsedRows.h"

#include <cstdint>

class CMsgSetDispFontSize;

// What both log jobs tell their listener (the frame). The page calls come on the
// user-interface thread; the IMC relays (OnShowMessage, OnDatabaseChanged, OnClear,
// OnRefreshByFilter, OnSetDispFontSize) on the thread that delivers the IMC message, so the
// listener posts them on. Message numbers are whole 64-bit numbers.
class IPageListener {
public:
    virtual ~IPageListener() = default;

    // A page read began with this message.
    virtual void OnPageLoading(uint64_t number) = 0;
    // Rows of the page, ascending; the listener takes them all out.
    virtual void OnPageLoaded(ParsedRows& rows, bool backward) = 0;
    // The end of every page read: ok with the last message read, or failed with its start.
    virtual void OnReadFinished(uint64_t number, bool ok) = 0;
    // The read found no row that passes the filters.
    virtual void OnNoMessage() = 0;
    // After the read a Go To started: select this message.
    virtual void OnTargetInPage(uint64_t target) = 0;
    virtual void OnReachBegin() = 0;
    virtual void OnReachEnd() = 0;
    virtual void OnIndexOutOfRange() = 0;

    virtual void OnShowMessage(uint64_t number) = 0;
    virtual void OnDatabaseChanged(int device) = 0;
    virtual void OnClear() = 0;
    virtual void OnRefreshByFilter() = 0;
    virtual void OnSetDispFontSize(CMsgSetDispFontSize& message) = 0;
};
