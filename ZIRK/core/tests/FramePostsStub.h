#pragma once
// The window's side of the core (IMainFramePosts) that takes every post and does nothing: a
// test overrides the posts it looks at.
#include "IMainFramePosts.h"

class FramePostsStub : public IMainFramePosts {
public:
    void PostSaveWait(int) override {}
    void PostDeviceIndicator(int, int, int) override {}
    void PostLoadingDatabase(int) override {}
    void PostDatabaseState(int) override {}
    void PostRamDumpFileReady(CMsgRamDumpFileReady*) override {}
    void PostAutoSaveLog(CMsgAutoSaveLog*) override {}
    void PostSaveLog(CMsgSaveLog*) override {}
    void PostDatabaseChanged(int) override {}
    void PostNewLogLoaded(CMsgNewLogLoaded*) override {}
    void PostDatabaseFormat(int, int) override {}
    void PostOpenLogAndSaveCsv(CMsgOpenLogAndSaveCSV*) override {}
    void PostSavingSizeAndFolder(CMsgSetSavingSizeAndFolder*) override {}
    void PostDisplayFont(CMsgSetDispFontSize*) override {}
    void PostThroughput(unsigned) override {}
    void PostDevice2Connected() override {}
    void PostMainTitle(CMsgSyncMainTitle*) override {}
    void PostSaveInfo(CMsgSyncSaveInfo*) override {}
    bool IsModuleLoaded(const std::string&) const override { return false; }
};
