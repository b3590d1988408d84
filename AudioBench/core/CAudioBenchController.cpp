/*
 * Builds the audio module's image, player, editor, path and capture controllers and stands between
 * them and the frame. Settings flow from the store through LoadConfigFile into the controllers,
 * and back from a frame snapshot through SaveCfgFile, both under one mutex. Commands are forwarded
 * by number to the capture or the editor, which also decide whether most of them are enabled. The
 * remaining methods turn list, tree and dialog state into row numbers, ids and texts. The path
 * controller works on the editor and the editor on the image, so construction and destruction
 * follow that order.
 */
#include "CAudioBenchController.h"

#include "CAudioMessageIds.h"
#include "CPCMTarget.h"
#include "IAudioAtLink.h"
#include "IAudioEditMessages.h"
#include "core/CImcBulidIn.h"
#include "core/CListColumnRules.h"
#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "core/INotifier.h"

#include <algorithm>
#include <exception>

namespace {
// Each column has its own key: this prefix followed by the header text. Loading and saving must
// build it alike.
const std::string kColumnWidth = "AudioBench\\columnwidth\\";

// Slot 2's channel when the module was given none: never up.
class NoAtLink : public IAudioAtLink {
public:
    bool IsAlive() override { return false; }
    int SendATAndWait(const std::string&, std::vector<std::string>&, int, LineEnd) override { return 8; }
};

// A function-local static, so the reference handed to the editor stays valid for as long as any
// controller exists.
NoAtLink& NoLink()
{
    static NoAtLink link;
    return link;
}

bool ReadOnline(const AudioBenchServices& services)
{
    // No settings store, or a read that throws, counts as offline, so a bad setting does not stop
    // the controller from being built.
    try {
        return services.config && services.config->GetBool("Common\\IsOnline", false);
    } catch (const std::exception& e) {
        ZLOG_INFO("reading config file error (%s)", e.what());
        return false;
    }
}
} // namespace

CAudioBenchController::CAudioBenchController(const AudioBenchServices& services, const FrameParts& parts)
    : m_services(services), m_image(std::make_unique<tlv::CTlvFile>(services.notifier))
{
    const bool online = ReadOnline(services);
    // The player takes the offline flag as a constructor argument, before LoadConfigFile can run,
    // hence the separate read above. Without a shared sample format it falls back to the
    // controller's own m_ownTarget.
    m_player = std::make_unique<CPlayTrackController>(parts.output,
                                                      services.pcmTarget ? *services.pcmTarget : m_ownTarget,
                                                      services.notifier, nullptr, !online, &services.requests);
    m_edit = std::make_unique<CAudioEditController>(services, *m_image, parts.document, parts.frame,
                                                    services.atLink ? *services.atLink : NoLink(), services.sinks);
    m_path = std::make_unique<CAudioPathController>(*m_edit, services.notifier, services.sinks);
    m_capture = std::make_unique<CAudioCaptureController>(services, parts.events, parts.frame);
    m_edit->SetTipTable(FieldTips());
}

CAudioBenchController::~CAudioBenchController()
{
    // The capture goes first: its threads post to the frame and read the rows.
    m_capture.reset();
    // The path controller was made with a reference to the editor, so it has to go before it. The
    // image is not reset here and outlives both.
    m_path.reset();
    m_edit.reset();
    m_player.reset();
}

// ---- settings ----

const CAudioBenchController::Settings& CAudioBenchController::LoadConfigFile(const std::vector<std::string>& headers)
{
    std::lock_guard lock(m_configMutex);
    Settings& s = m_settings;
    if (CXMLAdapter* config = m_services.config) {
        // When a read throws, the values read so far stay, and the later ones keep what m_settings
        // held before.
        try {
            // One stored flag sets both fields: online means device mode, offline means file mode.
            s.offline = !config->GetBool("Common\\IsOnline", false);
            s.deviceMode = !s.offline;
            s.currentDevice = config->GetInt("AudioBench\\CurrentDeviceID", 0);
            for (size_t i = 0; i < headers.size() && i < s.percents.size(); ++i) {
                // The header is cut to 255 bytes, as in SaveCfgFile. A percentage the rules reject
                // leaves the column's current one in place, and headers beyond the size of
                // percents are ignored.
                const int value = config->GetInt(kColumnWidth + headers[i].substr(0, 255), 0);
                if (CListColumnRules::IsAcceptedPercent(value))
                    s.percents[i] = value;
            }
            s.fontSize = CListColumnRules::FontSize(config->GetInt("Common\\UIFontSize", CListColumnRules::kDefaultFontSize));
            s.fontName = CListColumnRules::FaceName(config->GetText("Common\\UIFontName", s.fontName));
            s.hexDisplay = config->GetBool("Common\\HexadecimalDisplay", false);
            s.audioPathHeight = config->GetInt("AudioBench\\Pane\\H", 200);
            s.audioPathAutoHide = config->GetBool("AudioBench\\Pane\\AutoHide", false);
            s.structWidth = config->GetInt("AudioBench\\Pane1\\W", 200);
            s.structVisible = config->GetBool("AudioBench\\Pane1\\Visible", false);
            s.structAutoHide = config->GetBool("AudioBench\\Pane1\\AutoHide", false);
            s.playBackHeight = config->GetInt("AudioBench\\Pane2\\H", 400);
        } catch (const std::exception& e) {
            ZLOG_INFO("reading config file error (%s)", e.what());
        }
    }
    ZLOG_INFO("Create connection...");
    // Done after the try block, so the capture and the editor get their state even with no store
    // or after a failed read.
    m_capture->SetOffline(s.offline);
    m_edit->SetOnline(!s.offline);
    // The mode handlers run only when the editor's mode differs from the wanted one, so loading
    // the same settings twice does not switch it again.
    if (m_edit->IsDeviceMode() != s.deviceMode)
        s.deviceMode ? m_edit->OnEditUeFileMode() : m_edit->OnEditNvmFileMode();
    return s;
}

void CAudioBenchController::SaveCfgFile(const Snapshot& snapshot)
{
    std::lock_guard lock(m_configMutex);
    CXMLAdapter* config = m_services.config;
    if (!config)
        return;
    try {
        config->SetInt("AudioBench\\CurrentDeviceID", snapshot.currentDevice);
        // Widths come in as measured and are stored as percentages of the list's width, the form
        // LoadConfigFile reads.
        for (const auto& [header, width] : snapshot.columns)
            config->SetInt(kColumnWidth + header.substr(0, 255),
                           CListColumnRules::SavedPercent(width, snapshot.listWidth));
        config->SetBool("Common\\HexadecimalDisplay", snapshot.hexDisplay);
        // A height of 100 or less is not written, so the stored one survives a collapsed pane: 100
        // is skipped, 101 is saved. The structure pane's width follows the same rule.
        if (snapshot.audioPathHeight > 100)
            config->SetInt("AudioBench\\Pane\\H", snapshot.audioPathHeight);
        config->SetBool("AudioBench\\Pane\\AutoHide", snapshot.audioPathAutoHide);
        if (snapshot.structWidth > 100)
            config->SetInt("AudioBench\\Pane1\\W", snapshot.structWidth);
        config->SetBool("AudioBench\\Pane1\\Visible", snapshot.structVisible);
        config->SetBool("AudioBench\\Pane1\\AutoHide", snapshot.structAutoHide);
        // Zero means there is no height to save, and the stored one stays.
        if (const int height = SavedPlayBackHeight(snapshot))
            config->SetInt("AudioBench\\Pane2\\H", height);
        // Asked for once, after all values are set; an exception above skips it.
        config->FlushLater();
    } catch (const std::exception& e) {
        ZLOG_INFO("encounter a error when saving config file ! (%s)", e.what());
    }
}

CAudioBenchController::PaneStart CAudioBenchController::StructPaneStart(const Settings& settings)
{
    // Either flag is enough for auto-hide. A pane saved as visible therefore starts auto-hidden
    // too, and hidden needs both flags false.
    return settings.structVisible || settings.structAutoHide ? PaneStart::autoHide : PaneStart::hidden;
}

int CAudioBenchController::SavedPlayBackHeight(const Snapshot& snapshot)
{
    // Only a pane that is not visible yields a height: hidden at 400 gives 400, while visible at
    // 400 or hidden at 100 gives 0.
    return !snapshot.playBackVisible && snapshot.playBackHeight > 100 ? snapshot.playBackHeight : 0;
}

// ---- the image ----

bool CAudioBenchController::OpenDefaultImage()
{
    // The names come with the database, which may have loaded before this frame opened.
    m_edit->ReloadTypeNames();
    // The type names above are reloaded whether or not this file opens, so an image read later
    // from the device has them as well.
    const std::string path = m_services.programDir + "/" + kDefaultImage;
    if (m_image->OpenFile(path)) {
        m_path->Refresh();
        return true;
    }
    // The image told why in its box; the frame goes on with an empty image.
    ZLOG_WARNING("the default audio image %s cannot be opened", path.c_str());
    return false;
}

void CAudioBenchController::SyncInitialState()
{
    // The capture syncs even when offline; only the device read below depends on being online.
    m_capture->SyncInitialState();
    if (m_capture->IsOffline())
        return;
    int status = 0, protocol = 0, commType = 0;
    // A loaded image posts the path's refresh when the read finishes.
    if (m_services.requests.GetDeviceInfo(2, status, protocol, commType) && status == 1)
        m_edit->ReadAudioFromUe();
}

CAudioEditController::TipTable CAudioBenchController::FieldTips()
{
    // Structure name, then field name, then the text of the allowed range. The constructor hands
    // the table to the editor once. The ranges are plain text here: changing one alters the tip
    // and no check in this class.
    return {
        {"AecConfig_t",
         {{"bypass", "[0, 1]"}, {"delay", "[0, 30]"}, {"cngMode", "[0, 3]"}, {"echoMode", "[0, 6], 3(default)"},
          {"nlpFlag", "[0, 1]"}}},
        {"AnsConfig_t", {{"bypass", "[0, 1]"}, {"mode", "[0, 3]"}, {"eqBypass", "[0, 1]"}}},
        {"DrcConfig_t",
         {{"bypass", "[0, 1]"}, {"compThreshold", "[-3840,-320]"}, {"compRatio", "[-500,50]"},
          {"expandThreshold", "[-3840,-320]"}, {"expandRatio", "[-500,50]"}, {"attackTime", "[10000,20000]"},
          {"releaseTime", "[10000,20000]"}, {"makeupGain", "[0,10]"}}},
        {"AgcConfig_t",
         {{"bypass", "[0, 1]"}, {"targetLevel", "[1,30]"}, {"compressionGain", "[3,100]"}, {"limiterEnable", "0,1"}}},
        {"EqConfig_t",
         {{"bypass", "[0, 1]"}, {"gain", "[0, 63]"}, {"num", "[1, 9]"}, {".f0", "16K : [0,8000], 8K : [0,4000]"},
          {".gain", "[0, 63]"}, {".q", "[4096,7500]"}}},
        {"AudioParaCfgCodec_t",
         {{"isDmic", "[0, 1]"}, {"isExPa", "[0, 1]"}, {"exPaGain", "[0,255]"}, {"txDigGain", "[0,255]"},
          {"txAnaGain", "[0,255]"}, {"rxDigGain0", "[0,255]"}, {"rxAnaGain0", "[0,255]"}, {"rxDigGain50", "[0,255]"},
          {"rxAnaGain50", "[0,255]"}, {"rxDigUsrSet", "[0,100]"}, {"rxAnaUsrSet", "[0,100]"},
          {"rxDigGain100", "[0,255]"}, {"rxAnaGain100", "[0,255]"}}},
        {"AudioParaCfgAmr_t", {{"mode", "[0, 1]"}, {"bypassEncode", "[0, 1]"}, {"bypassDecode", "[0, 1]"}}},
    };
}

// ---- commands ----

bool CAudioBenchController::IsCommandEnabled(unsigned command) const
{
    // Fetched once, so the three record commands are judged from the same capture state.
    const CAudioCaptureController::Commands record = m_capture->GetCommands();
    switch (command) {
    case StartRecord:
        return record.start;
    case PauseRecord:
        return record.pause;
    case StopRecord:
        return record.stop;
    case EditNvmFileMode:
        return m_edit->CanEditNvmFileMode();
    case EditUeFileMode:
        return m_edit->CanEditUeFileMode();
    case RefreshAllFromUe:
        return m_edit->CanRefreshFromUe();
    case SaveAllAudioData:
        return m_edit->CanSaveAll();
    case SaveCurrentAudioData:
        return m_edit->CanSaveCurrent();
    default:
        // Commands without a rule of their own, such as ClearRecord or SaveAsText, are enabled,
        // and so is a number this class does not know.
        return true;
    }
}

bool CAudioBenchController::RunCommand(unsigned command)
{
    // True means the command belongs to this class, not that it succeeded, as the handlers'
    // results are not passed on. IsCommandEnabled is not consulted here, so the enabled state is
    // up to the caller. An unknown number returns false.
    switch (command) {
    case StartRecord: m_capture->RequestStart(); return true;
    case PauseRecord: m_capture->RequestPause(); return true;
    case StopRecord: m_capture->RequestStop(); return true;
    case ClearRecord: m_capture->RequestClear(); return true;
    case EditNvmFileMode: m_edit->OnEditNvmFileMode(); return true;
    case EditUeFileMode: m_edit->OnEditUeFileMode(); return true;
    case RefreshAllFromUe: m_edit->ReadAudioFromUe(); return true;
    case SaveAllAudioData: m_edit->WriteAudioToUe(); return true;
    case SaveCurrentAudioData: m_edit->SaveCurrentAudioData(); return true;
    case SaveAudioFile: m_capture->SaveAudioFile(); return true;
    case SaveAsText: m_capture->SaveAsText(); return true;
    case OpenNvmFile: m_edit->OpenNvmFile(); return true;
    case SaveNvmAsText: m_edit->SaveNvmAsText(); return true;
    case SaveNvmAsBin: m_edit->SaveNvmAsBin(); return true;
    case StructHexDisplay: m_edit->ToggleHexDisplay(); return true;
    case StructEditMode: m_edit->ToggleEditMode(); return true;
    default: return false;
    }
}

// ---- the list ----

long CAudioBenchController::FollowRow(size_t shownRows) const
{
    // -1 tells the caller not to scroll: the list is empty, the capture is offline, or it is
    // paused. Otherwise the last row is followed, so 50 shown rows give 49. The cast is there
    // because this method is const and Worker() is called on a non-const capture.
    if (shownRows == 0 || m_capture->IsOffline() || const_cast<CAudioCaptureController&>(*m_capture).Worker().IsPaused())
        return -1;
    return static_cast<long>(shownRows) - 1;
}

std::string CAudioBenchController::LeftRowsNote(const CAudioRows::Span& span, size_t maxRows)
{
    if (span.left == 0)
        return {};
    // With maxRows 1000 and 20 rows gone, the text begins "The list keeps the newest 1000 rows: 20
    // older rows have left it."
    return "The list keeps the newest " + std::to_string(maxRows) + " rows: " + std::to_string(span.left) +
           " older rows have left it. The log keeps every message.";
}

std::string CAudioBenchController::Title() const
{
    const std::string title = m_capture->DocTitle();
    return title.empty() ? CAudioCaptureController::kTitlePrefix : title;
}

// ---- mode trees ----

bool CAudioBenchController::ClickModeValue(int depth, uint32_t itemData, uint32_t& modeValue)
{
    // An item at depth 0 does not count as a mode; modeValue is then left untouched, so the caller
    // must look at the result first.
    if (depth <= 0)
        return false;
    modeValue = itemData;
    return true;
}

void CAudioBenchController::SetModeValue(uint32_t modeValue)
{
    // The value is set before the change is announced, so OnModeChanged works with the new mode.
    m_edit->SetModeValue(modeValue);
    m_edit->OnModeChanged();
}

std::string CAudioBenchController::CopyModeProblem(const std::vector<uint32_t>& sources,
                                                   const std::vector<uint32_t>& targets)
{
    // An empty result means the selection can be copied. The From list is checked first, so with
    // nothing selected on either side only its message appears.
    if (sources.empty())
        return "Please select at least one item in From list!";
    if (sources.size() > 1)
        return "Only one item can be selected in From list!";
    if (targets.empty())
        return "Please select at least one target item in To list!";
    return {};
}

bool CAudioBenchController::CopyFromMode(uint32_t source, const std::vector<uint32_t>& targets)
{
    const bool done = m_edit->CopyFromMode(source, targets);
    // The box appears on success and failure alike, so a caller needs no message of its own.
    m_services.notifier.ShowMessage(done ? "Copy mode completed!" : "Copy mode failed!", "Copy",
                                    done ? INotifier::Information : INotifier::Error);
    return done;
}

std::vector<uint32_t> CAudioBenchController::PickedIds(const std::vector<uint32_t>& rowIds,
                                                       std::vector<size_t> selectedRows)
{
    std::sort(selectedRows.begin(), selectedRows.end());
    // unique drops only neighbouring duplicates, so the sort must come first; it also puts the ids
    // in row order. With rowIds {10, 20, 30} and selected rows {2, 0, 2, 7}, the rows become {0,
    // 2, 7} and the result is {10, 30}, as row 7 does not exist.
    selectedRows.erase(std::unique(selectedRows.begin(), selectedRows.end()), selectedRows.end());
    std::vector<uint32_t> ids;
    for (size_t row : selectedRows)
        if (row < rowIds.size())
            ids.push_back(rowIds[row]);
    return ids;
}

std::vector<CAudioBenchController::SaveRow> CAudioBenchController::SaveRows(const std::vector<std::string>& names,
                                                                        const CBankWrapper& database)
{
    std::vector<SaveRow> rows;
    for (const std::string& name : names) {
        // Each name is resolved on its own, so that its id can be matched to it. A name the
        // database does not resolve gets no row, and only the first id counts.
        const std::vector<uint32_t> ids = CAudioMessageIds::Resolve({name}, database);
        if (ids.empty())
            continue;
        // Two names with the same id give one row, and the earlier name wins.
        if (std::any_of(rows.begin(), rows.end(), [&](const SaveRow& row) { return row.id == ids[0]; }))
            continue;
        std::vector<std::string> parts;
        // Splits at commas, trims spaces and tabs, and drops blank parts: "a, b ,,c" gives a, b
        // and c. The last part has no comma, so its end is the name's size, and the next start
        // lies past it and ends the loop.
        for (size_t at = 0; at <= name.size();) {
            size_t comma = name.find(',', at);
            if (comma == std::string::npos)
                comma = name.size();
            std::string part = name.substr(at, comma - at);
            part.erase(0, part.find_first_not_of(" \t"));
            // For a blank part find_last_not_of returns npos, and adding 1 wraps to 0, so the
            // erase stays in range and the part ends up empty.
            part.erase(part.find_last_not_of(" \t") + 1);
            if (!part.empty())
                parts.push_back(part);
            at = comma + 1;
        }
        // Guarantees the three parts read below: "a,b" gets an empty third one, and a fourth is
        // cut off. The row still carries the full name.
        parts.resize(3);
        rows.push_back({parts[0], parts[1], parts[2], name, ids[0]});
    }
    return rows;
}
