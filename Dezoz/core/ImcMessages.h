#pragma once
// The IMC message classes: one per id of ImcMessageIds.h that carries a message.
// A request's answer travels back in its own fields (only when it is sent); a field
// that no listener wrote keeps the default set here.
#include "CMessage.h"
#include "ImcMessageIds.h"

#include <cstdint>
#include <string>
#include <vector>

// Chip family of a loaded signal database (0, 20, 100, 200); defined with the database.
enum EChipType : int;

// The main window's play state, the answer to IMC_GET_PLAYSTATE.
enum ECaptureAction : int {
    CAPTURE_UNKNOWN = -1, // nobody answered
    CAPTURE_START = 0,
    CAPTURE_PAUSE = 1,
    CAPTURE_STOP = 2,
};

// 6024, posted: a device's link status changed.
class CMsgDeviceChanged : public CMessage {
public:
    CMsgDeviceChanged();
    ~CMsgDeviceChanged() override;
    int m_device = 0;
    int m_status = 0;       // 1 connected; -1 at start-up (no device); others: gone
    int m_protocolType = 0; // 0 AT text, 1 raw trace data
    int m_linkValue = 0;    // further value of the link's status report (0 after a database load)
};

// 6025.
class CMsgLoadingNewLog : public CMessage {
public:
    CMsgLoadingNewLog();
    ~CMsgLoadingNewLog() override;
};

// 6026: a stored log was loaded. Only the log path, devices and protocols have a reader.
class CMsgNewLogLoaded : public CMessage {
public:
    CMsgNewLogLoaded();
    ~CMsgNewLogLoaded() override;
    int m_logKind = -1;
    std::string m_logFile;
    std::string m_logTitle;
    int m_openMode = 0;
    std::vector<int> m_devices;
    std::vector<int> m_protocols; // one per entry of m_devices
    std::vector<bool> m_deviceFlags;
    std::vector<uint32_t> m_values;
    int m_range[4] = {-1, -1, -1, -1};
    std::string m_note;

protected:
    explicit CMsgNewLogLoaded(uint32_t id);
};

// 6027, posted after a database load changed the version.
class CMsgDatabaseChanged : public CMessage {
public:
    CMsgDatabaseChanged();
    ~CMsgDatabaseChanged() override;
    int m_device = 0;
    uint32_t m_versionBefore = 0;
    uint32_t m_versionAfter = 0;
    EChipType m_chipType{};
};

// 6029, sent: which log is loaded (nobody in this system answers).
class CMsgGetLoadedLogInf : public CMsgNewLogLoaded {
public:
    CMsgGetLoadedLogInf();
    ~CMsgGetLoadedLogInf() override;
    int m_result = -1; // 0 when answered
    bool m_answered = false;
};

// 6030, sent: a device's link status and settings.
class CMsgGetCommInf : public CMessage {
public:
    CMsgGetCommInf();
    ~CMsgGetCommInf() override;
    int m_device = 0;
    int m_result = -1; // 0 when answered
    int m_status = 0;
    int m_protocolType = 0;
    int m_commType = 0;
};

// 6031, sent: names of the current log files (nobody in this system answers).
class CMsgGetLogFilesName : public CMessage {
public:
    CMsgGetLogFilesName();
    ~CMsgGetLogFilesName() override;
    int m_value = 0;        // the caller's, returned updated
    int m_requestValue = 0; // 1 when a single name is asked for
    int m_result = -1;
    std::vector<std::string> m_names;
};

// 6032, posted: show this message number in the other viewers.
class CMsgShowMessage : public CMessage {
public:
    CMsgShowMessage();
    ~CMsgShowMessage() override;
    uint64_t m_messageNumber = 0;
    std::string m_sender; // "TraceDeck", "PlotDesk", "CallflowDesk", "Audio"
    int m_viewIndex = 0;
};

// 6033, posted: the version a device reported.
class CMsgUEVersion : public CMessage {
public:
    CMsgUEVersion();
    ~CMsgUEVersion() override;
    int m_device = 0;
    uint32_t m_version = 0;
};

// 6034, sent: the run's trace-log folder.
class CMsgGetLoggingPath : public CMessage {
public:
    CMsgGetLoggingPath();
    ~CMsgGetLoggingPath() override;
    std::string m_folder;
};

// 6035, sent (nobody in this system answers).
class CMsgCloseOnlineLog : public CMessage {
public:
    CMsgCloseOnlineLog();
    ~CMsgCloseOnlineLog() override;
    int m_result = -1;
    std::string m_text;
};

// 6036, sent: is a database loaded for the device.
class CMsgIsDatabaseLoaded : public CMessage {
public:
    CMsgIsDatabaseLoaded();
    ~CMsgIsDatabaseLoaded() override;
    int m_device = 0;
    bool m_loaded = false;
};

// 6037 to 6040: sent by a module with the flag false; the main window posts a copy with
// the flag true (and its play state before the action), on which the viewers act.
class CMsgStart : public CMessage {
public:
    CMsgStart();
    ~CMsgStart() override;
    bool m_fromMainWindow = false;
    int m_playState = CAPTURE_UNKNOWN; // filled only in the main window's copy
    std::string m_sender;
};

class CMsgPause : public CMessage {
public:
    CMsgPause();
    ~CMsgPause() override;
    bool m_fromMainWindow = false;
    int m_playState = CAPTURE_UNKNOWN;
    std::string m_sender;
};

class CMsgStop : public CMessage {
public:
    CMsgStop();
    ~CMsgStop() override;
    bool m_fromMainWindow = false;
    int m_playState = CAPTURE_UNKNOWN;
    std::string m_sender;
};

class CMsgClear : public CMessage {
public:
    CMsgClear();
    ~CMsgClear() override;
    std::string m_sender;
    bool m_fromMainWindow = false;
};

// 6041, sent: the main window's play state.
class CMsgGetPlayState : public CMessage {
public:
    CMsgGetPlayState();
    ~CMsgGetPlayState() override;
    ECaptureAction m_playState = CAPTURE_UNKNOWN;
};

// 6043, sent: the database version a device reported.
class CMsgGetUEDBVersion : public CMessage {
public:
    CMsgGetUEDBVersion();
    ~CMsgGetUEDBVersion() override;
    int m_device = 0;
    uint32_t m_version = 0;
};

// 6045, sent (nobody in this system answers).
class CMsgGetLogFullPathName : public CMessage {
public:
    CMsgGetLogFullPathName();
    ~CMsgGetLogFullPathName() override;
    std::string m_path;
};

// 6046, posted.
class CMsgDatabaseStateSync : public CMessage {
public:
    // How the loaded database fits the device.
    enum DBState : int {
        DB_MATCHED = 0,
        DB_UNMATCHED = 1,
        DB_UNKNOWN = 2,
    };
    CMsgDatabaseStateSync();
    ~CMsgDatabaseStateSync() override;
    int m_device = 0;
    DBState m_state = DB_UNKNOWN;
};

// 6047, posted: a device asserted or hard-faulted.
class CMsgTriggerAssert : public CMessage {
public:
    CMsgTriggerAssert();
    CMsgTriggerAssert(int device, int value);
    ~CMsgTriggerAssert() override;
    int m_device = 0;
    int m_value = 0;
};

// 6048, posted: a RAM dump file was written.
class CMsgRamDumpFileReady : public CMessage {
public:
    CMsgRamDumpFileReady();
    explicit CMsgRamDumpFileReady(std::string path);
    ~CMsgRamDumpFileReady() override;
    std::string m_path;
};

// 6049.
class CMsgStopGetVersion : public CMessage {
public:
    CMsgStopGetVersion();
    ~CMsgStopGetVersion() override;
    int m_device = 0;
};

// 6050, posted: the auto-save settings.
class CMsgAutoSaveLog : public CMessage {
public:
    CMsgAutoSaveLog();
    CMsgAutoSaveLog(int enable, int size, std::string folder);
    ~CMsgAutoSaveLog() override;
    int m_enable = 0;
    int m_size = 0;
    std::string m_folder;
};

// 6051, sent: a graph window closes.
class CMsgClosingGraph : public CMessage {
public:
    CMsgClosingGraph();
    explicit CMsgClosingGraph(std::string graphName);
    ~CMsgClosingGraph() override;
    std::string m_graphName;
};

// 6052, sent after a database update.
class CMsgRefreshDBVersion : public CMessage {
public:
    CMsgRefreshDBVersion();
    ~CMsgRefreshDBVersion() override;
    int m_device = 0;
    int m_flag = 0;
};

// 6053, posted: save the log to this path.
class CMsgSaveLog : public CMessage {
public:
    CMsgSaveLog();
    explicit CMsgSaveLog(std::string path);
    ~CMsgSaveLog() override;
    std::string m_path;
};

// 6054, posted: replace the database text by this file.
class CMsgUpdateDatabaseFile : public CMessage {
public:
    CMsgUpdateDatabaseFile();
    explicit CMsgUpdateDatabaseFile(std::string path);
    ~CMsgUpdateDatabaseFile() override;
    std::string m_path;
};

// 6055, sent.
class CMsgLogSaveReady : public CMessage {
public:
    CMsgLogSaveReady();
    ~CMsgLogSaveReady() override;
};

// 6056, posted: the message filters changed.
class CMsgRefrshViewerByFilter : public CMessage {
public:
    CMsgRefrshViewerByFilter();
    ~CMsgRefrshViewerByFilter() override;
};

// 6059, posted: open a log and write it as CSV.
class CMsgOpenLogAndSaveCSV : public CMessage {
public:
    CMsgOpenLogAndSaveCSV();
    ~CMsgOpenLogAndSaveCSV() override;
    std::string m_logFile;
    std::string m_csvFile;
};

// 6060, sent by the log loader after it opened a log for an outside "open log and save CSV"
// request: the CSV file to write, or the error text when the log could not be opened. The
// first log viewer window that takes the request sets m_accepted in the sender's call and
// alone exports and answers 6066; a window that finds it set does nothing. Texts are UTF-8.
class CMsgSaveCSVOnly : public CMessage {
public:
    CMsgSaveCSVOnly();
    ~CMsgSaveCSVOnly() override;
    std::string m_csvFile;
    std::string m_errorText;
    bool m_accepted = false;
};

// 6061, posted: drop the cached copies of these log files.
class CMsgEraseFileCaching : public CMessage {
public:
    CMsgEraseFileCaching();
    ~CMsgEraseFileCaching() override;
    std::vector<std::string> m_files;
};

// 6062, sent by the load monitor.
class CMsgOmnitraceSigIntervelTime : public CMessage {
public:
    CMsgOmnitraceSigIntervelTime();
    ~CMsgOmnitraceSigIntervelTime() override;
    int m_intervalMs = 100;
};

// 6063, posted: the log-control state the device confirmed.
class CMsgLogControl : public CMessage {
public:
    CMsgLogControl();
    ~CMsgLogControl() override;
    int m_state = 0;
};

// 6064, posted.
class CMsgSetUart : public CMessage {
public:
    CMsgSetUart();
    ~CMsgSetUart() override;
    int m_comPort = 0;
    int m_baudRate = 0;
};

// 6065, posted.
class CMsgSetSavingSizeAndFolder : public CMessage {
public:
    CMsgSetSavingSizeAndFolder();
    ~CMsgSetSavingSizeAndFolder() override;
    int m_fileSize = 0;
    std::string m_folder;
};

// 6066, sent: an outside request was carried out.
class CMsgIpcActionDone : public CMessage {
public:
    CMsgIpcActionDone();
    ~CMsgIpcActionDone() override;
    std::string m_result; // empty means success
    std::string m_action;
};

// 6067, sent.
class CMsgTcpServerPort : public CMessage {
public:
    CMsgTcpServerPort();
    ~CMsgTcpServerPort() override;
    bool m_enable = false;
    int m_port = 0;
};

// 6068, posted.
class CMsgSaveCallflowToTxt : public CMessage {
public:
    CMsgSaveCallflowToTxt();
    ~CMsgSaveCallflowToTxt() override;
    std::string m_path;
};

// 6069, posted: the display font.
class CMsgSetDispFontSize : public CMessage {
public:
    CMsgSetDispFontSize();
    ~CMsgSetDispFontSize() override;
    std::string m_fontFace = "Microsoft YaHei UI";
    int m_size = 0;
};

// 6058, posted: the main window's title becomes "<text> - <base title>".
class CMsgSyncMainTitle : public CMessage {
public:
    CMsgSyncMainTitle();
    explicit CMsgSyncMainTitle(std::string text);
    ~CMsgSyncMainTitle() override;
    std::string m_text;
};

// 6070, posted: a save or export starts.
class CMsgSyncSaveInfo : public CMessage {
public:
    CMsgSyncSaveInfo();
    explicit CMsgSyncSaveInfo(std::string target);
    ~CMsgSyncSaveInfo() override;
    std::string m_target;
};

// 6071, sent.
class CMsgSavingTxtWithZip : public CMessage {
public:
    CMsgSavingTxtWithZip();
    ~CMsgSavingTxtWithZip() override;
    bool m_cacheCsv = false; // the log viewer's CSV copy
    bool m_cacheTxt = false; // the signalling viewer's text copy
};

// 6072, posted after a database load that kept the version.
class CMsgLoadDbDoneVerUnchanged : public CMessage {
public:
    CMsgLoadDbDoneVerUnchanged();
    ~CMsgLoadDbDoneVerUnchanged() override;
    int m_device = 0;
    int m_chipType = 0;
};

// 6073, sent.
class CMsgFlushTraceLog : public CMessage {
public:
    CMsgFlushTraceLog();
    ~CMsgFlushTraceLog() override;
};

// 6074, posted.
class CMsgSavePcap : public CMessage {
public:
    CMsgSavePcap();
    ~CMsgSavePcap() override;
    std::string m_path;
};
