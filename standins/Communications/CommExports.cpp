// The library's exports with C linkage, but for the connection dialog (CommDialogExport.cpp).
// Every one answers at once; none throws.
#include "CCommManager.h"
#include "CDeviceLink.h"
#include "CSerialPorts.h"
#include "CommunicationsApi.h"
#include "ExportGuard.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "trace/road/CCommProfile.h"

#include <cstring>

using commexport::Guard;

namespace {

// Gives null for a number outside the device slots, so each caller tests the result before using
// it.
CDeviceLink* Link(int device)
{
    return CCommManager::Instance().Link(device);
}

} // namespace

extern "C" {

COMM_EXPORT int Init(int)
{
    return Guard("Init", -1, [] {
        // The library keeps its own trace file beside the main program's, when it has a run folder.
        const std::string folder = CImcBulidIn().GetFmtLogPath();
        // With an empty folder the path would become "/Communications.log", at the root of the
        // file system, so the trace file is left out and the manager starts all the same.
        if (!folder.empty())
            CLog::GetInstance().Init(folder + "/Communications.log");
        return CCommManager::Instance().Init();
    });
}

COMM_EXPORT int Term(int)
{
    return Guard("Term", -1, [] { return CCommManager::Instance().Term(); });
}

COMM_EXPORT int global_comm_SendCommand(int device, int protocol, unsigned char* data, int length)
{
    return Guard("global_comm_SendCommand", COMM_IO_ERROR, [&] {
        CDeviceLink* link = Link(device);
        return link ? link->Send(protocol, data, length) : static_cast<int>(COMM_BAD_ARGUMENT);
    });
}

COMM_EXPORT int global_comm_RegMessageFunc(void* user, CommMessageFunc func)
{
    return Guard("global_comm_RegMessageFunc", -1, [&] {
        CCommManager::Instance().SetMessageFunc(user, func);
        return 0;
    });
}

COMM_EXPORT int global_comm_UnregMessageFunc()
{
    return Guard("global_comm_UnregMessageFunc", -1, [] {
        // Unregistering stores a null pair. No user is compared, so it drops the callback whoever
        // set it.
        CCommManager::Instance().SetMessageFunc(nullptr, nullptr);
        return 0;
    });
}

COMM_EXPORT int global_comm_GetCommSettings(int device, CCommProfile* profile)
{
    return Guard("global_comm_GetCommSettings", COMM_IO_ERROR, [&] {
        CDeviceLink* link = Link(device);
        // The casts in these bodies keep the returns of a lambda to one type: a bare enumerator
        // would be deduced as CommResult beside the int returned below, which does not compile.
        if (!link || !profile)
            return static_cast<int>(COMM_BAD_ARGUMENT);
        // Held in a local because the driver name is read from it again after the assignment, so
        // that a name left in the caller's record gives way even to an empty one.
        const CCommProfile settings = link->GetSettings();
        *profile = settings;
        profile->SetDriverName(settings.GetDriverName()); // an empty one too

        return 0;
    });
}

COMM_EXPORT int global_comm_RegStatusFunc(void* user, CommStatusFunc func)
{
    return Guard("global_comm_RegStatusFunc", -1, [&] {
        CCommManager::Instance().SetStatusFunc(user, func);
        return 0;
    });
}

COMM_EXPORT int global_comm_GetConnectionStatus(int device)
{
    return Guard("global_comm_GetConnectionStatus", -1, [&] {
        CDeviceLink* link = Link(device);
        // A number without a link gives -1, as an exception does, while a closed device gives 0.
        return link ? link->ConnectionStatus() : -1;
    });
}

COMM_EXPORT int global_comm_EnableDev(int device)
{
    // No link is looked up here: the manager gets the number as it is and answers a bad one with
    // COMM_BAD_ARGUMENT itself.
    return Guard("global_comm_EnableDev", COMM_IO_ERROR, [&] { return CCommManager::Instance().EnableDevice(device); });
}

COMM_EXPORT int global_comm_DisableDev(int device)
{
    return Guard("global_comm_DisableDev", COMM_IO_ERROR, [&] {
        CDeviceLink* link = Link(device);
        return link ? link->Disable() : static_cast<int>(COMM_BAD_ARGUMENT);
    });
}

COMM_EXPORT int global_comm_ChangeBaudrate(int device, int mode, int usb)
{
    return Guard("global_comm_ChangeBaudrate", 0, [&] {
        CDeviceLink* link = Link(device);
        // Here 1 means done and 0 means failed, the reverse of the exports that return a
        // CommResult. A bad device number and an exception give 0 too.
        return link && link->ChangeBaudrate(mode, usb != 0) ? 1 : 0;
    });
}

COMM_EXPORT int global_comm_RegThroughputFunc(void* user, CommThroughputFunc func)
{
    return Guard("global_comm_RegThroughputFunc", -1, [&] {
        // Throughput callbacks are added and removed pair by pair, so a null function does not
        // mean "unregister" here, as it does for the message callback.
        if (!func)
            return static_cast<int>(COMM_BAD_ARGUMENT);
        CCommManager::Instance().AddThroughputFunc(user, func);
        return 0;
    });
}

COMM_EXPORT int global_comm_UnRegThroughputFunc(void* user, CommThroughputFunc func)
{
    return Guard("global_comm_UnRegThroughputFunc", -1, [&] {
        // User and function must both match a registration. A function that the same user has
        // since replaced is no longer found and gives COMM_BAD_ARGUMENT.
        return CCommManager::Instance().RemoveThroughputFunc(user, func) ? 0 : static_cast<int>(COMM_BAD_ARGUMENT);
    });
}

COMM_EXPORT int global_comm_SetRecvDumpTitle(const char* title)
{
    if (!title)
        return COMM_BAD_ARGUMENT;
    return commexport::Guard("global_comm_SetRecvDumpTitle", COMM_IO_ERROR, [title] {
        CCommManager::Instance().SetRecvDumpTitle(title);
        return COMM_OK;
    });
}

COMM_EXPORT unsigned long long global_comm_GetStoredDumpSize()
{
    // Guard returns an int, which cannot hold a byte count above 2147483647, so this export
    // catches for itself. An exception gives 0 and is not logged.
    try {
        return CCommManager::Instance().StoredDumpSize();
    } catch (...) {
        return 0;
    }
}

COMM_EXPORT int global_comm_SetDbNewFormat(int device, int chipType)
{
    return Guard("global_comm_SetDbNewFormat", -1, [&] {
        // The link is looked up only to check the number; the format itself goes to the manager.
        if (!Link(device))
            return static_cast<int>(COMM_BAD_ARGUMENT);
        CCommManager::Instance().SetDbFormat(device, chipType);
        return 0;
    });
}

COMM_EXPORT int global_comm_GetAllSerialPort(CommPortName* names, int capacity)
{
    return Guard("global_comm_GetAllSerialPort", 0, [&] {
        const auto ports = CSerialPorts::List();
        // Runs over the caller's capacity and not over the ports found: with 2 ports and a
        // capacity of 4, entries 2 and 3 are emptied. A null array skips the loop, which leaves a
        // plain count.
        for (int i = 0; names && i < capacity; ++i) {
            std::memset(names[i], 0, kCommPortNameSize);
            // At most 255 characters are copied and the memset left byte 255 zero, so a longer
            // text is cut but still ends in NUL.
            if (static_cast<size_t>(i) < ports.size())
                std::strncpy(names[i], ports[static_cast<size_t>(i)].Text().c_str(), kCommPortNameSize - 1);
        }
        return static_cast<int>(ports.size());
    });
}

COMM_EXPORT int global_comm_SetCommSettings(CCommProfile profile)
{
    return Guard("global_comm_SetCommSettings", COMM_IO_ERROR, [&] {
        const int result = CCommManager::Instance().GiveSettings(profile);
        if (result == COMM_OK)
            ZLOG_INFO("%s", profile.Profile2TxtLog().c_str());
        return result;
    });
}

COMM_EXPORT int global_comm_UpdateCurrDrvName(CCommProfile* profile)
{
    return Guard("global_comm_UpdateCurrDrvName", COMM_IO_ERROR, [&] {
        if (!profile)
            return static_cast<int>(COMM_BAD_ARGUMENT);
        const std::string port = CSerialPorts::Resolve(*profile);
        if (port.empty())
            return static_cast<int>(COMM_NO_PORT);
        // Resolve gives "SIM" in capitals even for "sim", so a plain comparison is enough. The
        // simulated device has a fixed text instead of a lookup by port.
        const std::string driver = port == "SIM" ? "simulated device" : CSerialPorts::DriverOf(port);
        // A port without a known driver is answered like no port, and the record keeps the driver
        // name it came with.
        if (driver.empty())
            return static_cast<int>(COMM_NO_PORT);
        profile->SetDriverName(driver);
        return 0;
    });
}

} // extern "C"
