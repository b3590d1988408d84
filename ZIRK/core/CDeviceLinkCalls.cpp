/*
 * Calls the device library's Init and Term entries, looked up by name through the observer at each
 * call, so no function pointer is kept here. Exceptions from the library are caught and logged and
 * do not reach the caller.
 */
#include "CDeviceLinkCalls.h"

#include "core/CLog.h"
#include "trace/road/CDeviceObserver.h"

#include <exception>

namespace {

using EntryFn = int (*)(int);

} // namespace

bool CDeviceLinkCalls::IsLoaded() const
{
    return m_observer.GetLibraryHandle() != nullptr;
}

// True means that the entry was found and called, even if it threw; its own return value is
// dropped. The cast requires an entry that takes and returns an int.
bool CDeviceLinkCalls::Init(int reserved)
{
    auto init = reinterpret_cast<EntryFn>(m_observer.FindFunction("Init"));
    if (!init)
        return false;
    try {
        init(reserved);
    } catch (const std::exception& e) {
        ZLOG_AS(LL_ERROR, "CMainFrame::LoadNormalModule", "Init Communication exception: %s", e.what());
    } catch (...) {
        ZLOG_AS(LL_ERROR, "CMainFrame::LoadNormalModule", "Init Communication exception");
    }
    return true;
}

bool CDeviceLinkCalls::Term(int reserved)
{
    auto term = reinterpret_cast<EntryFn>(m_observer.FindFunction("Term"));
    if (!term)
        return false;
    ZLOG_AS(LL_INFO, "CMainFrame::CloseCommunication", "Terminating Communication");
    try {
        term(reserved);
    } catch (...) {
        ZLOG_AS(LL_ERROR, "CMainFrame::CloseCommunication", "Quit Communication   exception");
    }
    return true;
}
