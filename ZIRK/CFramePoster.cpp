/*
 * Turns each call of the posting interface into the matching IMainFrameMessages post to one
 * window. Plain numbers have posts of their own, while most message objects go through PostImc
 * under a WM_MAINFRM_ identifier. No state is kept between calls, so the order of posts is the
 * callers' own.
 */
#include "CFramePoster.h"

#include "CModuleHost.h"
#include "IMainFrameMessages.h"

#include "core/ImcMessages.h"

void CFramePoster::PostSaveWait(int notice)
{
    IMainFrameMessages::PostSaveWait(m_window, notice);
}

void CFramePoster::PostDeviceIndicator(int device, int status, int protocol)
{
    IMainFrameMessages::PostDeviceIndicator(m_window, device, status, protocol);
}

void CFramePoster::PostLoadingDatabase(int change)
{
    IMainFrameMessages::PostLoadingDatabase(m_window, change);
}

void CFramePoster::PostDatabaseState(int state)
{
    IMainFrameMessages::PostDatabaseState(m_window, state);
}

// Identifier and message type must stay paired, here and in the other PostImc calls: the compiler
// does not tie the one to the other, so a wrong identifier would still build.
void CFramePoster::PostRamDumpFileReady(CMsgRamDumpFileReady* message)
{
    IMainFrameMessages::PostImc(m_window, WM_MAINFRM_RAMDUMP_READY, message);
}

void CFramePoster::PostAutoSaveLog(CMsgAutoSaveLog* message)
{
    IMainFrameMessages::PostImc(m_window, WM_MAINFRM_AUTOSAVE_LOG, message);
}

void CFramePoster::PostNewLogLoaded(CMsgNewLogLoaded* message)
{
    IMainFrameMessages::PostImc(m_window, WM_MAINFRM_NEWLOG_LOADED, message);
}

void CFramePoster::PostOpenLogAndSaveCsv(CMsgOpenLogAndSaveCSV* message)
{
    IMainFrameMessages::PostImc(m_window, WM_MAINFRM_OPENLOG_SAVECSV, message);
}

void CFramePoster::PostSavingSizeAndFolder(CMsgSetSavingSizeAndFolder* message)
{
    IMainFrameMessages::PostImc(m_window, WM_MAINFRM_SAVING_SIZE, message);
}

void CFramePoster::PostDisplayFont(CMsgSetDispFontSize* message)
{
    IMainFrameMessages::PostImc(m_window, WM_MAINFRM_DISPLAY_FONT, message);
}

// Unlike the other message posts, this one reads the object, so message must not be null. The flag
// is worked out before the post is made: an empty m_path gives true, a path such as "a.bin" gives
// false.
void CFramePoster::PostSaveLog(CMsgSaveLog* message)
{
    IMainFrameMessages::PostSaveLog(m_window, message, message->m_path.empty());
}

void CFramePoster::PostDatabaseChanged(int device)
{
    IMainFrameMessages::PostDatabaseChanged(m_window, device);
}

void CFramePoster::PostDatabaseFormat(int device, int chipType)
{
    IMainFrameMessages::PostDatabaseFormat(m_window, device, chipType);
}

void CFramePoster::PostThroughput(unsigned bytes)
{
    IMainFrameMessages::PostThroughput(m_window, bytes);
}

void CFramePoster::PostDevice2Connected()
{
    IMainFrameMessages::PostDevice2Connected(m_window);
}

void CFramePoster::PostMainTitle(CMsgSyncMainTitle* message)
{
    IMainFrameMessages::PostImc(m_window, WM_MAINFRM_SYNC_TITLE, message);
}

void CFramePoster::PostSaveInfo(CMsgSyncSaveInfo* message)
{
    IMainFrameMessages::PostImc(m_window, WM_MAINFRM_SYNC_SAVE_INFO, message);
}

// Not a post: the module host is asked directly on the calling thread and the answer returned at
// once.
bool CFramePoster::IsModuleLoaded(const std::string& name) const
{
    return m_modules.IsModuleLoaded(name);
}
