/*
 * Forwards calls to the device-link library, finding each function by name through the observer at
 * the moment of the call. No function pointer is kept between calls, so each call depends on what
 * the observer finds then. A function that is not found gives the method's failure answer: false,
 * -1 or a size of 0.
 */
#include "CDeviceLinkCalls.h"

#include "core/CLog.h"
#include "trace/road/CCommProfile.h"
#include "trace/road/CDeviceObserver.h"

#include <exception>

namespace {

using EntryFn = int (*)(int);
using DialogFn = int (*)();
using ThroughputRegFn = int (*)(void*, CommThroughputFunc);
using DumpSizeFn = unsigned long long (*)();
using DbFormatFn = int (*)(int, int);
using PortListFn = int (*)(CDeviceLinkCalls::PortName*, int);
using SetSettingsFn = int (*)(CCommProfile);
using DriverNameFn = int (*)(CCommProfile*);

} // namespace

// The cast is unchecked: Fn must match the library's real signature, since a wrong alias still
// compiles.
template <class Fn>
Fn CDeviceLinkCalls::Find(const char* name) const
{
    return reinterpret_cast<Fn>(m_observer.FindFunction(name));
}

bool CDeviceLinkCalls::IsLoaded() const
{
    return m_observer.GetLibraryHandle() != nullptr;
}

// True means the entry was found and called. Its result is dropped, and an exception is logged
// without changing the answer.
bool CDeviceLinkCalls::Init(int reserved)
{
    auto init = Find<EntryFn>("Init");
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
    // Looked up before logging, so a library without this entry leaves no termination line.
    auto term = Find<EntryFn>("Term");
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

int CDeviceLinkCalls::ActiveDevDlg()
{
    auto dialog = Find<DialogFn>("ActiveDevDlg");
    return dialog ? dialog() : -1;
}

bool CDeviceLinkCalls::RegThroughputFunc(void* user, CommThroughputFunc callback)
{
    auto reg = Find<ThroughputRegFn>("global_comm_RegThroughputFunc");
    // The library's 0 for success becomes true; a missing function gives false without a call.
    return reg && reg(user, callback) == 0;
}

bool CDeviceLinkCalls::UnRegThroughputFunc(void* user, CommThroughputFunc callback)
{
    auto unreg = Find<ThroughputRegFn>("global_comm_UnRegThroughputFunc");
    return unreg && unreg(user, callback) == 0;
}

unsigned long long CDeviceLinkCalls::GetStoredDumpSize()
{
    auto size = Find<DumpSizeFn>("global_comm_GetStoredDumpSize");
    // A 0 can mean an empty store or a missing function.
    return size ? size() : 0;
}

bool CDeviceLinkCalls::SetDbNewFormat(int device, int chipType)
{
    auto set = Find<DbFormatFn>("global_comm_SetDbNewFormat");
    return set && set(device, chipType) == 0;
}

int CDeviceLinkCalls::GetAllSerialPort(PortName* names, int capacity)
{
    auto list = Find<PortListFn>("global_comm_GetAllSerialPort");
    return list ? list(names, capacity) : -1;
}

int CDeviceLinkCalls::SetCommSettings(const CCommProfile& profile)
{
    auto set = Find<SetSettingsFn>("global_comm_SetCommSettings");
    // Passed by value, so the library gets its own copy. The copy constructor makes it, which
    // unlike assignment also carries over an empty driver name.
    return set ? set(profile) : -1;
}

int CDeviceLinkCalls::UpdateCurrDrvName(CCommProfile& profile)
{
    auto update = Find<DriverNameFn>("global_comm_UpdateCurrDrvName");
    // The library gets the caller's own record to write to; if the function is missing, the record
    // stays untouched.
    return update ? update(&profile) : -1;
}
