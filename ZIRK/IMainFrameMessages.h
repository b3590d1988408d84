#pragma once
#include "MainFrameMessages.h"

#include "core/CMessageRef.h"

#include <string>

class CMessage;
class CMsgAutoSaveLog;
class CMsgNewLogLoaded;
class CMsgOpenLogAndSaveCSV;
class CMsgRamDumpFileReady;
class CMsgSaveLog;
class CMsgSetDispFontSize;
class CMsgSetSavingSizeAndFolder;
class CMsgSyncMainTitle;
class CMsgSyncSaveInfo;
class CWindowMessageMap;
class QObject;

// The main window's own window messages, typed: one static send or post function per message
// for the code that raises it, and one handler per message that the main window implements.
// BindMessages maps each message number onto its handler; it and the senders are the only
// code that packs or unpacks the raw parameters. A message that carries an IMC message is
// posted with PostImcWindowMessage and bound with CWindowMessageMap::OnImc, so that its
// handler gets a CMessageRef it releases by dropping it; one without a handler here yet is
// released unhandled. Handlers run on the window's thread; posts come from any thread.
class IMainFrameMessages {
public:
    virtual ~IMainFrameMessages();

    // WM_USER+201, posted once the command line is read: the second phase of start-up.
    virtual LRESULT OnStartup() = 0;
    // WM_USER+224, sent by the alias dialog: the window title becomes "<base title> - <suffix>",
    // or the base title when the suffix is empty.
    virtual LRESULT OnTitleSuffix(const std::string& suffix) = 0;
    // WM_USER+214: a stored log was loaded; its file name joins the window title.
    virtual LRESULT OnNewLogLoaded(CMessageRef<CMsgNewLogLoaded> message) = 0;
    // The title asked for over IMC: "<text> - <base title>".
    virtual LRESULT OnSyncMainTitle(CMessageRef<CMsgSyncMainTitle> message) = 0;
    // A save starts: the stored signalling payloads go unless a signalling view is open.
    virtual LRESULT OnSyncSaveInfo(CMessageRef<CMsgSyncSaveInfo> message) = 0;
    // WM_USER+203: a device's link state for its status pane; 1 when shown, 0 for no pane.
    virtual LRESULT OnUpdateDeviceIndicator(int device, int status, int protocol) = 0;
    // WM_USER+204: a database load started (+1) or ended (-1).
    virtual LRESULT OnLoadingDatabase(int change) = 0;
    // WM_USER+205: whether the loaded database matches the device (0 yes, 1 no, else unknown).
    virtual LRESULT OnDatabaseState(int state) = 0;
    // WM_USER+211: auto-save was switched on (true) or off, for the status bar.
    virtual LRESULT OnAutoSaveState(bool on) = 0;
    // WM_USER+215: the chip type of a device's loaded database, for the device link.
    virtual LRESULT OnDatabaseFormat(int device, int chipType) = 0;
    // WM_USER+200 from the exporter: 1 shows the save-wait dialog, 2 hides it.
    virtual LRESULT OnNotifyShowSaveWaitDlg(int notice) = 0;
    // WM_USER+209: auto-save switched on or off (IMC 6050).
    virtual LRESULT OnAutoSaveLog(CMessageRef<CMsgAutoSaveLog> message) = 0;
    // WM_USER+212: a remote save; kind 1 with a path, 2 without one (IMC 6053).
    virtual LRESULT OnRPCSaveLog(int kind, CMessageRef<CMsgSaveLog> message) = 0;
    // WM_USER+217: the auto-save size and folder asked for remotely (IMC 6065).
    virtual LRESULT SetSaveSizeAndFolder(CMessageRef<CMsgSetSavingSizeAndFolder> message) = 0;
    // WM_USER+220: one throughput sample of the link, in bytes; -1 offline.
    virtual LRESULT OnThroughput(unsigned bytes) = 0;
    // WM_USER+222: device 2 (the AT port) connected.
    virtual LRESULT OnDevice2Connected() { return 0; }
    // WM_USER+213: a device's database changed (after its filters were rebuilt).
    virtual LRESULT OnDatabaseChanged(int /*device*/) { return 0; }
    // WM_USER+219: a new display font (IMC_SET_DISP_FONT_SIZE).
    virtual LRESULT OnDisplayFont(CMessageRef<CMsgSetDispFontSize> message);
    // WM_USER+206: the device delivered a RAM dump file; the next save takes it along.
    virtual LRESULT OnRamDumpFileReady(CMessageRef<CMsgRamDumpFileReady> message) = 0;
    // WM_USER+208: Save Log File, after the RAM dump check.
    virtual LRESULT OnSaveLogFile() = 0;
    // WM_USER+216: a remote "open log and save CSV" whose path passed the bridge's check.
    virtual LRESULT OnOpenLogAndSaveCsv(CMessageRef<CMsgOpenLogAndSaveCSV> message) = 0;

    static bool PostStartup(QObject* window);
    static bool PostSaveWait(QObject* window, int notice);
    static bool PostSaveLogFile(QObject* window);
    // The suffix only has to live for the call.
    static LRESULT SendTitleSuffix(QObject* window, const std::string& suffix);

    static bool PostDeviceIndicator(QObject* window, int device, int status, int protocol);
    static bool PostLoadingDatabase(QObject* window, int change);
    static bool PostDatabaseState(QObject* window, int state);
    static bool PostDatabaseChanged(QObject* window, int device);
    static bool PostAutoSaveState(QObject* window, bool on);
    static bool PostDatabaseFormat(QObject* window, int device, int chipType);
    static bool PostThroughput(QObject* window, unsigned bytes);
    static bool PostDevice2Connected(QObject* window);
    // Messages that carry an IMC message: the window's handler gets a reference of its own.
    static bool PostImc(QObject* window, unsigned message, CMessage* imc);
    static bool PostSaveLog(QObject* window, CMessage* saveLog, bool emptyPath);

    // The status and protocol packed into one parameter, and back.
    static LPARAM PackStatus(int status, int protocol);
    static void UnpackStatus(LPARAM packed, int& status, int& protocol);

    static void BindMessages(CWindowMessageMap& map, IMainFrameMessages& handler);
};
