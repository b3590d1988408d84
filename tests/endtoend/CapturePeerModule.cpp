// A module file the end-to-end driver puts into a scratch program folder: an IMC peer inside
// ZIRK that asks for a capture the way a viewer module does (Start with the flag false), once
// device 0's database has loaded, so that the Logger records the simulator's stream. It has no
// entry points: the module host loads every module file at start-up, which makes the peer and
// registers it; closing the module unregisters it.
#include "core/CLog.h"
#include "core/CMessageTransfer.h"
#include "core/ImcListener.h"
#include "core/ImcMessages.h"

#include <atomic>

namespace {

class CCapturePeer : public ImcListener {
public:
    CCapturePeer()
    {
        m_transfer.Listen(IMC_DATABASE_CHANGED);
        m_transfer.Listen(IMC_LOADDB_DONE_VER_UNCHANGED);
        m_transfer.Register(this);
    }
    ~CCapturePeer() { m_transfer.Unregister(); }

    long OnMsgReceived(CMessage* message) override
    {
        if (DeviceOf(message) != 0 || m_asked.exchange(true))
            return 0;
        // Posted, not sent: this runs on the hub's thread, which must not wait on itself.
        auto* start = new CMsgStart;
        start->m_sender = "EndToEndCapture";
        start->Post();
        start->DecRef();
        ZLOG_NOTICE("end-to-end peer: capture asked for");
        return 0;
    }

private:
    static int DeviceOf(CMessage* message)
    {
        if (auto* changed = dynamic_cast<CMsgDatabaseChanged*>(message))
            return changed->m_device;
        if (auto* unchanged = dynamic_cast<CMsgLoadDbDoneVerUnchanged*>(message))
            return unchanged->m_device;
        return -1;
    }

    CMessageTransfer m_transfer;
    std::atomic<bool> m_asked{false};
};

CCapturePeer g_peer;

} // namespace
