/*
 * Looks up the channel or the library export anew on each call and turns its absence into a
 * failure result: ZIRK_NO_CHANNEL for the two sends, false for the speed switch.
 */
#include "CRamDumpDeviceLink.h"

#include "core/CLog.h"
#include "trace/command/CCommandChannel.h"
#include "trace/command/CCommandChannels.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/DeviceLinkApi.h"

#include <vector>

int CRamDumpDeviceLink::SendText(int device, const std::string& text)
{
    CCommandChannel* channel = m_channels.Get(device);
    return channel ? channel->SendATCommand(text, CCommandChannel::TERMINATOR_CRLF) : ZIRK_NO_CHANNEL;
}

int CRamDumpDeviceLink::SendRaw(int device, const uint8_t* data, int length)
{
    CCommandChannel* channel = m_channels.Get(device);
    if (!channel)
        return ZIRK_NO_CHANNEL;
    // The copy gives SendCommand a buffer that is not const; data must hold at least length bytes.
    std::vector<unsigned char> bytes(data, data + length);
    return channel->SendCommand(bytes.data(), length);
}

bool CRamDumpDeviceLink::ChangeBaudrate(int device, int mode, bool usb)
{
    CDeviceObserver& observer = m_channels.Observer();
    if (!observer.GetLibraryHandle()) {
        ZLOG_WARNING("Loadlibrary failed, error:%d", 2);
        return false;
    }
    auto change = reinterpret_cast<devicelink::ChangeBaudrateFn>(observer.FindFunction("global_comm_ChangeBaudrate"));
    if (!change) {
        ZLOG_WARNING("can't find function global_comm_ChangeBaudrate!!!");
        return false;
    }
    // The export reports failure as 0, the reverse of the sends, whose callers take 0 as success.
    if (change(device, mode, usb ? 1 : 0) == 0) {
        ZLOG_WARNING("change baudrate failed!!!!");
        return false;
    }
    return true;
}

CReplyTap* CRamDumpDeviceLink::Replies() { return &m_channels.Observer().ReplyTap(); }
