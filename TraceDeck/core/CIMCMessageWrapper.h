#pragma once
#include "core/CMessageTransfer.h"
#include "core/ImcListener.h"
#include "platform/CReaderWriterLock.h"

#include <cstdint>
#include <vector>

class COptMessageObject;

// The log viewer's one IMC endpoint: listens to sixteen ids and hands each message to every
// registered observer, in registration order, as one operation per kind (COptMessageObject):
//   6025, 6026, 6056, 6060, 6062, 6069, 6070, 6071  always;
//   6027  when the old and the new database version differ;
//   6032  when the sender is not this module (names compared ignoring case), then logged;
//   6037, 6038, 6039  only the main window's re-post (flag set); 6038 logged first;
//   6040  the main window's re-post from another module;
//   6024, 6042  listened to, never relayed.
//
// Threading: observers are added and removed on any thread. Deliveries walk the list under
// the shared side of a reader-preferring lock, so a delivery may send another IMC message
// that comes back here; RemoveObserver takes the exclusive side and so returns only once no
// delivery is still calling the observer it removed. An observer therefore must not add or
// remove observers from inside a delivery, nor wait there for a thread that removes one.
class CIMCMessageWrapper : public ImcListener {
public:
    static constexpr const char* kModuleName = "TraceDeck";
    static constexpr uint32_t kListenedIds[] = {6025, 6026, 6024, 6027, 6032, 6042, 6056, 6037,
                                                6038, 6039, 6040, 6060, 6062, 6069, 6070, 6071};

    // The module's wrapper; the module's Init hands it down.
    static CIMCMessageWrapper& Instance();

    CIMCMessageWrapper() = default;
    // Clear.
    ~CIMCMessageWrapper();
    CIMCMessageWrapper(const CIMCMessageWrapper&) = delete;
    CIMCMessageWrapper& operator=(const CIMCMessageWrapper&) = delete;

    void AddObserver(COptMessageObject* observer);
    // Removes the first entry equal to it.
    void RemoveObserver(COptMessageObject* observer);
    // Registers the endpoint with the hub; later calls do nothing until Clear.
    void Init();
    // Forgets every observer and unregisters the endpoint.
    void Clear();
    bool IsRegistered() const;

    long OnMsgReceived(CMessage* message) override;

private:
    void Deliver(CMessage* message);
    static bool FromThisModule(const std::string& sender);

    CMessageTransfer m_transfer;
    std::vector<COptMessageObject*> m_lstObservers; // not owned
    mutable CReaderWriterLock m_lock;               // m_lstObservers and m_registered
    bool m_registered = false;
};
