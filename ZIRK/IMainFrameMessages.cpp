/*
 * Turns typed calls into window messages with two raw parameters and turns those back into typed
 * handler calls. Each post or send function and its entry in BindMessages have to agree on which
 * parameter holds which value, so the two are changed together. Plain numbers are cast into the
 * parameters, a status and a protocol share one LPARAM, and IMC messages travel by reference
 * through the Imc variants. A posted message may be handled after its sender returned, so only the
 * sent title suffix passes a pointer to the caller's own data.
 */
#include "IMainFrameMessages.h"

#include "core/ImcMessages.h"
#include "ui/CWindowMessageEvent.h"
#include "ui/CWindowMessageMap.h"
#include "ui/CWindowMessageRanges.h"

// Offsets 200 and 231 are the lowest and highest of the WM_MAINFRM_ numbers, so checking the two
// ends covers those between. A new message numbered beyond either end has to take its place here.
static_assert(CWindowMessageRanges::kMainProgram.Holds(WM_MAINFRM_SAVE_WAIT - WM_USER) &&
              CWindowMessageRanges::kMainProgram.Holds(WM_MAINFRM_SYNC_SAVE_INFO - WM_USER));

IMainFrameMessages::~IMainFrameMessages() = default;

// The unnamed parameter drops its reference on return, so a window that has no use for the font
// need not override this.
LRESULT IMainFrameMessages::OnDisplayFont(CMessageRef<CMsgSetDispFontSize>)
{
    return 0;
}

bool IMainFrameMessages::PostStartup(QObject* window)
{
    // A post rather than a send, so OnStartup runs from the message loop and not inside this call.
    return PostWindowMessage(window, WM_MAINFRM_STARTUP);
}

bool IMainFrameMessages::PostSaveWait(QObject* window, int notice)
{
    return PostWindowMessage(window, WM_MAINFRM_SAVE_WAIT, static_cast<WPARAM>(notice));
}

bool IMainFrameMessages::PostSaveLogFile(QObject* window)
{
    return PostWindowMessage(window, WM_MAINFRM_SAVE_LOG_FILE);
}

LRESULT IMainFrameMessages::SendTitleSuffix(QObject* window, const std::string& suffix)
{
    // The string's address itself travels in lParam. That works because a send returns only after
    // the handler ran; a post would leave the handler with a dangling pointer.
    return SendWindowMessage(window, WM_MAINFRM_TITLE_SUFFIX, 0, reinterpret_cast<LPARAM>(&suffix));
}

LPARAM IMainFrameMessages::PackStatus(int status, int protocol)
{
    // Each int passes through uint32_t first so that a negative value is not sign-extended over
    // the other half. Status 2 with protocol -1 gives 0x00000002FFFFFFFF; without the inner cast
    // the -1 would set the upper 32 bits too and wipe out the status. LPARAM has to be 64 bits
    // wide.
    const uint64_t packed = (static_cast<uint64_t>(static_cast<uint32_t>(status)) << 32) | static_cast<uint32_t>(protocol);
    return static_cast<LPARAM>(packed);
}

void IMainFrameMessages::UnpackStatus(LPARAM packed, int& status, int& protocol)
{
    // The shift works on an unsigned value, so no sign bits move in from above. 0x00000002FFFFFFFF
    // gives back status 2 and protocol -1.
    const auto bits = static_cast<uint64_t>(packed);
    status = static_cast<int>(static_cast<uint32_t>(bits >> 32));
    protocol = static_cast<int>(static_cast<uint32_t>(bits));
}

bool IMainFrameMessages::PostDeviceIndicator(QObject* window, int device, int status, int protocol)
{
    return PostWindowMessage(window, WM_MAINFRM_DEVICE_INDICATOR, static_cast<WPARAM>(device),
                             PackStatus(status, protocol));
}

bool IMainFrameMessages::PostLoadingDatabase(QObject* window, int change)
{
    // The change goes in the signed lParam, so -1 arrives as -1; BindMessages reads it from there
    // and ignores wParam.
    return PostWindowMessage(window, WM_MAINFRM_LOADING_DATABASE, 0, change);
}

bool IMainFrameMessages::PostDatabaseState(QObject* window, int state)
{
    return PostWindowMessage(window, WM_MAINFRM_DATABASE_STATE, static_cast<WPARAM>(state));
}

bool IMainFrameMessages::PostDatabaseChanged(QObject* window, int device)
{
    return PostWindowMessage(window, WM_MAINFRM_DATABASE_CHANGED, static_cast<WPARAM>(device));
}

bool IMainFrameMessages::PostAutoSaveState(QObject* window, bool on)
{
    return PostWindowMessage(window, WM_MAINFRM_AUTOSAVE_STATE, on ? 1 : 0);
}

bool IMainFrameMessages::PostDatabaseFormat(QObject* window, int device, int chipType)
{
    return PostWindowMessage(window, WM_MAINFRM_DATABASE_FORMAT, static_cast<WPARAM>(device), chipType);
}

bool IMainFrameMessages::PostThroughput(QObject* window, unsigned bytes)
{
    // The offline mark -1 is 4294967295 as unsigned; it widens into wParam without a change and
    // the cast in BindMessages restores it.
    return PostWindowMessage(window, WM_MAINFRM_THROUGHPUT, bytes);
}

bool IMainFrameMessages::PostDevice2Connected(QObject* window)
{
    return PostWindowMessage(window, WM_MAINFRM_DEVICE2_CONNECTED);
}

bool IMainFrameMessages::PostImc(QObject* window, unsigned message, CMessage* imc)
{
    // The caller has to pair the number with the type that BindMessages binds to it, such as
    // WM_MAINFRM_SYNC_TITLE with CMsgSyncMainTitle. As wParam is 0 here, a save log goes through
    // PostSaveLog, which adds the kind.
    return PostImcWindowMessage(window, message, 0, imc);
}

bool IMainFrameMessages::PostSaveLog(QObject* window, CMessage* saveLog, bool emptyPath)
{
    return PostImcWindowMessage(window, WM_MAINFRM_SAVE_LOG, emptyPath ? 2 : 1, saveLog);
}

// The lambdas hold the handler by reference, so it has to live as long as the map may still call
// them.
void IMainFrameMessages::BindMessages(CWindowMessageMap& map, IMainFrameMessages& handler)
{
    map.On(WM_MAINFRM_STARTUP, [&handler](WPARAM, LPARAM) { return handler.OnStartup(); });
    map.On(WM_MAINFRM_TITLE_SUFFIX, [&handler](WPARAM, LPARAM l) {
        // A null pointer counts as an empty suffix, which puts the base title back.
        const auto* suffix = reinterpret_cast<const std::string*>(l);
        return handler.OnTitleSuffix(suffix ? *suffix : std::string());
    });
    map.On(WM_MAINFRM_DEVICE_INDICATOR, [&handler](WPARAM w, LPARAM l) {
        int status = 0;
        int protocol = 0;
        UnpackStatus(l, status, protocol);
        return handler.OnUpdateDeviceIndicator(static_cast<int>(w), status, protocol);
    });
    map.On(WM_MAINFRM_LOADING_DATABASE,
           [&handler](WPARAM, LPARAM l) { return handler.OnLoadingDatabase(static_cast<int>(l)); });
    map.On(WM_MAINFRM_DATABASE_STATE,
           [&handler](WPARAM w, LPARAM) { return handler.OnDatabaseState(static_cast<int>(w)); });
    // Exactly 1 means on, the value PostAutoSaveState sends; any other value reads as off.
    map.On(WM_MAINFRM_AUTOSAVE_STATE, [&handler](WPARAM w, LPARAM) { return handler.OnAutoSaveState(w == 1); });
    map.On(WM_MAINFRM_DATABASE_FORMAT, [&handler](WPARAM w, LPARAM l) {
        return handler.OnDatabaseFormat(static_cast<int>(w), static_cast<int>(l));
    });
    map.On(WM_MAINFRM_THROUGHPUT, [&handler](WPARAM w, LPARAM) {
        return handler.OnThroughput(static_cast<unsigned>(w));
    });
    map.On(WM_MAINFRM_DATABASE_CHANGED,
           [&handler](WPARAM w, LPARAM) { return handler.OnDatabaseChanged(static_cast<int>(w)); });
    // The reference is moved on, so the lambda keeps none and the handler alone decides when the
    // message is released. The other IMC entries do the same.
    map.OnImc<CMsgSetDispFontSize>(WM_MAINFRM_DISPLAY_FONT, [&handler](WPARAM, CMessageRef<CMsgSetDispFontSize> m) {
        return handler.OnDisplayFont(std::move(m));
    });
    map.On(WM_MAINFRM_DEVICE2_CONNECTED, [&handler](WPARAM, LPARAM) { return handler.OnDevice2Connected(); });
    map.On(WM_MAINFRM_SAVE_WAIT,
           [&handler](WPARAM w, LPARAM) { return handler.OnNotifyShowSaveWaitDlg(static_cast<int>(w)); });
    map.OnImc<CMsgAutoSaveLog>(WM_MAINFRM_AUTOSAVE_LOG, [&handler](WPARAM, CMessageRef<CMsgAutoSaveLog> m) {
        return handler.OnAutoSaveLog(std::move(m));
    });
    // The one IMC entry that also reads wParam: it carries the kind chosen in PostSaveLog.
    map.OnImc<CMsgSaveLog>(WM_MAINFRM_SAVE_LOG, [&handler](WPARAM w, CMessageRef<CMsgSaveLog> m) {
        return handler.OnRPCSaveLog(static_cast<int>(w), std::move(m));
    });
    map.OnImc<CMsgSetSavingSizeAndFolder>(WM_MAINFRM_SAVING_SIZE,
                                          [&handler](WPARAM, CMessageRef<CMsgSetSavingSizeAndFolder> m) {
                                              return handler.SetSaveSizeAndFolder(std::move(m));
                                          });
    map.OnImc<CMsgNewLogLoaded>(WM_MAINFRM_NEWLOG_LOADED, [&handler](WPARAM, CMessageRef<CMsgNewLogLoaded> m) {
        return handler.OnNewLogLoaded(std::move(m));
    });
    map.OnImc<CMsgSyncMainTitle>(WM_MAINFRM_SYNC_TITLE, [&handler](WPARAM, CMessageRef<CMsgSyncMainTitle> m) {
        return handler.OnSyncMainTitle(std::move(m));
    });
    map.OnImc<CMsgSyncSaveInfo>(WM_MAINFRM_SYNC_SAVE_INFO, [&handler](WPARAM, CMessageRef<CMsgSyncSaveInfo> m) {
        return handler.OnSyncSaveInfo(std::move(m));
    });
    map.OnImc<CMsgRamDumpFileReady>(WM_MAINFRM_RAMDUMP_READY, [&handler](WPARAM, CMessageRef<CMsgRamDumpFileReady> m) {
        return handler.OnRamDumpFileReady(std::move(m));
    });
    map.On(WM_MAINFRM_SAVE_LOG_FILE, [&handler](WPARAM, LPARAM) { return handler.OnSaveLogFile(); });
    map.OnImc<CMsgOpenLogAndSaveCSV>(WM_MAINFRM_OPENLOG_SAVECSV,
                                     [&handler](WPARAM, CMessageRef<CMsgOpenLogAndSaveCSV> m) {
                                         return handler.OnOpenLogAndSaveCsv(std::move(m));
                                     });
}
