/*
 * Binds the IMC message classes to the ids they travel under. A constructor hands a fixed id to
 * CMessage, and a handler goes by that id when it casts the message to its class, so an id paired
 * with the wrong class makes the cast fail. Other fields start from the defaults in the header;
 * constructors with arguments overwrite some of them, and otherwise the sender fills them in
 * before the message goes out. A request's object also brings the answer back, which is why
 * several defaults are chosen to read as unanswered.
 */
#include "ImcMessages.h"

#include <utility>

// Destructors are defined here so that each class's type information lives in the core library.

CMsgDeviceChanged::CMsgDeviceChanged() : CMessage(IMC_DEVICE_CHANGED) {}
// This is the class's one virtual function that is not inline, so under the Itanium C++ ABI the
// vtable is emitted here too. Defaulted in the header, it would be emitted in every module that
// uses the class, and a dynamic_cast between modules could then fail.
CMsgDeviceChanged::~CMsgDeviceChanged() = default;

CMsgLoadingNewLog::CMsgLoadingNewLog() : CMessage(IMC_LOADING_NEWLOG) {}
CMsgLoadingNewLog::~CMsgLoadingNewLog() = default;

CMsgNewLogLoaded::CMsgNewLogLoaded() : CMessage(IMC_NEWLOG_LOADED) {}
// Lets a derived class reuse these fields under its own id. A cast to CMsgNewLogLoaded succeeds
// for such a class too, so the id, not the cast, tells the two apart.
CMsgNewLogLoaded::CMsgNewLogLoaded(uint32_t id) : CMessage(id) {}
CMsgNewLogLoaded::~CMsgNewLogLoaded() = default;

CMsgDatabaseChanged::CMsgDatabaseChanged() : CMessage(IMC_DATABASE_CHANGED) {}
CMsgDatabaseChanged::~CMsgDatabaseChanged() = default;

// The id passes through the base constructor, so this request is never taken for the
// IMC_NEWLOG_LOADED notice although it carries the same fields.
CMsgGetLoadedLogInf::CMsgGetLoadedLogInf() : CMsgNewLogLoaded(IMC_GET_LOADEDLOGINF) {}
CMsgGetLoadedLogInf::~CMsgGetLoadedLogInf() = default;

// An unanswered query shows in m_result, which stays -1, and not in m_status, whose default 0 is
// also a possible link status.
CMsgGetCommInf::CMsgGetCommInf() : CMessage(IMC_GET_COMMINF) {}
CMsgGetCommInf::~CMsgGetCommInf() = default;

CMsgGetLogFilesName::CMsgGetLogFilesName() : CMessage(IMC_GET_LOGFILENAMES) {}
CMsgGetLogFilesName::~CMsgGetLogFilesName() = default;

CMsgShowMessage::CMsgShowMessage() : CMessage(IMC_SHOW_MESSAGE) {}
CMsgShowMessage::~CMsgShowMessage() = default;

CMsgUEVersion::CMsgUEVersion() : CMessage(IMC_UEVERSION) {}
CMsgUEVersion::~CMsgUEVersion() = default;

CMsgGetLoggingPath::CMsgGetLoggingPath() : CMessage(IMC_GET_LOGGINGPATH) {}
CMsgGetLoggingPath::~CMsgGetLoggingPath() = default;

CMsgCloseOnlineLog::CMsgCloseOnlineLog() : CMessage(IMC_CLOSE_ONLINELOG) {}
CMsgCloseOnlineLog::~CMsgCloseOnlineLog() = default;

CMsgIsDatabaseLoaded::CMsgIsDatabaseLoaded() : CMessage(IMC_GET_ISDATABSELOADED) {}
CMsgIsDatabaseLoaded::~CMsgIsDatabaseLoaded() = default;

// The flag starts false, so a new message counts as a module's request. The main window's copy
// must set it to true before posting, or it would look like another request.
CMsgStart::CMsgStart() : CMessage(IMC_START) {}
CMsgStart::~CMsgStart() = default;

CMsgPause::CMsgPause() : CMessage(IMC_PAUSE) {}
CMsgPause::~CMsgPause() = default;

CMsgStop::CMsgStop() : CMessage(IMC_STOP) {}
CMsgStop::~CMsgStop() = default;

// Unlike start, pause and stop, this message has no play state to carry.
CMsgClear::CMsgClear() : CMessage(IMC_CLEAR) {}
CMsgClear::~CMsgClear() = default;

// The default has to be CAPTURE_UNKNOWN (-1): a zero would read as CAPTURE_START when nobody
// answers.
CMsgGetPlayState::CMsgGetPlayState() : CMessage(IMC_GET_PLAYSTATE) {}
CMsgGetPlayState::~CMsgGetPlayState() = default;

CMsgGetUEDBVersion::CMsgGetUEDBVersion() : CMessage(IMC_GET_UEDBVERSION) {}
CMsgGetUEDBVersion::~CMsgGetUEDBVersion() = default;

CMsgGetLogFullPathName::CMsgGetLogFullPathName() : CMessage(IMC_GET_LOG_FULLPATH_NAME) {}
CMsgGetLogFullPathName::~CMsgGetLogFullPathName() = default;

// The state starts as DB_UNKNOWN (2) because zero means DB_MATCHED; a sender that sets no state
// must not report a match.
CMsgDatabaseStateSync::CMsgDatabaseStateSync() : CMessage(IMC_DATABASE_STATE_SYNC) {}
CMsgDatabaseStateSync::~CMsgDatabaseStateSync() = default;

CMsgTriggerAssert::CMsgTriggerAssert() : CMessage(IMC_TRIGGER_ASSERT_OR_HARDFAULT) {}
CMsgTriggerAssert::CMsgTriggerAssert(int device, int value) : CMessage(IMC_TRIGGER_ASSERT_OR_HARDFAULT), m_device(device), m_value(value) {}
CMsgTriggerAssert::~CMsgTriggerAssert() = default;

CMsgRamDumpFileReady::CMsgRamDumpFileReady() : CMessage(IMC_RAM_DUMP_FILE_READY) {}
// The text is taken by value and moved in, so the message owns it. A posted message is read later
// on the hub's thread, when the caller's string may be gone.
CMsgRamDumpFileReady::CMsgRamDumpFileReady(std::string path) : CMessage(IMC_RAM_DUMP_FILE_READY), m_path(std::move(path)) {}
CMsgRamDumpFileReady::~CMsgRamDumpFileReady() = default;

CMsgStopGetVersion::CMsgStopGetVersion() : CMessage(IMC_STOP_GET_VERSION) {}
CMsgStopGetVersion::~CMsgStopGetVersion() = default;

CMsgAutoSaveLog::CMsgAutoSaveLog() : CMessage(IMC_ENABLE_AUTOSAVE_LOG) {}
CMsgAutoSaveLog::CMsgAutoSaveLog(int enable, int size, std::string folder)
    : CMessage(IMC_ENABLE_AUTOSAVE_LOG), m_enable(enable), m_size(size), m_folder(std::move(folder))
{
}
CMsgAutoSaveLog::~CMsgAutoSaveLog() = default;

CMsgClosingGraph::CMsgClosingGraph() : CMessage(IMC_CLOSING_GRAPH) {}
CMsgClosingGraph::CMsgClosingGraph(std::string graphName) : CMessage(IMC_CLOSING_GRAPH), m_graphName(std::move(graphName)) {}
CMsgClosingGraph::~CMsgClosingGraph() = default;

CMsgRefreshDBVersion::CMsgRefreshDBVersion() : CMessage(IMC_REFRESH_DBVERSION) {}
CMsgRefreshDBVersion::~CMsgRefreshDBVersion() = default;

CMsgSaveLog::CMsgSaveLog() : CMessage(IMC_IPC_SAVE_LOG) {}
CMsgSaveLog::CMsgSaveLog(std::string path) : CMessage(IMC_IPC_SAVE_LOG), m_path(std::move(path)) {}
CMsgSaveLog::~CMsgSaveLog() = default;

CMsgUpdateDatabaseFile::CMsgUpdateDatabaseFile() : CMessage(IMC_IPC_UPDATE_DATABASE) {}
CMsgUpdateDatabaseFile::CMsgUpdateDatabaseFile(std::string path) : CMessage(IMC_IPC_UPDATE_DATABASE), m_path(std::move(path)) {}
CMsgUpdateDatabaseFile::~CMsgUpdateDatabaseFile() = default;

CMsgLogSaveReady::CMsgLogSaveReady() : CMessage(IMC_IPC_LOG_SAVE_READY) {}
CMsgLogSaveReady::~CMsgLogSaveReady() = default;

CMsgRefrshViewerByFilter::CMsgRefrshViewerByFilter() : CMessage(IMC_REFRESH_VIEWER_BY_FILTER) {}
CMsgRefrshViewerByFilter::~CMsgRefrshViewerByFilter() = default;

CMsgOpenLogAndSaveCSV::CMsgOpenLogAndSaveCSV() : CMessage(IMC_IPC_OPENLOG_AND_SAVECSV) {}
CMsgOpenLogAndSaveCSV::~CMsgOpenLogAndSaveCSV() = default;

// Use a new message for each request: once a window has set m_accepted, the other windows ignore
// that object.
CMsgSaveCSVOnly::CMsgSaveCSVOnly() : CMessage(IMC_IPC_SAVE_CSV_ONLY) {}
CMsgSaveCSVOnly::~CMsgSaveCSVOnly() = default;

CMsgEraseFileCaching::CMsgEraseFileCaching() : CMessage(IMC_ERASE_LOG_FILE_CACHE) {}
CMsgEraseFileCaching::~CMsgEraseFileCaching() = default;

CMsgOmnitraceSigIntervelTime::CMsgOmnitraceSigIntervelTime() : CMessage(IMC_OMNITRACE_SIG_INTERVEL_TIME) {}
CMsgOmnitraceSigIntervelTime::~CMsgOmnitraceSigIntervelTime() = default;

CMsgLogControl::CMsgLogControl() : CMessage(IMC_LOG_CONTROL) {}
CMsgLogControl::~CMsgLogControl() = default;

CMsgSetUart::CMsgSetUart() : CMessage(IMC_SET_UART_PARAMETER) {}
CMsgSetUart::~CMsgSetUart() = default;

CMsgSetSavingSizeAndFolder::CMsgSetSavingSizeAndFolder() : CMessage(IMC_SET_SAVING_SIZE_AND_FOLDER) {}
CMsgSetSavingSizeAndFolder::~CMsgSetSavingSizeAndFolder() = default;

// An empty m_result means success, so a failed action must write its text here before sending.
CMsgIpcActionDone::CMsgIpcActionDone() : CMessage(IMC_IPC_ACTION_DONE) {}
CMsgIpcActionDone::~CMsgIpcActionDone() = default;

CMsgTcpServerPort::CMsgTcpServerPort() : CMessage(IMC_TCP_SERVER_PORT) {}
CMsgTcpServerPort::~CMsgTcpServerPort() = default;

CMsgSaveCallflowToTxt::CMsgSaveCallflowToTxt() : CMessage(IMC_SAVE_CALLFLOW_TXT) {}
CMsgSaveCallflowToTxt::~CMsgSaveCallflowToTxt() = default;

CMsgSetDispFontSize::CMsgSetDispFontSize() : CMessage(IMC_SET_DISP_FONT_SIZE) {}
CMsgSetDispFontSize::~CMsgSetDispFontSize() = default;

CMsgSyncMainTitle::CMsgSyncMainTitle() : CMessage(IMC_SYNC_MAIN_TITLE) {}
CMsgSyncMainTitle::CMsgSyncMainTitle(std::string text) : CMessage(IMC_SYNC_MAIN_TITLE), m_text(std::move(text)) {}
CMsgSyncMainTitle::~CMsgSyncMainTitle() = default;

CMsgSyncSaveInfo::CMsgSyncSaveInfo() : CMessage(IMC_SYNC_SAVE_INFO) {}
CMsgSyncSaveInfo::CMsgSyncSaveInfo(std::string target) : CMessage(IMC_SYNC_SAVE_INFO), m_target(std::move(target)) {}
CMsgSyncSaveInfo::~CMsgSyncSaveInfo() = default;

CMsgSavingTxtWithZip::CMsgSavingTxtWithZip() : CMessage(IMC_SAVING_TXT_WITH_ZIP) {}
CMsgSavingTxtWithZip::~CMsgSavingTxtWithZip() = default;

CMsgLoadDbDoneVerUnchanged::CMsgLoadDbDoneVerUnchanged() : CMessage(IMC_LOADDB_DONE_VER_UNCHANGED) {}
CMsgLoadDbDoneVerUnchanged::~CMsgLoadDbDoneVerUnchanged() = default;

CMsgFlushTraceLog::CMsgFlushTraceLog() : CMessage(IMC_FLUSH_TRACE_LOG) {}
CMsgFlushTraceLog::~CMsgFlushTraceLog() = default;

CMsgSavePcap::CMsgSavePcap() : CMessage(IMC_SAVE_PCAP_IN_CALLFLOWDESK) {}
CMsgSavePcap::~CMsgSavePcap() = default;
