#pragma once
#include "IAudioPathMessages.h"
#include "IAudioPathState.h"

#include "core/IWorkerEventSink.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CAudioEditController;
class INotifier;

// The audio path pane's state: the nine module buttons (active or bypassed, the "bypass"
// field of the button's structure) and the seven PCM log points (fields of
// AudioParaCfgLogControl_t), the button the menu commands act on, and the commands of the
// pane: a left click toggles a block, a log point click switches it, "Settings" shows the
// clicked button's structure, "Graphic Equalizer" edits AnsConfig_t's "eqBand".
//
// Cells are read and written through the edit controller (in memory, under the image's
// lock); the AT commands go out on the edit controller's worker. The edit controller tells
// this object of its changes through IAudioPathState, which posts WM_USER+811 (refresh) and
// +815 (one bypass) here through the sink; WM_USER+809 (device state) comes the same way from
// the frame. What changes reaches the view as picture and check updates.
//
// Threading: every operation and handler on the user-interface thread; the current button id
// is atomic, as the dialog's right-click message may come in between.
class CAudioPathController final : public IAudioPathState, public IAudioPathMessages {
public:
    static constexpr int kSettings = 32784;
    static constexpr int kGraphicEqualizer = 32807;
    static constexpr int kFirstPoint = 13017;
    static constexpr int kLastPoint = 13023;
    static constexpr const char* kLogControl = "AudioParaCfgLogControl_t";
    static constexpr const char* kCaption = "Audio";
    // Button pictures: active 14056 (normal) and 14058 (hover), bypassed 14054 and 14053.
    static constexpr int kActiveNormal = 14056, kActiveHover = 14058;
    static constexpr int kBypassedNormal = 14054, kBypassedHover = 14053;

    struct LogPoint {
        int id;
        const char* label;
        const char* field;
        bool tx;
    };
    // The seven log points in their table order.
    static const std::array<LogPoint, 7>& LogPoints();
    // The menu commands of a button: "Settings", and "Graphic Equalizer" on the ANS buttons;
    // none for a button without a menu.
    static std::vector<int> MenuOf(int buttonId);

    // Where the states show; every call on the user-interface thread.
    class IView {
    public:
        virtual void SetModulePicture(int buttonId, bool active) = 0;
        virtual void SetPointCheck(int pointId, bool on) = 0;

    protected:
        ~IView() = default;
    };

    // Runs the graphic equaliser over 32 gains; the new gains on OK, none on Cancel.
    class IEqualizerRunner {
    public:
        virtual std::optional<std::vector<uint16_t>> RunEqualizer(const std::vector<uint16_t>& gains,
                                                                  const std::string& title, double highest) = 0;

    protected:
        ~IEqualizerRunner() = default;
    };

    // Attaches itself to the editor as its audio path state until destroyed.
    CAudioPathController(CAudioEditController& editor, INotifier& notifier, const WorkerSinkFactory& sinks);
    ~CAudioPathController();
    CAudioPathController(const CAudioPathController&) = delete;
    CAudioPathController& operator=(const CAudioPathController&) = delete;

    void SetView(IView* view) { m_view = view; }

    int CurrentButton() const { return m_current.load(); }
    // The dialog's right-click message: the menu that follows acts on this button.
    void SetCurrentButton(int buttonId) { m_current.store(buttonId); }
    bool ModuleActive(int buttonId) const;
    bool PointOn(int pointId) const;

    // Left click on a module button: the block to the other state when the image takes the
    // new "bypass"; the structure is then shown. False (nothing changed) when refused.
    bool ToggleBypass(int buttonId);
    // Click on a log point: its field to the other value; false (unchanged) when refused.
    bool OnPointClicked(int pointId);
    // A menu command on the current button.
    void OnCommand(int command, IEqualizerRunner& runner);
    void OnSettings();
    void OnGraphicEqualizer(IEqualizerRunner& runner);

    // Reads one button's "bypass"; false, nothing changed, when it cannot be read.
    bool ReadBtnState(int buttonId);
    // The nine buttons in id order, stopping at the first that cannot be read.
    bool GetBtnStateValue();
    bool GetPointValue(const std::string& field);
    bool UpdatePointStates();

    // IAudioPathState: posted here, handled below.
    void Refresh() override;
    void SetModuleActive(int buttonId, bool active) override;

    // IAudioPathMessages
    void OnDeviceState(int status) override;
    void OnRefresh() override;
    void OnUpdateBypass(int buttonId, bool active) override;

private:
    static int ModuleIndex(int buttonId);
    static int PointIndex(int pointId);
    void ShowModule(int buttonId);
    void ShowPoint(int pointId);
    void Tell(const std::string& text);

    CAudioEditController& m_editor;
    INotifier& m_notifier;
    IView* m_view = nullptr;
    std::atomic<int> m_current{0};
    std::array<bool, 9> m_modules{};
    std::array<bool, 7> m_points{};
    // Structures whose "bypass" was missing, logged once each.
    std::set<std::string> m_missing;
    std::unique_ptr<IWorkerEventSink> m_sink;
};
