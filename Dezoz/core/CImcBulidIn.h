#pragma once
#include "ImcMessages.h"

#include <cstdint>
#include <string>
#include <vector>

// One typed call per common IMC request: builds the message, sends or posts it, reads
// the answer and releases it. An unanswered query gives the "nothing known" result.
// Stateless; make one on the stack where needed.
class CImcBulidIn {
public:
    // 1 and the three outputs when the device's link answered; 0 leaves them untouched.
    int GetDeviceInfo(int device, int& status, int& protocolType, int& commType);
    // 1 when at least one name came back (names and value replaced); else 0.
    int GetLogFilesName(int requestValue, std::vector<std::string>& names, int& value);
    int GetLogFileName(std::string& name, int& value);
    // Sends the caller's own message (its result is set to -1 first); 1 when answered.
    int GetLoadedInfo(CMsgGetLoadedLogInf& message, const std::string& callerName);
    void SyncMessage(uint64_t messageNumber, const std::string& sender, int viewIndex);
    // The run's trace-log folder; empty before the main window answers.
    std::string GetFmtLogPath();
    int CloseOnlineLogFile();
    void PostMsgDatabaseChanged(int device, uint32_t versionBefore, uint32_t versionAfter, EChipType chipType);
    void PostMsgDeviceChanged(int device, int status, int protocol, int linkValue);
    bool IsDatabaseLoaded(int device);

    // Capture control requests (sent); the main window re-posts them to the viewers.
    void Start(const std::string& sender, bool fromMainWindow = false);
    void Pause(const std::string& sender, bool fromMainWindow = false);
    void Stop(const std::string& sender, bool fromMainWindow = false);
    void Clear(const std::string& sender, bool fromMainWindow = false);
    // CAPTURE_UNKNOWN when nobody answered.
    ECaptureAction GetPlayState();

    // 0 when nobody answered.
    uint32_t GetUeVersion(int device);
    std::string GetLogFullPathName();
    void SyncDatabaseState(int device, CMsgDatabaseStateSync::DBState state);
    void TriggerAssert(int device, int value);
    void RamDumpFileReady(const std::string& path);
    void EnableAutoSaveLog(int enable, int size, const std::string& folder);
    void SendClosingGraph(const std::string& graphName);
    void PostMsgSaveLog(const std::string& path);
    void PostMsgUpdateDatabaseFile(const std::string& path);
    // These two send despite their names: they return after their listeners ran.
    void PostMsgRefreshDBVersion(int device, int flag);
    void PostMsgLogSaveReady();
    void SetTcpServ(bool enable, int port);
};
