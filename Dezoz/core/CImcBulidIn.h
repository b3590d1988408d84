#pragma once
#include "ImcMessages.h"

#include <cstdint>
#include <string>
#include <vector>

// One typed call per common IMC request: builds the message, sends or posts it, reads
// the answer and releases it. An unanswered query gives the "nothing known" result.
// Stateless. The cores are handed one (Instance, at their composition point) through their
// services; a test may hand in one whose calls it overrides.
class CImcBulidIn {
public:
    static CImcBulidIn& Instance();
    virtual ~CImcBulidIn() = default;

    // 1 and the three outputs when the device's link answered; 0 leaves them untouched.
    virtual int GetDeviceInfo(int device, int& status, int& protocolType, int& commType);
    // 1 when at least one name came back (names and value replaced); else 0.
    virtual int GetLogFilesName(int requestValue, std::vector<std::string>& names, int& value);
    virtual int GetLogFileName(std::string& name, int& value);
    // Sends the caller's own message (its result is set to -1 first); 1 when answered.
    virtual int GetLoadedInfo(CMsgGetLoadedLogInf& message, const std::string& callerName);
    virtual void SyncMessage(uint64_t messageNumber, const std::string& sender, int viewIndex);
    // The run's trace-log folder; empty before the main window answers.
    virtual std::string GetFmtLogPath();
    virtual int CloseOnlineLogFile();
    virtual void PostMsgDatabaseChanged(int device, uint32_t versionBefore, uint32_t versionAfter, EChipType chipType);
    virtual void PostMsgDeviceChanged(int device, int status, int protocol, int linkValue);
    virtual bool IsDatabaseLoaded(int device);

    // Capture control requests (sent); the main window re-posts them to the viewers.
    virtual void Start(const std::string& sender, bool fromMainWindow = false);
    virtual void Pause(const std::string& sender, bool fromMainWindow = false);
    virtual void Stop(const std::string& sender, bool fromMainWindow = false);
    virtual void Clear(const std::string& sender, bool fromMainWindow = false);
    // CAPTURE_UNKNOWN when nobody answered.
    virtual ECaptureAction GetPlayState();

    // 0 when nobody answered.
    virtual uint32_t GetUeVersion(int device);
    virtual std::string GetLogFullPathName();
    virtual void SyncDatabaseState(int device, CMsgDatabaseStateSync::DBState state);
    virtual void TriggerAssert(int device, int value);
    virtual void RamDumpFileReady(const std::string& path);
    virtual void EnableAutoSaveLog(int enable, int size, const std::string& folder);
    virtual void SendClosingGraph(const std::string& graphName);
    virtual void PostMsgSaveLog(const std::string& path);
    virtual void PostMsgUpdateDatabaseFile(const std::string& path);
    // These two send despite their names: they return after their listeners ran.
    virtual void PostMsgRefreshDBVersion(int device, int flag);
    virtual void PostMsgLogSaveReady();
    virtual void SetTcpServ(bool enable, int port);
};
