/*
 * Passes messages from the IMC hub on to the registered observers. After Init has registered the
 * endpoint, OnMsgReceived hands each non-null message to Deliver, which picks the observer
 * operation by message id, drops what its conditions exclude and lets Relay make the calls.
 * Deliveries share m_lock while changes to the list take it alone; registering and unregistering
 * with the hub happen with m_lock released, so the two locks cannot wait for each other.
 */
#include "CIMCMessageWrapper.h"

#include "COptMessageObject.h"
#include "core/CLog.h"
#include "core/ImcMessages.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <strings.h>
#include <utility>

namespace {

// Calls the operation on each observer when the message is of its class.
template <class T>
void Relay(const std::vector<COptMessageObject*>& observers, CMessage* message, void (COptMessageObject::*operation)(T*))
{
    // The id chose the operation, but the object may be of another class; then the cast gives null
    // and no observer is called.
    auto* typed = dynamic_cast<T*>(message);
    if (!typed)
        return;
    for (COptMessageObject* observer : observers)
        (observer->*operation)(typed);
}

} // namespace

CIMCMessageWrapper& CIMCMessageWrapper::Instance()
{
    static CIMCMessageWrapper wrapper;
    return wrapper;
}

CIMCMessageWrapper::~CIMCMessageWrapper()
{
    Clear();
}

void CIMCMessageWrapper::AddObserver(COptMessageObject* observer)
{
    std::unique_lock lock(m_lock);
    // Duplicates are not tested for: an observer added twice is called twice and must be removed
    // twice. The pointer must stay valid until then.
    m_lstObservers.push_back(observer);
}

void CIMCMessageWrapper::RemoveObserver(COptMessageObject* observer)
{
    std::unique_lock lock(m_lock);
    auto it = std::find(m_lstObservers.begin(), m_lstObservers.end(), observer);
    if (it != m_lstObservers.end())
        m_lstObservers.erase(it);
}

void CIMCMessageWrapper::Init()
{
    {
        std::unique_lock lock(m_lock);
        if (m_registered)
            return;
        // Set under the lock before registering, so of two callers at once only one registers.
        m_registered = true;
        // The ids are added only to an empty list, so an Init after Clear does not enter them a
        // second time.
        if (m_transfer.GetIds().empty())
            for (uint32_t id : kListenedIds)
                m_transfer.Listen(id);
    }
    // Outside the lock, as in Clear: a delivery holds the hub's lock and then takes ours.
    m_transfer.Register(this);
}

void CIMCMessageWrapper::Clear()
{
    bool registered;
    {
        std::unique_lock lock(m_lock);
        m_lstObservers.clear();
        // Reads and resets the flag in one step, so of several Clear calls only one unregisters,
        // and the destructor's Clear leaves the hub alone after an earlier one.
        registered = std::exchange(m_registered, false);
    }
    // Outside the lock: the hub may be delivering to us, and that delivery takes it.
    if (registered)
        m_transfer.Unregister();
}

bool CIMCMessageWrapper::IsRegistered() const
{
    std::shared_lock lock(m_lock);
    return m_registered;
}

bool CIMCMessageWrapper::FromThisModule(const std::string& sender)
{
    return strcasecmp(sender.c_str(), kModuleName) == 0;
}

long CIMCMessageWrapper::OnMsgReceived(CMessage* message)
{
    if (message)
        Deliver(message);
    return 0;
}

void CIMCMessageWrapper::Deliver(CMessage* message)
{
    // The list itself is walked, not a copy, so the lock is held until the last observer returns.
    std::shared_lock lock(m_lock);
    const auto& observers = m_lstObservers;
    switch (message->GetMsgId()) {
    case IMC_LOADING_NEWLOG:
        Relay(observers, message, &COptMessageObject::OnMessageLoadingNewLog);
        break;
    case IMC_NEWLOG_LOADED:
        Relay(observers, message, &COptMessageObject::OnMessageNewLogLoaded);
        break;
    case IMC_DATABASE_CHANGED:
        // Versions 7 and 7 stop here, 7 and 8 are relayed. The cast comes first, since the
        // versions are members of CMsgDatabaseChanged.
        if (auto* m = dynamic_cast<CMsgDatabaseChanged*>(message); m && m->m_versionBefore != m->m_versionAfter)
            Relay(observers, message, &COptMessageObject::OnMessageDatabaseChanged);
        break;
    case IMC_SHOW_MESSAGE:
        // A message sent under this module's own name, in any casing, is neither relayed nor
        // logged, so observers do not get their own module's request back.
        if (auto* m = dynamic_cast<CMsgShowMessage*>(message); m && !FromThisModule(m->m_sender)) {
            Relay(observers, message, &COptMessageObject::OnMessageShowMessage);
            ZLOG_NOTICE("Sync message number :%llu", static_cast<unsigned long long>(m->m_messageNumber));
        }
        break;
    case IMC_START:
        if (auto* m = dynamic_cast<CMsgStart*>(message); m && m->m_fromMainWindow)
            Relay(observers, message, &COptMessageObject::OnMessageStart);
        break;
    case IMC_PAUSE:
        if (auto* m = dynamic_cast<CMsgPause*>(message); m && m->m_fromMainWindow) {
            ZLOG_INFO("IMC_PAUSE");
            Relay(observers, message, &COptMessageObject::OnMessagePause);
        }
        break;
    case IMC_STOP:
        if (auto* m = dynamic_cast<CMsgStop*>(message); m && m->m_fromMainWindow)
            Relay(observers, message, &COptMessageObject::OnMessageStop);
        break;
    case IMC_CLEAR:
        // Both tests must hold: a clear without the flag and a flagged one from this module are
        // dropped.
        if (auto* m = dynamic_cast<CMsgClear*>(message); m && m->m_fromMainWindow && !FromThisModule(m->m_sender))
            Relay(observers, message, &COptMessageObject::OnMessageClear);
        break;
    case IMC_REFRESH_VIEWER_BY_FILTER:
        Relay(observers, message, &COptMessageObject::OnMessageRefreshViewerByFilter);
        break;
    case IMC_IPC_SAVE_CSV_ONLY:
        Relay(observers, message, &COptMessageObject::OnMessageSaveCSVOnly);
        break;
    case IMC_OMNITRACE_SIG_INTERVEL_TIME:
        Relay(observers, message, &COptMessageObject::OnMessageOmnitraceSigIntervelTime);
        break;
    case IMC_SET_DISP_FONT_SIZE:
        Relay(observers, message, &COptMessageObject::OnMessageSetDispFontSize);
        break;
    case IMC_SYNC_SAVE_INFO:
        Relay(observers, message, &COptMessageObject::OnMessageSyncSaveInfo);
        break;
    case IMC_SAVING_TXT_WITH_ZIP:
        Relay(observers, message, &COptMessageObject::OnMessageSavingTxtWithZip);
        break;
    default:
        break;
    }
}
