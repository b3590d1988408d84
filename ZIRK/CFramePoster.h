/*
 * Gives the session one object through which it reaches the main window without knowing the
 * window's class. The posts go to the QObject passed in, and the one query, IsModuleLoaded(), goes
 * to the module host.
 */
#pragma once
#include "IMainFramePosts.h"

class CModuleHost;
class QObject;

// The session's posts to the main window, as the window's typed messages (IMainFrameMessages).
// Any thread; the window detaches it from the session before it goes.
class CFramePoster final : public IMainFramePosts {
public:
    // Only stores the two; nothing is posted or asked here.
    CFramePoster(QObject* window, const CModuleHost& modules) : m_window(window), m_modules(modules) {}

    void PostSaveWait(int notice) override;
    void PostDeviceIndicator(int device, int status, int protocol) override;
    void PostLoadingDatabase(int change) override;
    void PostDatabaseState(int state) override;
    void PostRamDumpFileReady(CMsgRamDumpFileReady* message) override;
    void PostAutoSaveLog(CMsgAutoSaveLog* message) override;
    void PostNewLogLoaded(CMsgNewLogLoaded* message) override;
    void PostOpenLogAndSaveCsv(CMsgOpenLogAndSaveCSV* message) override;
    void PostSavingSizeAndFolder(CMsgSetSavingSizeAndFolder* message) override;
    void PostDisplayFont(CMsgSetDispFontSize* message) override;
    void PostSaveLog(CMsgSaveLog* message) override;
    void PostDatabaseChanged(int device) override;
    void PostDatabaseFormat(int device, int chipType) override;
    void PostThroughput(unsigned bytes) override;
    void PostDevice2Connected() override;
    void PostMainTitle(CMsgSyncMainTitle* message) override;
    void PostSaveInfo(CMsgSyncSaveInfo* message) override;
    bool IsModuleLoaded(const std::string& name) const override;

private:
    // Not owned and not guarded: it does not turn null when the window is destroyed, so no post
    // may be made after that.
    QObject* m_window;
    // Held by reference, so the host must outlive this object.
    const CModuleHost& m_modules;
};
