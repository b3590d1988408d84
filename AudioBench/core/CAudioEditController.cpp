/*
 * Shows one structure of the audio image at a time for editing and moves the edits into the image,
 * a file or the device. Leaving a structure caches its members twice: as raw cells in m_pending,
 * which ApplyPendingChanges puts into the image, and in device mode as text lines in m_changed,
 * which a batch write sends. File and device work goes through Start, which admits one request at
 * a time and runs it on the worker. Its finish step comes back through m_finished and OnEditDone,
 * and only there does m_busy go off.
 */
#include "CAudioEditController.h"

#include "CAudioImageExchange.h"
#include "CTlvFile.h"
#include "IAudioPathState.h"
#include "core/CLog.h"
#include "core/INotifier.h"
#include "database/CBankWrapper.h"
#include "Sue/CSueDocument.h"
#include "Sue/CSueMemberList.h"

#include <fmt/printf.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

constexpr const char* kCaption = "Audio";
constexpr const char* kNoStructData = "Can not find struct data in tlv file!";


// A mode value packs the mode into its upper 16 bits and the device into the lower 16: 0x00010002
// is mode 1, device 2.
int ModeOf(uint32_t modeValue)
{
    return static_cast<int>(modeValue >> 16);
}

int DeviceOf(uint32_t modeValue)
{
    return static_cast<int>(modeValue & 0xFFFF);
}

// The whole file; false with the system's error code.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, int& error)
{
    // Zeroed first, so that a failed open cannot report an error number left over from an earlier
    // call.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = errno;
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = errno;
        return false;
    }
    return true;
}

} // namespace

CAudioEditController::CAudioEditController(const AudioBenchServices& services, tlv::CTlvFile& image,
                                           CSueDocument& document, IAudioCaptureFrame& frame, IAudioAtLink& link,
                                           const WorkerSinkFactory& sinks, IAudioPathState* path)
    : m_services(services),
      m_image(image),
      m_document(document),
      m_frame(frame),
      m_path(path),
      m_paths(link),
      m_opener(services.programDir),
      m_sink(sinks(*this))
{
    // The finish step is queued before the message is posted; the other way round, OnEditDone
    // could run first, find nothing, and leave m_busy set.
    m_worker = std::make_unique<CTaskThread>(kWorkerName, [this](CTaskThread::Finish finish) {
        m_finished.Push(std::move(finish));
        IAudioEditMessages::PostEditDone(m_sink.get());
    });
}

CAudioEditController::~CAudioEditController()
{
    // The worker goes first, while the finish queue and the sink that its callback uses still
    // exist.
    m_worker.reset();
}

// Mode 1, device 0, direct 0 gives "Handset/WB/TX". A mode other than 0 and 1 reads VOIP, a device
// outside 0 to 3 adds no name, and direct -1 leaves the direction off. A mode or device of -1
// gives an empty title.
std::string CAudioEditController::GetModeTitle(int mode, int device, int direct)
{
    if (mode == -1 || device == -1)
        return {};
    static const char* const kDevices[] = {"Handset/", "Headset 3pole/", "Headset 4pole/", "Handsfree/"};
    std::string title = device >= 0 && device <= 3 ? kDevices[device] : "";
    title += mode == 0 ? "NB" : mode == 1 ? "WB" : "VOIP";
    if (direct != -1)
        title += direct == 0 ? "/TX" : "/RX";
    return title;
}

void CAudioEditController::SetOnline(bool online)
{
    // Device mode follows the connection here; afterwards SwitchEditMode and a loaded file can
    // change it on their own.
    m_paths.SetOnline(online);
    m_deviceMode = online;
}

// ---- keys and small helpers ----

TlvTypeInfo CAudioEditController::Key(const std::string& structName, const std::string& member, int direct) const
{
    // Read once, so that mode and device come from the same value.
    const uint32_t modeValue = ModeValue();
    TlvTypeInfo key;
    key.structName = structName;
    key.varName = member;
    key.direct = direct;
    key.mode = ModeOf(modeValue);
    key.device = DeviceOf(modeValue);
    return key;
}

// The key of the shown structure as it was opened, not of the present mode value. OnModeChanged
// depends on this: it caches the old structure when ModeValue may already name another mode, and
// the bytes must still reach the cells they came from.
TlvTypeInfo CAudioEditController::CurrentKey(const std::string& member) const
{
    TlvTypeInfo key;
    key.structName = m_current.structName;
    key.varName = member;
    key.direct = m_current.direct;
    key.mode = m_current.mode;
    key.device = m_current.device;
    return key;
}

void CAudioEditController::Tell(const std::string& text)
{
    m_services.notifier.ShowMessage(text, kCaption, INotifier::Warning);
}

std::vector<std::string> CAudioEditController::DecimalLines()
{
    // The lines are collected with the hex display off and the display is then put back, so their
    // numbers do not depend on what the user has chosen to see.
    const bool hex = m_document.HexDisplay();
    if (hex)
        m_document.SetHexDisplay(false);
    std::vector<std::string> lines = CSueMemberList::Lines(CSueMemberList::Collect(m_document));
    if (hex)
        m_document.SetHexDisplay(true);
    return lines;
}

void CAudioEditController::RememberChanged(std::vector<std::string> lines)
{
    AudioChangedStruct changed;
    changed.record = m_current;
    changed.label = m_image.GetDefinedShortName(m_current.structName);
    changed.lines = std::move(lines);
    // One entry is kept for each key: editing the same structure again replaces its older lines
    // and moves it to the end of the batch.
    std::erase_if(m_changed, [&](const AudioChangedStruct& c) { return c.record.SameKey(changed.record); });
    m_changed.push_back(std::move(changed));
}

void CAudioEditController::DropChanges()
{
    m_pending.clear();
    m_changed.clear();
}

// ---- the structure pane ----

int CAudioEditController::ShowStructFromTlv(const std::string& structName, int direct, int buttonId)
{
    // The structure on show is cached before anything else, while the document still holds its
    // members and m_current still describes it.
    if (m_document.Rows().Root())
        CacheCurStruct(false);
    // The structure is opened twice. This first time it lies over zeros, only to learn its member
    // names; each name then fetches its cell, and the joined bytes open it again at the end.
    const std::vector<uint8_t> zeros(kMaxStructBytes, 0);
    m_document.OpenStructName(structName, zeros.data(), kMaxStructBytes);
    const std::vector<CSueMemberList::Member> members = CSueMemberList::Collect(m_document);

    const uint32_t modeValue = ModeValue();
    std::vector<uint8_t> bytes;
    // Entry 0 is passed over, here and in the other member loops, so a list of one entry counts as
    // a structure without data.
    for (size_t i = 1; i < members.size(); ++i) {
        const std::string& name = members[i].name;
        const tlv::tlv_struct::CellPtr cell = m_image.GetValue(Key(structName, name, direct));
        if (!cell) {
            // The zeros shown for the members must not be taken for the structure's values.
            m_document.Clear();
            Tell(fmt::sprintf("Can not find %s.%s's data in tlv file!", structName.c_str(), name.c_str()));
            return 0;
        }
        // Tested before the bytes are appended, so the joined structure can reach kMaxStructBytes
        // exactly but not pass it.
        if (bytes.size() + cell->value.size() > static_cast<size_t>(kMaxStructBytes)) {
            m_document.Clear();
            Tell(fmt::sprintf("Struct %s holds more than %d bytes in tlv file, it cannot be shown!",
                              structName.c_str(), kMaxStructBytes));
            return 0;
        }
        bytes.insert(bytes.end(), cell->value.begin(), cell->value.end());
    }
    if (members.size() <= 1 || bytes.empty()) {
        m_document.Clear();
        Tell(kNoStructData);
        return 0;
    }

    m_hex = false;
    m_editable = true;
    m_document.SetHexDisplay(false);
    // Replaced only after every member's cell was found; a failed opening returns 0 with m_current
    // untouched and the document emptied.
    m_current = {structName, {}, direct, ModeOf(modeValue), DeviceOf(modeValue), buttonId};
    m_frame.ShowStructPane(GetModeTitle(m_current.mode, m_current.device, direct));
    const auto tips = m_tips.find(structName);
    if (tips != m_tips.end())
        m_document.Manager().SetTips(tips->second);
    return m_document.OpenStructName(structName, bytes.data(), static_cast<int>(bytes.size()));
}

void CAudioEditController::CacheCurStruct(bool notify)
{
    const std::vector<CSueMemberList::Member> members = CSueMemberList::Collect(m_document);
    // All members are cached, whether edited or not, and the image itself stays as it is. The cell
    // type is the key, so caching a structure again overwrites its earlier bytes. A member whose
    // type is not found is logged and left out, and the others still go in.
    for (size_t i = 1; i < members.size(); ++i) {
        uint32_t type = 0;
        if (!m_image.GetType(CurrentKey(members[i].name), &type)) {
            ZLOG_WARNING("get type failed, struct: %s, name: %s, device: %d, mode: %d, direct %d",
                         m_current.structName.c_str(), members[i].name.c_str(), m_current.device, m_current.mode,
                         m_current.direct);
            continue;
        }
        m_pending[type] = members[i].bytes;
    }
    // The button takes its active state from the members only when the caller asks for it, the
    // structure belongs to a button, and the members yield a bypass value.
    if (m_current.buttonId != -1 && notify && m_path && members.size() > 1)
        if (const auto active = CAudioPathCommands::BypassFromMembers(m_current.buttonId, members))
            m_path->SetModuleActive(m_current.buttonId, *active);
    // Outside device mode no lines are remembered, so m_changed gains nothing and a later write to
    // the device may send the whole image.
    if (!m_deviceMode)
        return;
    std::vector<std::string> lines = DecimalLines();
    if (!lines.empty())
        RememberChanged(std::move(lines));
}

void CAudioEditController::ApplyPendingChanges()
{
    // One lock covers the whole loop, so another thread that takes it finds either none or all of
    // the edits. The pending cells are not removed here; DropChanges does that.
    std::unique_lock lock(m_image.GetLock());
    for (const auto& [type, bytes] : m_pending) {
        auto cell = std::make_shared<tlv::tlv_cell>(type, static_cast<uint32_t>(bytes.size()), bytes.data());
        m_image.GetCells().AddOrReplace(std::move(cell));
    }
}

void CAudioEditController::ToggleHexDisplay()
{
    m_hex = !m_hex;
    m_document.SetHexDisplay(m_hex);
}

// ---- edit mode and mode value ----

void CAudioEditController::OnEditNvmFileMode()
{
    if (!IsOnline())
        return;
    SwitchEditMode();
}

void CAudioEditController::OnEditUeFileMode()
{
    SwitchEditMode();
}

void CAudioEditController::SwitchEditMode()
{
    // The caches do not cross the switch: DropChanges comes last because CacheCurStruct has just
    // refilled them.
    m_deviceMode = !m_deviceMode;
    if (m_path)
        m_path->Refresh();
    CacheCurStruct(true);
    m_document.Clear();
    DropChanges();
}

void CAudioEditController::OnModeChanged()
{
    if (m_path)
        m_path->Refresh();
    // Unlike SwitchEditMode, this keeps the cached edits, so structures changed under several mode
    // values can go out in one write.
    CacheCurStruct(true);
    m_document.Clear();
}

void CAudioEditController::ReloadTypeNames()
{
    // The type map is not replaced while a request may be using the image. The flag makes the
    // finish step call this again, and several calls during one request end in a single reload.
    if (m_busy) {
        m_reloadTypes = true;
        return;
    }
    CDatabaseTables::EnumMembers members;
    if (!m_services.database.GetEnumByName(kTypeMapEnum, members))
        ZLOG_WARNING("The database has no enumeration %s", kTypeMapEnum);
    m_image.SetTypeMap(members);
}

// ---- the worker ----

bool CAudioEditController::Start(Work work, After after)
{
    if (m_busy) {
        Tell(kBusy);
        return false;
    }
    // Set before the work is handed over, so a second request is refused until the finish step has
    // run, not merely until the work has ended.
    m_busy = true;
    m_worker->Run([this, work = std::move(work), after = std::move(after)]() -> CTaskThread::Finish {
        auto report = std::make_shared<AudioExchangeReport>();
        // An exception becomes a message in the report. The finish step must be returned even
        // then, since nothing else would clear m_busy.
        try {
            work(*report);
        } catch (const std::exception& e) {
            ZLOG_WARNING("Audio edit request failed: %s", e.what());
            report->Tell(std::string("The request failed: ") + e.what());
        }
        return [this, report, after] {
            // Cleared first, because the ReloadTypeNames call below would otherwise only postpone
            // itself again.
            m_busy = false;
            if (after)
                after();
            Show(*report);
            if (m_reloadTypes) {
                m_reloadTypes = false;
                ReloadTypeNames();
            }
        };
    });
    return true;
}

void CAudioEditController::Show(const AudioExchangeReport& report)
{
    for (const std::string& text : report.messages)
        Tell(text);
    if (report.openAtPane)
        m_opener.Open();
}

void CAudioEditController::OnEditDone()
{
    m_finished.RunAll();
}

// ---- file commands ----

bool CAudioEditController::AskFile(bool save, const IAudioCaptureFrame::FileRequest& request, std::string& path)
{
    // Asked before the dialog opens, so the user does not pick a file for a request that Start
    // would then refuse. A false answer therefore means either busy or cancelled.
    if (m_busy) {
        Tell(kBusy);
        return false;
    }
    return save ? m_frame.AskSaveFile(request, path) : m_frame.AskOpenFile(request, path);
}

bool CAudioEditController::OpenNvmFile()
{
    std::string path;
    if (!AskFile(false, {"nvm Files (*.nvm)|*.nvm||", ""}, path))
        return false;
    // Shared by both steps: the work writes it on the worker, and the finish step reads it only
    // after the work has ended, so it needs no lock.
    auto opened = std::make_shared<bool>(false);
    return Start(
        [this, path, opened](AudioExchangeReport& report) {
            std::vector<uint8_t> bytes;
            int error = 0;
            if (!ReadWholeFile(path, bytes, error)) {
                report.Tell(fmt::sprintf("Open file %s failed, error:%d", path.c_str(), error));
                return;
            }
            *opened = m_image.LoadFromBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        },
        [this, opened] {
            // Once a file has been loaded, editing leaves device mode; a failed load keeps the
            // mode as it was.
            if (*opened)
                m_deviceMode = false;
        });
}

bool CAudioEditController::SaveImage(const IAudioCaptureFrame::FileRequest& request, const Write& write)
{
    std::string path;
    if (!AskFile(true, request, path))
        return false;
    // Done only after a file was chosen, so cancelling leaves caches and image alone, and before
    // Start, so the worker writes an image that already holds the edits.
    CacheCurStruct(true);
    ApplyPendingChanges();
    // The writer and the path are captured by copy, because the work may run after this call has
    // returned.
    return Start([write, path](AudioExchangeReport& report) { write(path, report); });
}

bool CAudioEditController::SaveNvmAsText()
{
    return SaveImage({"Text File (*.txt)|*.txt||", "txt"},
                     [this](const std::string& path, AudioExchangeReport& report) {
                         report.Tell(m_image.SaveAsText(path) ? "Saving audio nvm file as text file completed!"
                                                              : "Saving audio nvm file as text file failed!");
                     });
}

bool CAudioEditController::SaveNvmAsBin()
{
    return SaveImage({"Nvm File (*.nvm)|*.nvm||", "nvm"},
                     [this](const std::string& path, AudioExchangeReport& report) {
                         if (m_image.SaveAs(path))
                             report.Tell(fmt::sprintf("Saving nvm file %s completed!", path.c_str()));
                     });
}

// ---- the device ----

bool CAudioEditController::SaveCurrentAudioData()
{
    // Start checks this too, but by then the loop below would already have changed the image.
    if (m_busy) {
        Tell(kBusy);
        return false;
    }
    const std::vector<CSueMemberList::Member> members = CSueMemberList::Collect(m_document);
    for (size_t i = 1; i < members.size(); ++i) {
        uint32_t type = 0;
        if (!m_image.GetType(CurrentKey(members[i].name), &type)) {
            ZLOG_WARNING("get type failed on save current, struct: %s, name: %s, device: %d, mode: %d, direct %d",
                         m_current.structName.c_str(), members[i].name.c_str(), m_current.device, m_current.mode,
                         m_current.direct);
            continue;
        }
        const std::vector<uint8_t>& bytes = members[i].bytes;
        auto cell = std::make_shared<tlv::tlv_cell>(type, static_cast<uint32_t>(bytes.size()), bytes.data());
        std::unique_lock lock(m_image.GetLock());
        m_image.GetCells().AddOrReplace(std::move(cell));
    }
    const int buttonId = m_current.buttonId;
    // A structure without a button has no command to send: its cells stay in the image and the
    // answer is false.
    if (buttonId == -1)
        return false;
    std::vector<std::string> lines = DecimalLines();
    // The button shows the state it sends, before the command goes out.
    if (m_path)
        if (const auto active = CAudioPathCommands::BypassFromLines(buttonId, lines))
            m_path->SetModuleActive(buttonId, *active);
    // The mode value and the device mode are copied here, so the worker sends what held at the
    // time of the request even if the user switches meanwhile.
    const uint32_t modeValue = ModeValue();
    const bool deviceMode = m_deviceMode;
    return Start([this, buttonId, lines = std::move(lines), modeValue, deviceMode](AudioExchangeReport& report) {
        m_paths.OnUpdateStruct(buttonId, lines, modeValue, deviceMode, report);
    });
}

bool CAudioEditController::ReadAudioFromUe()
{
    // Begins as notSent, so if the reading throws, the finish step neither refreshes the path nor
    // clears the document.
    auto result = std::make_shared<CAudioImageExchange::ReadResult>(CAudioImageExchange::ReadResult::notSent);
    return Start(
        [this, result](AudioExchangeReport& report) {
            *result = CAudioImageExchange::Read(m_paths.Link(), m_image, report);
        },
        [this, result] {
            if (*result == CAudioImageExchange::ReadResult::loaded && m_path)
                m_path->Refresh();
            // No structure of the old image stays shown once the device's image came.
            if (*result == CAudioImageExchange::ReadResult::loaded ||
                *result == CAudioImageExchange::ReadResult::refused)
                m_document.Clear();
        });
}

bool CAudioEditController::WriteAudioToUe()
{
    // Checked ahead of Start because the two calls below already change the caches and the image.
    if (m_busy) {
        Tell(kBusy);
        return false;
    }
    CacheCurStruct(true);
    ApplyPendingChanges();
    auto sent = std::make_shared<bool>(false);
    // The caches are emptied only after a successful send; after a failure they remain for the
    // next attempt.
    const auto done = [this, sent] {
        if (*sent)
            DropChanges();
    };
    // From one up to kMaxBatch changed structures go out one batch; with none, or with more than
    // that, the whole image is written. The batch is a copy, so the worker does not share
    // m_changed with the editing side.
    if (!m_changed.empty() && m_changed.size() <= kMaxBatch) {
        return Start(
            [this, sent, batch = m_changed](AudioExchangeReport& report) {
                *sent = m_paths.OnSaveBatch(batch, report) != -1;
            },
            done);
    }
    return Start(
        [this, sent](AudioExchangeReport& report) {
            *sent = CAudioImageExchange::WriteWhole(m_paths.Link(), m_image, report);
        },
        done);
}

// ---- copy between modes ----

bool CAudioEditController::CopyFromMode(uint32_t source, const std::vector<uint32_t>& targets)
{
    const std::vector<tlv::tlv_struct::CellPtr> from = m_image.GetModeDeviceCells(ModeOf(source), DeviceOf(source));
    const auto failed = [this](uint32_t modeValue) {
        Tell(fmt::sprintf("Get tlv data by From mode (mode : %d, device: %d) failed!", ModeOf(modeValue),
                    DeviceOf(modeValue)));
        return false;
    };
    if (from.empty())
        return failed(source);
    // A target without cells ends the copy with a message; targets handled before it keep what
    // they received.
    for (uint32_t target : targets) {
        const std::vector<tlv::tlv_struct::CellPtr> to = m_image.GetModeDeviceCells(ModeOf(target), DeviceOf(target));
        if (to.empty())
            return failed(target);
        for (const tlv::tlv_struct::CellPtr& cell : from) {
            for (const tlv::tlv_struct::CellPtr& match : to) {
                // Two types match when they differ at most in bits 16 to 19: 0x00010005 and
                // 0x00030005 both mask to 0x00000005.
                if ((match->type & 0xFFF0FFFF) != (cell->type & 0xFFF0FFFF))
                    continue;
                // The target keeps its length; bytes the source lacks stay as the target had them.
                std::vector<uint8_t> bytes = match->value;
                // A longer source is cut: of 6 bytes copied onto a 4-byte target, the first 4
                // arrive.
                std::copy_n(cell->value.begin(), std::min(bytes.size(), cell->value.size()), bytes.begin());
                std::unique_lock lock(m_image.GetLock());
                m_image.GetCells().AddCell(match->type, match->length, bytes.data());
                break;
            }
        }
    }
    return true;
}

// ---- cells of the current mode value ----

uint32_t CAudioEditController::GetStructVarValue(const std::string& structName, const std::string& member,
                                                 int direct)
{
    // UINT32_MAX stands for no usable value: no cell, a stored length that differs from the bytes
    // held, or a length other than 1, 2 or 4. A 4-byte cell of FF FF FF FF reads the same.
    const tlv::tlv_struct::CellPtr cell = m_image.GetValue(Key(structName, member, direct));
    if (!cell || cell->value.size() != cell->length)
        return UINT32_MAX;
    // Cells are little-endian: the bytes 34 12 read as 0x1234.
    switch (cell->length) {
    case 1:
        return cell->value[0];
    case 2:
        return static_cast<uint32_t>(cell->value[0] | (cell->value[1] << 8));
    case 4:
        return static_cast<uint32_t>(cell->value[0]) | (static_cast<uint32_t>(cell->value[1]) << 8) |
               (static_cast<uint32_t>(cell->value[2]) << 16) | (static_cast<uint32_t>(cell->value[3]) << 24);
    default:
        return UINT32_MAX;
    }
}

bool CAudioEditController::SetStructVarValue(const std::string& structName, const std::string& member, int direct,
                                             uint32_t value)
{
    const TlvTypeInfo key = Key(structName, member, direct);
    const tlv::tlv_struct::CellPtr cell = m_image.GetValue(key);
    if (!cell)
        return false;
    // The value's little-endian bytes as far as they reach; a longer cell keeps the rest.
    std::vector<uint8_t> bytes = cell->value;
    // A shorter cell takes only the low bytes: 0x00012345 written to a 2-byte cell stores 45 23.
    for (size_t i = 0; i < bytes.size() && i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return m_image.SetValue(key, static_cast<uint32_t>(bytes.size()), bytes.data());
}

bool CAudioEditController::SetStructVarData(const std::string& structName, const std::string& member, int direct,
                                            const uint8_t* bytes, uint32_t length)
{
    // The length is passed on as given; unlike SetStructVarValue, this does not look at the
    // present cell first.
    return m_image.SetValue(Key(structName, member, direct), length, bytes);
}

tlv::tlv_struct::CellPtr CAudioEditController::GetEqBandData(int direct)
{
    return m_image.GetValue(Key("AnsConfig_t", "eqBand", direct));
}

bool CAudioEditController::IsCurrentStruct(int direct, uint32_t modeValue) const
{
    // The root is tested because m_current keeps its last value after the document is cleared and
    // would still match a structure no longer shown.
    return m_frame.IsStructPaneVisible() && m_document.Rows().Root() && m_current.structName == "AnsConfig_t" &&
           m_current.direct == direct && m_current.mode == ModeOf(modeValue) &&
           m_current.device == DeviceOf(modeValue);
}
