#pragma once
#include "AudioExchangeReport.h"
#include "AudioStructRecord.h"
#include "IAudioAtLink.h"

#include "Sue/CSueMemberList.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// The command side of the audio path pane: its eleven structure buttons as data, the
// "AT+MVADCFG=" command of one structure or of a batch of changed structures, and the bypass
// rule that keeps a module button in step with its structure's "bypass" field.
//
// Command: "AT+MVADCFG=<mode>, <direction>, <device>, \"<module>\"" (the AMR button always
// -1, -1, -1), then one argument per value line after the first, without a blank: ",<n>" for
// a value "0x..." (its 32 bits as signed decimal), ",<value>" as it is otherwise.
//
// Threading: the static rules anywhere; the sends on the edit controller's worker (one at a
// time, each waiting up to 5,000 ms for the device). The online flag may be set from any
// thread.
class CAudioPathCommands {
public:
    struct Button {
        int id;
        const char* structName;
        int direction; // 0 TX, 1 RX, -1 none
        const char* module;
    };
    static constexpr int kFirstModuleButton = 13004;
    static constexpr int kLastModuleButton = 13012;
    static constexpr int kAmrButton = 13013;
    static constexpr int kCodecButton = 13024;
    static constexpr int kTimeoutMs = 5000;
    static constexpr const char* kPrefix = "AT+MVADCFG=";
    static constexpr const char* kUnavailable =
        "AT Command's device is unavailable, please open command pane and open uart.!";
    static constexpr const char* kSendFailed = "Send AT Command failed, please check it!";
    static constexpr const char* kNullCommand = "Error: at command is null!";

    // The table in the pane's order.
    static const std::vector<Button>& Buttons();
    // The button of that id, or null.
    static const Button* Find(int id);
    // One of the nine buttons that switch a block between active and bypassed.
    static bool IsModuleButton(int id);

    // "AT+MVADCFG=" and the button's four arguments for the mode value (mode in the high 16
    // bits, device in the low); only the prefix for an id without a module.
    static std::string BuildADCfgCommand(int buttonId, uint32_t modeValue);
    // The command of one changed structure, its label as the module name.
    static std::string BatchCommand(const AudioChangedStruct& changed);
    // One argument per line after the first.
    static void AppendValueLines(std::string& command, const std::vector<std::string>& lines);
    static std::string ValueArgument(const std::string& value);

    // The state (true: active) that a "bypass" line or member gives a module button; none for
    // another button or when the structure has no such line after its first.
    static std::optional<bool> BypassFromLines(int buttonId, const std::vector<std::string>& lines);
    static std::optional<bool> BypassFromMembers(int buttonId, const std::vector<CSueMemberList::Member>& members);

    explicit CAudioPathCommands(IAudioAtLink& link);

    IAudioAtLink& Link() { return m_link; }
    void SetOnline(bool online) { m_online.store(online); }
    bool IsOnline() const { return m_online.load(); }

    // One structure's values: -1 for no button or too few lines, or a failed send (told);
    // 0 when sent, or outside device mode (nothing sent).
    int OnUpdateStruct(int buttonId, const std::vector<std::string>& lines, uint32_t modeValue, bool deviceMode,
                       AudioExchangeReport& report);
    // One command per changed structure, in order, until one fails: -1 then (told), else 0.
    int OnSaveBatch(const std::deque<AudioChangedStruct>& changed, AudioExchangeReport& report);
    // False (told unless offline) when the command did not go out or got no "OK".
    bool SendCommand(const std::string& command, AudioExchangeReport& report);

private:
    IAudioAtLink& m_link;
    std::atomic<bool> m_online{false};
};
