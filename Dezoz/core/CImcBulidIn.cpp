/*
 * Turns plain calls into IMC messages, so callers never handle message objects or their reference
 * counts. Nearly each call follows one path: create a message, fill its fields from the arguments,
 * send or post it, copy out the answer if there is one, and drop the reference on return. Queries
 * use Send because the listeners write their answer into the message before it returns; the calls
 * that use Post read nothing back. GetLoadedInfo differs in working on a message the caller owns.
 * No state is kept between calls.
 */
#include "CImcBulidIn.h"

#include "CLog.h"

namespace {

// Holds the sender's reference to a new message and releases it however the call ends.
template <class T>
class NewMessage {
public:
    // T must be default-constructible and heap-allocated, since it is given up through DecRef
    // rather than delete.
    NewMessage() : m_message(new T) {}
    ~NewMessage() { m_message->DecRef(); }
    // A copy would call DecRef a second time for the single reference held here.
    NewMessage(const NewMessage&) = delete;
    NewMessage& operator=(const NewMessage&) = delete;
    T* operator->() const { return m_message; }
    T& operator*() const { return *m_message; }

private:
    T* m_message;
};

// The capture requests differ only in message type, so T needs just m_sender and m_fromMainWindow
// besides Send.
template <class T>
void SendCaptureRequest(const std::string& sender, bool fromMainWindow)
{
    NewMessage<T> message;
    message->m_sender = sender;
    message->m_fromMainWindow = fromMainWindow;
    message->Send();
}

} // namespace

CImcBulidIn& CImcBulidIn::Instance()
{
    // Built on the first call; the language makes that initialisation happen once even when
    // threads race to it.
    static CImcBulidIn requests;
    return requests;
}

int CImcBulidIn::GetDeviceInfo(int device, int& status, int& protocolType, int& commType)
{
    NewMessage<CMsgGetCommInf> message;
    message->m_device = device;
    message->Send();
    // Tested before any output is assigned, which is what keeps the caller's variables intact on
    // failure.
    if (message->m_result != 0)
        return 0;
    status = message->m_status;
    protocolType = message->m_protocolType;
    commType = message->m_commType;
    return 1;
}

int CImcBulidIn::GetLogFilesName(int requestValue, std::vector<std::string>& names, int& value)
{
    NewMessage<CMsgGetLogFilesName> message;
    // value travels both ways: the caller's number goes out with the request and is replaced only
    // on success.
    message->m_value = value;
    message->m_requestValue = requestValue;
    message->Send();
    // A zero result with an empty list still counts as failure, so callers may use the first name
    // unchecked.
    if (message->m_result != 0 || message->m_names.empty())
        return 0;
    // Moving is possible because Send has returned and the message is about to be released.
    names = std::move(message->m_names);
    value = message->m_value;
    return 1;
}

int CImcBulidIn::GetLogFileName(std::string& name, int& value)
{
    std::vector<std::string> names;
    if (!GetLogFilesName(1, names, value))
        return 0;
    // front() is valid because success guarantees at least one name; with "a" and "b" returned,
    // name becomes "a".
    name = names.front();
    return 1;
}

int CImcBulidIn::GetLoadedInfo(CMsgGetLoadedLogInf& message, const std::string& callerName)
{
    // The caller may pass a message used before, so an old 0 must not pass for a new answer.
    message.m_result = -1;
    ZLOG_INFO("GetLogInf... (call from %s)", callerName.c_str());
    message.Send();
    // Both are required: a zero result without m_answered set gives 0. The reference stays with
    // the caller.
    return message.m_result == 0 && message.m_answered ? 1 : 0;
}

void CImcBulidIn::SyncMessage(uint64_t messageNumber, const std::string& sender, int viewIndex)
{
    NewMessage<CMsgShowMessage> message;
    message->m_messageNumber = messageNumber;
    message->m_sender = sender;
    message->m_viewIndex = viewIndex;
    message->Post();
}

std::string CImcBulidIn::GetFmtLogPath()
{
    NewMessage<CMsgGetLoggingPath> message;
    message->Send();
    // The string is copied into the return value before the message is released.
    return message->m_folder;
}

int CImcBulidIn::CloseOnlineLogFile()
{
    NewMessage<CMsgCloseOnlineLog> message;
    message->Send();
    // Inverts the convention: result 0 in the message becomes 1 for the caller, and anything else
    // becomes 0.
    return message->m_result == 0 ? 1 : 0;
}

void CImcBulidIn::PostMsgDatabaseChanged(int device, uint32_t versionBefore, uint32_t versionAfter, EChipType chipType)
{
    NewMessage<CMsgDatabaseChanged> message;
    message->m_device = device;
    message->m_versionBefore = versionBefore;
    message->m_versionAfter = versionAfter;
    message->m_chipType = chipType;
    message->Post();
}

void CImcBulidIn::PostMsgDeviceChanged(int device, int status, int protocol, int linkValue)
{
    NewMessage<CMsgDeviceChanged> message;
    message->m_device = device;
    message->m_status = status;
    message->m_protocolType = protocol;
    message->m_linkValue = linkValue;
    message->Post();
}

bool CImcBulidIn::IsDatabaseLoaded(int device)
{
    NewMessage<CMsgIsDatabaseLoaded> message;
    message->m_device = device;
    message->Send();
    // With no listener to set it, this is the value the message was constructed with, so changing
    // that default changes the unanswered result.
    return message->m_loaded;
}

void CImcBulidIn::Start(const std::string& sender, bool fromMainWindow)
{
    SendCaptureRequest<CMsgStart>(sender, fromMainWindow);
}

void CImcBulidIn::Pause(const std::string& sender, bool fromMainWindow)
{
    SendCaptureRequest<CMsgPause>(sender, fromMainWindow);
}

void CImcBulidIn::Stop(const std::string& sender, bool fromMainWindow)
{
    SendCaptureRequest<CMsgStop>(sender, fromMainWindow);
}

void CImcBulidIn::Clear(const std::string& sender, bool fromMainWindow)
{
    SendCaptureRequest<CMsgClear>(sender, fromMainWindow);
}

ECaptureAction CImcBulidIn::GetPlayState()
{
    NewMessage<CMsgGetPlayState> message;
    message->Send();
    return message->m_playState;
}

uint32_t CImcBulidIn::GetUeVersion(int device)
{
    NewMessage<CMsgGetUEDBVersion> message;
    message->m_device = device;
    message->Send();
    return message->m_version;
}

std::string CImcBulidIn::GetLogFullPathName()
{
    NewMessage<CMsgGetLogFullPathName> message;
    message->Send();
    return message->m_path;
}

void CImcBulidIn::SyncDatabaseState(int device, CMsgDatabaseStateSync::DBState state)
{
    NewMessage<CMsgDatabaseStateSync> message;
    message->m_device = device;
    message->m_state = state;
    message->Post();
}

void CImcBulidIn::TriggerAssert(int device, int value)
{
    NewMessage<CMsgTriggerAssert> message;
    message->m_device = device;
    message->m_value = value;
    message->Send();
}

void CImcBulidIn::RamDumpFileReady(const std::string& path)
{
    NewMessage<CMsgRamDumpFileReady> message;
    message->m_path = path;
    message->Send();
}

void CImcBulidIn::EnableAutoSaveLog(int enable, int size, const std::string& folder)
{
    NewMessage<CMsgAutoSaveLog> message;
    message->m_enable = enable;
    message->m_size = size;
    message->m_folder = folder;
    // enable and size are passed on as given; no range check happens here.
    message->Post();
}

void CImcBulidIn::SendClosingGraph(const std::string& graphName)
{
    NewMessage<CMsgClosingGraph> message;
    message->m_graphName = graphName;
    message->Send();
}

void CImcBulidIn::PostMsgRefreshDBVersion(int device, int flag)
{
    NewMessage<CMsgRefreshDBVersion> message;
    message->m_device = device;
    message->m_flag = flag;
    message->Send();
}

void CImcBulidIn::PostMsgSaveLog(const std::string& path)
{
    NewMessage<CMsgSaveLog> message;
    message->m_path = path;
    message->Post();
}

void CImcBulidIn::PostMsgUpdateDatabaseFile(const std::string& path)
{
    NewMessage<CMsgUpdateDatabaseFile> message;
    message->m_path = path;
    message->Post();
}

void CImcBulidIn::PostMsgLogSaveReady()
{
    NewMessage<CMsgLogSaveReady> message;
    message->Send();
}

void CImcBulidIn::SetTcpServ(bool enable, int port)
{
    NewMessage<CMsgTcpServerPort> message;
    message->m_enable = enable;
    message->m_port = port;
    // No result is read back, so the caller does not learn from this call whether the setting took
    // effect.
    message->Send();
}
