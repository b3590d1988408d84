/*
 * Pins three things about the IMC messages: the id each listed class carries, the name that
 * ImcMessageName gives for an id, and the field values of a fresh message. The first test goes
 * from a constructed object through GetMsgId to the name table, so a wrong id in a class and a
 * wrong row in the table both show up as a name mismatch. The second fixes the numeric limits of
 * the id block, and the third reads fields straight after construction, before any handler could
 * fill them.
 */
#include "core/ImcMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Every class with the name of the id it must carry: ids and the name table agree.
TEST(ImcMessagesTest, EveryClassCarriesTheIdOfItsName)
{
    // Holds factories rather than objects, so a message exists only while its row is checked.
    // Classes with a second constructor are listed once for each, because both have to set the id.
    // The names must match the table letter for letter, odd spellings included, as in
    // IMC_GET_ISDATABSELOADED. A new message class needs a row here to be covered.
    const std::vector<std::pair<std::function<CMessage*()>, std::string>> cases = {
        {[] { return new CMsgDeviceChanged; }, "IMC_DEVICE_CHANGED"},
        {[] { return new CMsgLoadingNewLog; }, "IMC_LOADING_NEWLOG"},
        {[] { return new CMsgNewLogLoaded; }, "IMC_NEWLOG_LOADED"},
        {[] { return new CMsgDatabaseChanged; }, "IMC_DATABASE_CHANGED"},
        {[] { return new CMsgGetLoadedLogInf; }, "IMC_GET_LOADEDLOGINF"},
        {[] { return new CMsgGetCommInf; }, "IMC_GET_COMMINF"},
        {[] { return new CMsgGetLogFilesName; }, "IMC_GET_LOGFILENAMES"},
        {[] { return new CMsgShowMessage; }, "IMC_SHOW_MESSAGE"},
        {[] { return new CMsgUEVersion; }, "IMC_UEVERSION"},
        {[] { return new CMsgGetLoggingPath; }, "IMC_GET_LOGGINGPATH"},
        {[] { return new CMsgCloseOnlineLog; }, "IMC_CLOSE_ONLINELOG"},
        {[] { return new CMsgIsDatabaseLoaded; }, "IMC_GET_ISDATABSELOADED"},
        {[] { return new CMsgStart; }, "IMC_START"},
        {[] { return new CMsgPause; }, "IMC_PAUSE"},
        {[] { return new CMsgStop; }, "IMC_STOP"},
        {[] { return new CMsgClear; }, "IMC_CLEAR"},
        {[] { return new CMsgGetPlayState; }, "IMC_GET_PLAYSTATE"},
        {[] { return new CMsgGetUEDBVersion; }, "IMC_GET_UEDBVERSION"},
        {[] { return new CMsgGetLogFullPathName; }, "IMC_GET_LOG_FULLPATH_NAME"},
        {[] { return new CMsgDatabaseStateSync; }, "IMC_DATABASE_STATE_SYNC"},
        {[] { return new CMsgTriggerAssert; }, "IMC_TRIGGER_ASSERT_OR_HARDFAULT"},
        {[] { return new CMsgTriggerAssert(1, 0); }, "IMC_TRIGGER_ASSERT_OR_HARDFAULT"},
        {[] { return new CMsgRamDumpFileReady; }, "IMC_RAM_DUMP_FILE_READY"},
        {[] { return new CMsgRamDumpFileReady("x"); }, "IMC_RAM_DUMP_FILE_READY"},
        {[] { return new CMsgStopGetVersion; }, "IMC_STOP_GET_VERSION"},
        {[] { return new CMsgAutoSaveLog; }, "IMC_ENABLE_AUTOSAVE_LOG"},
        {[] { return new CMsgAutoSaveLog(1, 2, "x"); }, "IMC_ENABLE_AUTOSAVE_LOG"},
        {[] { return new CMsgClosingGraph; }, "IMC_CLOSING_GRAPH"},
        {[] { return new CMsgClosingGraph("x"); }, "IMC_CLOSING_GRAPH"},
        {[] { return new CMsgRefreshDBVersion; }, "IMC_REFRESH_DBVERSION"},
        {[] { return new CMsgSaveLog; }, "IMC_IPC_SAVE_LOG"},
        {[] { return new CMsgSaveLog("x"); }, "IMC_IPC_SAVE_LOG"},
        {[] { return new CMsgUpdateDatabaseFile; }, "IMC_IPC_UPDATE_DATABASE"},
        {[] { return new CMsgUpdateDatabaseFile("x"); }, "IMC_IPC_UPDATE_DATABASE"},
        {[] { return new CMsgLogSaveReady; }, "IMC_IPC_LOG_SAVE_READY"},
        {[] { return new CMsgRefrshViewerByFilter; }, "IMC_REFRESH_VIEWER_BY_FILTER"},
        {[] { return new CMsgOpenLogAndSaveCSV; }, "IMC_IPC_OPENLOG_AND_SAVECSV"},
        {[] { return new CMsgSaveCSVOnly; }, "IMC_IPC_SAVE_CSV_ONLY"},
        {[] { return new CMsgEraseFileCaching; }, "IMC_ERASE_LOG_FILE_CACHE"},
        {[] { return new CMsgOmnitraceSigIntervelTime; }, "IMC_OMNITRACE_SIG_INTERVEL_TIME"},
        {[] { return new CMsgLogControl; }, "IMC_LOG_CONTROL"},
        {[] { return new CMsgSetUart; }, "IMC_SET_UART_PARAMETER"},
        {[] { return new CMsgSetSavingSizeAndFolder; }, "IMC_SET_SAVING_SIZE_AND_FOLDER"},
        {[] { return new CMsgIpcActionDone; }, "IMC_IPC_ACTION_DONE"},
        {[] { return new CMsgTcpServerPort; }, "IMC_TCP_SERVER_PORT"},
        {[] { return new CMsgSaveCallflowToTxt; }, "IMC_SAVE_CALLFLOW_TXT"},
        {[] { return new CMsgSetDispFontSize; }, "IMC_SET_DISP_FONT_SIZE"},
        {[] { return new CMsgSyncSaveInfo; }, "IMC_SYNC_SAVE_INFO"},
        {[] { return new CMsgSyncSaveInfo("x"); }, "IMC_SYNC_SAVE_INFO"},
        {[] { return new CMsgSavingTxtWithZip; }, "IMC_SAVING_TXT_WITH_ZIP"},
        {[] { return new CMsgLoadDbDoneVerUnchanged; }, "IMC_LOADDB_DONE_VER_UNCHANGED"},
        {[] { return new CMsgFlushTraceLog; }, "IMC_FLUSH_TRACE_LOG"},
        {[] { return new CMsgSavePcap; }, "IMC_SAVE_PCAP_IN_CALLFLOWDESK"},
    };
    for (const auto& [make, name] : cases) {
        // The message is given up through DecRef instead of delete, and its id must be read before
        // that. The check is an EXPECT, so a mismatch does not leave the loop and DecRef still
        // runs. EXPECT_STREQ also copes with a null name and reports it as a mismatch.
        CMessage* message = make();
        const char* actual = ImcMessageName(message->GetMsgId());
        EXPECT_STREQ(actual, name.c_str()) << "id " << message->GetMsgId();
        message->DecRef();
    }
}

TEST(ImcMessagesTest, TheBlockEndsAt6074AndTheEndMarkerIsNoName)
{
    // Fixed numbers catch an id inserted or removed in the middle of the block, which would shift
    // the ones after it. The end marker is one past the last real id, so adding a message at the
    // end means changing both values here.
    EXPECT_EQ(IMC_SAVE_PCAP_IN_CALLFLOWDESK, 6074u);
    EXPECT_EQ(IMC_MESSAGEID_END, 6075u);
    // The lowest id has a name, while its neighbour 6023, the end marker 6075 and 0 give a null
    // pointer. Callers must therefore check the result before using it as a string.
    EXPECT_STREQ(ImcMessageName(6024), "IMC_DEVICE_CHANGED");
    EXPECT_EQ(ImcMessageName(6075), nullptr);
    EXPECT_EQ(ImcMessageName(6023), nullptr);
    EXPECT_EQ(ImcMessageName(0), nullptr);
}

// The defaults are what an unanswered request reports.
TEST(ImcMessagesTest, RequestsStartWithTheirNoAnswerDefaults)
{
    // These messages live on the stack and end with the test, so no DecRef is called on them.
    CMsgGetCommInf comm;
    EXPECT_EQ(comm.m_result, -1);
    CMsgGetLogFilesName names;
    EXPECT_EQ(names.m_result, -1);
    EXPECT_TRUE(names.m_names.empty());
    // Besides the result of -1 there is a separate answered flag, and both must start out negative
    // so that a sender can tell silence from a reply.
    CMsgGetLoadedLogInf loaded;
    EXPECT_EQ(loaded.m_result, -1);
    EXPECT_FALSE(loaded.m_answered);
    EXPECT_TRUE(loaded.m_devices.empty());
    CMsgCloseOnlineLog close;
    EXPECT_EQ(close.m_result, -1);
    CMsgGetPlayState play;
    // The play state has its own unknown value, so a request that nobody handled is not mistaken
    // for a real state.
    EXPECT_EQ(play.m_playState, CAPTURE_UNKNOWN);
    CMsgStart start;
    EXPECT_FALSE(start.m_fromMainWindow);
    EXPECT_TRUE(start.m_sender.empty());
    CMsgClear clear;
    EXPECT_FALSE(clear.m_fromMainWindow);
    CMsgSetDispFontSize font;
    EXPECT_EQ(font.m_fontFace, "Microsoft YaHei UI");
    CMsgOmnitraceSigIntervelTime interval;
    EXPECT_EQ(interval.m_intervalMs, 100);
    // Three different values show that each argument lands in its own field; the two numbers would
    // otherwise be easy to swap unnoticed.
    CMsgAutoSaveLog autoSave(1, 200, "/data/logs");
    EXPECT_EQ(autoSave.m_enable, 1);
    EXPECT_EQ(autoSave.m_size, 200);
    EXPECT_EQ(autoSave.m_folder, "/data/logs");
    // 1 and 7 differ for the same reason: with the arguments crossed, the device would read 7.
    CMsgTriggerAssert assertion(1, 7);
    EXPECT_EQ(assertion.m_device, 1);
    EXPECT_EQ(assertion.m_value, 7);
}

} // namespace
