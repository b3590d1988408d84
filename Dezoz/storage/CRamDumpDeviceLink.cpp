#include "CRamDumpDeviceLink.h"

#include "core/CLog.h"
#include "trace/CDeviceObserver.h"
#include "trace/DeviceLinkApi.h"

#include <vector>

int CRamDumpDeviceLink::SendText(int device, const std::string& text)
{
    ZLOG_INFO(" ATCMD: %s", text.c_str());
    std::string command = text + "\r\n";
    return SendRaw(device, reinterpret_cast<const uint8_t*>(command.data()), static_cast<int>(command.size()));
}

int CRamDumpDeviceLink::SendRaw(int device, const uint8_t* data, int length)
{
    std::vector<unsigned char> bytes(data, data + length);
    return m_observer.SendCommand(device, m_observer.GetDevicePt(device), bytes.data(), length);
}

bool CRamDumpDeviceLink::ChangeBaudrate(int device, int mode, bool usb)
{
    if (!m_observer.GetLibraryHandle()) {
        ZLOG_WARNING("Loadlibrary failed, error:%d", 2);
        return false;
    }
    auto change = reinterpret_cast<devicelink::ChangeBaudrateFn>(m_observer.FindFunction("global_comm_ChangeBaudrate"));
    if (!change) {
        ZLOG_WARNING("can't find function global_comm_ChangeBaudrate!!!");
        return false;
    }
    if (change(device, mode, usb ? 1 : 0) == 0) {
        ZLOG_WARNING("change baudrate failed!!!!");
        return false;
    }
    return true;
}
