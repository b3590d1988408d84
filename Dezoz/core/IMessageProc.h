#pragma once
#include "WindowMessageNumbers.h"

// A worker's handler of the window messages it posted to itself: runs on the thread that owns
// the worker's event sink (the user-interface thread), never on the worker's own thread.
class IMessageProc {
public:
    // handled is true on entry; an implementation sets it to false for an id it does not know.
    virtual LRESULT OnMessage(unsigned message, WPARAM wParam, LPARAM lParam, bool& handled) = 0;

protected:
    ~IMessageProc() = default;
};
