/*
 * Keeps the on/off state of the audio path's module buttons and log points in step with the audio
 * image held by the editor. Clicks write to the image first and change the kept state and the view
 * only when the write succeeded. Refreshes go the other way, from the image to the state to the
 * view. Requests through Refresh and SetModuleActive are posted to the sink and carried out in
 * OnRefresh and OnUpdateBypass. The last button used is remembered for the menu commands.
 */
#include "CAudioPathController.h"

#include "CAudioEditController.h"
#include "CAudioPathCommands.h"
#include "EqualizerMath.h"
#include "core/CLog.h"
#include "core/INotifier.h"

#include <fmt/printf.h>

#include <exception>

namespace {

constexpr const char* kBypass = "bypass";
constexpr const char* kAns = "AnsConfig_t";
constexpr const char* kEqBand = "eqBand";

} // namespace

// PointIndex turns an id into a position in this table and in m_points, so the rows must stay in
// id order without gaps.
const std::array<CAudioPathController::LogPoint, 7>& CAudioPathController::LogPoints()
{
    static const std::array<LogPoint, 7> points = {{
        {13017, "AC", "TXAFTERCCIO", true},
        {13018, "BV", "TXBEFOREVEM", true},
        {13019, "AV", "TXAFTERVEM", true},
        {13020, "AE", "TXAFTERENCODER", true},
        {13021, "AV", "RXAFTERVEM", false},
        {13022, "BV", "RXBEFOREVEM", false},
        {13023, "BD", "RXBEFOREDECODER", false},
    }};
    return points;
}

// An id without a button gets an empty menu; only the buttons of the ANS structure, one per
// direction, add the equalizer.
std::vector<int> CAudioPathController::MenuOf(int buttonId)
{
    const auto* button = CAudioPathCommands::Find(buttonId);
    if (!button)
        return {};
    if (std::string(button->structName) == kAns)
        return {kSettings, kGraphicEqualizer};
    return {kSettings};
}

// The factory receives this object while it is still being constructed, so it may keep the
// reference but must not call through it yet. Registration with the editor comes last, when the
// members are ready.
CAudioPathController::CAudioPathController(CAudioEditController& editor, INotifier& notifier,
                                           const WorkerSinkFactory& sinks)
    : m_editor(editor), m_notifier(notifier), m_sink(sinks(*this))
{
    m_editor.SetPathState(this);
}

// Withdraws the pointer given to the editor in the constructor; the editor must therefore outlive
// this object.
CAudioPathController::~CAudioPathController()
{
    m_editor.SetPathState(nullptr);
}

// Position in m_modules: 13004 gives 0, 13012 gives 8, and the AMR and CODEC buttons give -1, as
// they have no bypass state.
int CAudioPathController::ModuleIndex(int buttonId)
{
    return CAudioPathCommands::IsModuleButton(buttonId) ? buttonId - CAudioPathCommands::kFirstModuleButton : -1;
}

int CAudioPathController::PointIndex(int pointId)
{
    return pointId >= kFirstPoint && pointId <= kLastPoint ? pointId - kFirstPoint : -1;
}

// An id that is no module button reads as inactive.
bool CAudioPathController::ModuleActive(int buttonId) const
{
    const int index = ModuleIndex(buttonId);
    return index >= 0 && m_modules[index];
}

bool CAudioPathController::PointOn(int pointId) const
{
    const int index = PointIndex(pointId);
    return index >= 0 && m_points[index];
}

void CAudioPathController::ShowModule(int buttonId)
{
    if (m_view)
        m_view->SetModulePicture(buttonId, ModuleActive(buttonId));
}

void CAudioPathController::ShowPoint(int pointId)
{
    if (m_view)
        m_view->SetPointCheck(pointId, PointOn(pointId));
}

void CAudioPathController::Tell(const std::string& text)
{
    m_notifier.ShowMessage(text, kCaption, INotifier::Warning);
}

// ---- clicks and menu commands ----

bool CAudioPathController::ToggleBypass(int buttonId)
{
    const int index = ModuleIndex(buttonId);
    if (index < 0)
        return false;
    // Stored before the write, so the settings command refers to this button even if the write
    // fails.
    m_current.store(buttonId);
    const auto* button = CAudioPathCommands::Find(buttonId);
    // The new state is the opposite of the kept one, and the field is its inverse: becoming active
    // writes 0 to "bypass".
    const bool active = !m_modules[index];
    if (!m_editor.SetStructVarValue(button->structName, kBypass, button->direction, active ? 0 : 1))
        return false;
    // Changed only after the image took the value; on failure the state and the picture both stay
    // as they were.
    m_modules[index] = active;
    m_editor.ShowStructFromTlv(button->structName, button->direction, buttonId);
    ShowModule(buttonId);
    return true;
}

bool CAudioPathController::OnPointClicked(int pointId)
{
    const int index = PointIndex(pointId);
    if (index < 0)
        return false;
    const bool on = !m_points[index];
    // The log control structure has no direction, hence -1; unlike bypass, the field is 1 when the
    // point is on.
    if (!m_editor.SetStructVarValue(kLogControl, LogPoints()[index].field, -1, on ? 1 : 0))
        return false;
    m_points[index] = on;
    ShowPoint(pointId);
    return true;
}

void CAudioPathController::OnCommand(int command, IEqualizerRunner& runner)
{
    if (command == kSettings)
        OnSettings();
    else if (command == kGraphicEqualizer)
        OnGraphicEqualizer(runner);
}

void CAudioPathController::OnSettings()
{
    const int id = m_current.load();
    if (const auto* button = CAudioPathCommands::Find(id))
        m_editor.ShowStructFromTlv(button->structName, button->direction, id);
}

// Runs the equalizer on the current button's band gains and writes the outcome back to the image.
// It does nothing unless that button belongs to the ANS structure, and a dialog that gives no
// result leaves the image unchanged.
void CAudioPathController::OnGraphicEqualizer(IEqualizerRunner& runner)
{
    const int id = m_current.load();
    const auto* button = CAudioPathCommands::Find(id);
    if (!button || std::string(button->structName) != kAns)
        return;
    const int direct = button->direction;
    std::vector<uint8_t> bytes;
    if (const auto cell = m_editor.GetEqBandData(direct))
        bytes = cell->value;
    // Covers both a band cell that was not found and one that holds no bytes.
    if (bytes.empty()) {
        Tell(fmt::sprintf("Get struct data failed! struct: %s, var:%s", kAns, kEqBand));
        return;
    }
    const std::vector<uint16_t> gains = equalizer::GainsFromBytes(bytes);
    // The dialog shows 32 bands; another count would leave bands without a value.
    if (const auto problem = equalizer::BandsProblem(gains.size())) {
        Tell(*problem);
        return;
    }
    // Taken once, before the dialog runs, so the title, the frequency range and the later check
    // all refer to the same mode and device.
    const uint32_t modeValue = m_editor.ModeValue();
    const std::string title = CAudioEditController::GetModeTitle(static_cast<int>(modeValue >> 16),
                                                                 static_cast<int>(modeValue & 0xFFFF), direct);
    const auto result = runner.RunEqualizer(gains, title, equalizer::HighestFrequency(modeValue));
    if (!result)
        return;
    const std::vector<uint8_t> out = equalizer::BytesFromGains(*result);
    if (!m_editor.SetStructVarData(kAns, kEqBand, direct, out.data(), static_cast<uint32_t>(out.size()))) {
        Tell(fmt::sprintf("Set struct data failed! struct: %s, var:%s", kAns, kEqBand));
        return;
    }
    // The selection may differ once the dialog has closed; the structure is shown again only if it
    // is still the current one.
    if (m_editor.IsCurrentStruct(direct, modeValue))
        m_editor.ShowStructFromTlv(kAns, direct, id);
}

// ---- reading the image ----

bool CAudioPathController::ReadBtnState(int buttonId)
{
    const int index = ModuleIndex(buttonId);
    if (index < 0)
        return false;
    m_current.store(buttonId);
    const auto* button = CAudioPathCommands::Find(buttonId);
    const uint32_t value = m_editor.GetStructVarValue(button->structName, kBypass, button->direction);
    // UINT32_MAX stands for a value that could not be read, so it must be caught before the test
    // against 0 below, which would take it for bypassed.
    if (value == UINT32_MAX) {
        const std::string name = std::string(button->structName) + "." + kBypass;
        // insert reports true only for a new name, so each is logged once however often the image
        // is read. The name holds no direction, so one warning serves both TX and RX.
        if (m_missing.insert(name).second)
            ZLOG_WARNING("the image has no %s for direction %d", name.c_str(), button->direction);
        return false;
    }
    m_modules[index] = value == 0;
    ShowModule(buttonId);
    return true;
}

// Stops at the first button that cannot be read: those before it are already updated and shown,
// those after it keep their earlier state.
bool CAudioPathController::GetBtnStateValue()
{
    try {
        for (int id = CAudioPathCommands::kFirstModuleButton; id <= CAudioPathCommands::kLastModuleButton; ++id)
            if (!ReadBtnState(id))
                return false;
        return true;
    } catch (const std::exception& e) {
        ZLOG_WARNING("Get btn state value failed, error: %s", e.what());
        return false;
    }
}

// Anything but exactly 1 is off, including UINT32_MAX for a missing field and an exception from
// the editor.
bool CAudioPathController::GetPointValue(const std::string& field)
{
    try {
        return m_editor.GetStructVarValue(kLogControl, field, -1) == 1;
    } catch (const std::exception& e) {
        ZLOG_WARNING("Get audio point %s state error: %s", field.c_str(), e.what());
        return false;
    }
}

bool CAudioPathController::UpdatePointStates()
{
    for (size_t i = 0; i < LogPoints().size(); ++i) {
        m_points[i] = GetPointValue(LogPoints()[i].field);
        ShowPoint(LogPoints()[i].id);
    }
    return true;
}

// ---- messages ----

void CAudioPathController::Refresh()
{
    // Only posts the request; the image is read later, in OnRefresh.
    IAudioPathMessages::PostRefresh(m_sink.get());
}

void CAudioPathController::SetModuleActive(int buttonId, bool active)
{
    IAudioPathMessages::PostUpdateBypass(m_sink.get(), buttonId, active);
}

void CAudioPathController::OnDeviceState(int status)
{
    // The points are read only after every module button was read; OnRefresh reads them in either
    // case.
    if (status == 1 && GetBtnStateValue())
        UpdatePointStates();
}

void CAudioPathController::OnRefresh()
{
    GetBtnStateValue();
    UpdatePointStates();
}

// Takes over a state decided elsewhere, so unlike ToggleBypass it does not write to the image.
void CAudioPathController::OnUpdateBypass(int buttonId, bool active)
{
    const int index = ModuleIndex(buttonId);
    if (index < 0)
        return;
    m_current.store(buttonId);
    // The button has become current by now even when there is nothing to redraw.
    if (m_modules[index] == active)
        return;
    m_modules[index] = active;
    ShowModule(buttonId);
}
