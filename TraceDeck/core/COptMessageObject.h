#pragma once

class CMsgDatabaseChanged;
class CMsgLoadingNewLog;
class CMsgNewLogLoaded;
class CMsgShowMessage;
class CMsgStart;
class CMsgPause;
class CMsgStop;
class CMsgClear;
class CMsgRefrshViewerByFilter;
class CMsgSaveCSVOnly;
class CMsgOmnitraceSigIntervelTime;
class CMsgSetDispFontSize;
class CMsgSyncSaveInfo;
class CMsgSavingTxtWithZip;

// An observer of the log viewer's IMC fan-out (CIMCMessageWrapper): one operation per
// message kind, each empty here. The fan-out calls them on the thread that delivers the IMC
// message (the sender's for a sent one, "IPC-Message-Loop" for a posted one); an observer
// never touches a window from there but posts to its event sink. The message belongs to the
// caller: an observer that keeps it takes a reference of its own.
class COptMessageObject {
public:
    virtual ~COptMessageObject() = default;

    virtual void OnMessageLoadingNewLog(CMsgLoadingNewLog*) {}
    virtual void OnMessageNewLogLoaded(CMsgNewLogLoaded*) {}
    virtual void OnMessageDatabaseChanged(CMsgDatabaseChanged*) {}
    virtual void OnMessageShowMessage(CMsgShowMessage*) {}
    virtual void OnMessageStart(CMsgStart*) {}
    virtual void OnMessagePause(CMsgPause*) {}
    virtual void OnMessageStop(CMsgStop*) {}
    virtual void OnMessageClear(CMsgClear*) {}
    virtual void OnMessageRefreshViewerByFilter(CMsgRefrshViewerByFilter*) {}
    virtual void OnMessageSaveCSVOnly(CMsgSaveCSVOnly*) {}
    virtual void OnMessageOmnitraceSigIntervelTime(CMsgOmnitraceSigIntervelTime*) {}
    virtual void OnMessageSetDispFontSize(CMsgSetDispFontSize*) {}
    virtual void OnMessageSyncSaveInfo(CMsgSyncSaveInfo*) {}
    virtual void OnMessageSavingTxtWithZip(CMsgSavingTxtWithZip*) {}
};
