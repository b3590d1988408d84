#pragma once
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

// What the main program's core hands to the main window: the window's messages that touch
// widgets, posted (queued for the window's thread, never waited for), and the one question
// the core asks of the window's module host. The window implements it; the core reaches it
// through CFramePostsLink, which the window attaches and detaches.
//
// Any thread. A post that carries an IMC message adds the reference the window's handler
// releases; the caller keeps its own.
class IMainFramePosts {
public:
    virtual ~IMainFramePosts() = default;

    virtual void PostSaveWait(int notice) = 0;                                   // WM_USER+200, 1 show, 2 hide
    virtual void PostDeviceIndicator(int device, int status, int protocol) = 0; // WM_USER+203
    virtual void PostLoadingDatabase(int change) = 0;                           // WM_USER+204, +1 or -1
    virtual void PostDatabaseState(int state) = 0;                              // WM_USER+205
    virtual void PostRamDumpFileReady(CMsgRamDumpFileReady* message) = 0;       // WM_USER+206
    virtual void PostAutoSaveLog(CMsgAutoSaveLog* message) = 0;                 // WM_USER+209
    virtual void PostSaveLog(CMsgSaveLog* message) = 0;                         // WM_USER+212
    virtual void PostDatabaseChanged(int device) = 0;                           // WM_USER+213
    virtual void PostNewLogLoaded(CMsgNewLogLoaded* message) = 0;               // WM_USER+214
    virtual void PostDatabaseFormat(int device, int chipType) = 0;              // WM_USER+215
    virtual void PostOpenLogAndSaveCsv(CMsgOpenLogAndSaveCSV* message) = 0;     // WM_USER+216
    virtual void PostSavingSizeAndFolder(CMsgSetSavingSizeAndFolder* message) = 0; // WM_USER+217
    virtual void PostDisplayFont(CMsgSetDispFontSize* message) = 0;             // WM_USER+219
    virtual void PostThroughput(unsigned bytes) = 0;                            // WM_USER+220
    virtual void PostDevice2Connected() = 0;                                    // WM_USER+222
    virtual void PostMainTitle(CMsgSyncMainTitle* message) = 0;                 // IMC 6058
    virtual void PostSaveInfo(CMsgSyncSaveInfo* message) = 0;                   // IMC 6070
    // True while the named module's library is loaded (name without case).
    virtual bool IsModuleLoaded(const std::string& name) const = 0;
};
