#pragma once
#include "core/CLog.h"

#include <exception>

namespace commexport {

// Runs an export's body; an exception is logged with the export's name and gives `failure`,
// so that none crosses the C boundary.
template <class Body>
int Guard(const char* what, int failure, Body&& body)
{
    try {
        return body();
    } catch (const std::exception& e) {
        ZLOG_ERROR("%s: %s", what, e.what());
    } catch (...) {
        ZLOG_ERROR("%s: unknown exception", what);
    }
    return failure;
}

} // namespace commexport
