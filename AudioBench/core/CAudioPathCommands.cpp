/*
 * Builds the configuration commands for the audio path buttons and sends them over the AT link.
 * OnUpdateStruct and OnSaveBatch each make a prefix with four arguments, append the values through
 * AppendValueLines and hand the text to SendCommand, the one place that talks to the device. The
 * bypass functions work without the link and derive a module button's state from a structure's
 * text lines or its raw members.
 */
#include "CAudioPathCommands.h"

#include "core/CLog.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace {

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// A number with its base taken from its prefix; none for a text that is not wholly one.
std::optional<long long> Number(const std::string& text)
{
    // Without this check strtoll would stop at the terminator of an empty text at once, and the
    // text would pass as 0.
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    // Base 0 lets the prefix decide: "0x10" is 16, "010" is 8 and "10" is 10.
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return value;
}

// Reads the bytes low byte first and extends the sign from their own width: the single byte FF
// gives -1, the bytes FF 00 give 255. Sizes other than 1, 2 and 4 give 0.
int64_t SignedOfSize(const std::vector<uint8_t>& bytes)
{
    switch (bytes.size()) {
    case 1:
        return static_cast<int8_t>(bytes[0]);
    case 2:
        return static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
    case 4:
        return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                                    (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
    default:
        return 0;
    }
}

std::string Arguments(int mode, int direction, int device, const std::string& module)
{
    return std::to_string(mode) + ", " + std::to_string(direction) + ", " + std::to_string(device) + ", \"" +
           module + "\"";
}

} // namespace

const std::vector<CAudioPathCommands::Button>& CAudioPathCommands::Buttons()
{
    static const std::vector<Button> kButtons = {
        {13004, "AecConfig_t", 0, "AEC"},
        {13005, "AnsConfig_t", 0, "ANS"},
        {13006, "DrcConfig_t", 0, "DRC"},
        {13008, "AgcConfig_t", 0, "AGC"},
        {13007, "EqConfig_t", 0, "EQ"},
        {13010, "EqConfig_t", 1, "EQ"},
        {13009, "AgcConfig_t", 1, "AGC"},
        {13012, "DrcConfig_t", 1, "DRC"},
        {13011, "AnsConfig_t", 1, "ANS"},
        {kAmrButton, "AudioParaCfgAmr_t", -1, "AMR"},
        {kCodecButton, "AudioParaCfgCodec_t", -1, "CODEC"},
    };
    return kButtons;
}

// Searches by id because the table follows the pane's order, not the order of the ids. The pointer
// stays valid, as the table is static and constant.
const CAudioPathCommands::Button* CAudioPathCommands::Find(int id)
{
    for (const Button& button : Buttons())
        if (button.id == id)
            return &button;
    return nullptr;
}

bool CAudioPathCommands::IsModuleButton(int id)
{
    return id >= kFirstModuleButton && id <= kLastModuleButton;
}

std::string CAudioPathCommands::BuildADCfgCommand(int buttonId, uint32_t modeValue)
{
    const Button* button = Find(buttonId);
    if (!button)
        return kPrefix;
    if (buttonId == kAmrButton)
        return kPrefix + Arguments(-1, -1, -1, button->module);
    // For button 13004 and mode value 0x00020001 the arguments are 2, 0, 1, "AEC".
    return kPrefix + Arguments(static_cast<int>(modeValue >> 16), button->direction,
                               static_cast<int>(modeValue & 0xFFFF), button->module);
}

std::string CAudioPathCommands::BatchCommand(const AudioChangedStruct& changed)
{
    std::string command =
        kPrefix + Arguments(changed.record.mode, changed.record.direct, changed.record.device, changed.label);
    AppendValueLines(command, changed.lines);
    return command;
}

void CAudioPathCommands::AppendValueLines(std::string& command, const std::vector<std::string>& lines)
{
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> words = Words(lines[i]);
        // The comma goes in even when the line has no value, so later arguments keep their
        // position: after the first line, "a 0x10", "b" and "c 3" append ",16,,3".
        command += ',';
        if (words.size() >= 2)
            command += ValueArgument(words[1]);
    }
}

std::string CAudioPathCommands::ValueArgument(const std::string& value)
{
    if (value.rfind("0x", 0) != 0)
        return value;
    const std::optional<long long> number = Number(value);
    // A field's 32 bits as the device reads them back; anything wider goes as it is written.
    if (!number || *number < INT32_MIN || *number > static_cast<long long>(UINT32_MAX))
        return value;
    // Going through 32 unsigned bits turns 0xFFFFFFFF into -1 and leaves 0x10 as 16.
    return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(*number)));
}

std::optional<bool> CAudioPathCommands::BypassFromLines(int buttonId, const std::vector<std::string>& lines)
{
    if (!IsModuleButton(buttonId))
        return std::nullopt;
    std::optional<bool> active;
    for (size_t i = 1; i < lines.size(); ++i) {
        // Matches by the start of the line, and the last matching line decides the state.
        if (lines[i].rfind("bypass", 0) != 0)
            continue;
        const std::vector<std::string> words = Words(lines[i]);
        const std::optional<long long> value = words.size() >= 2 ? Number(words[1]) : std::nullopt;
        // The field says bypassed, the result says active, so "bypass 1" gives false. A value that
        // is absent or no number counts as 0 and gives true.
        active = value.value_or(0) == 0;
    }
    return active;
}

std::optional<bool> CAudioPathCommands::BypassFromMembers(int buttonId,
                                                          const std::vector<CSueMemberList::Member>& members)
{
    if (!IsModuleButton(buttonId))
        return std::nullopt;
    std::optional<bool> active;
    // Starts at 1 as BypassFromLines does, but here the name must match exactly.
    for (size_t i = 1; i < members.size(); ++i)
        if (members[i].name == "bypass")
            active = SignedOfSize(members[i].bytes) == 0;
    return active;
}

CAudioPathCommands::CAudioPathCommands(IAudioAtLink& link) : m_link(link) {}

int CAudioPathCommands::OnUpdateStruct(int buttonId, const std::vector<std::string>& lines, uint32_t modeValue,
                                       bool deviceMode, AudioExchangeReport& report)
{
    if (buttonId == -1)
        return -1;
    std::string command = BuildADCfgCommand(buttonId, modeValue);
    // Tested before the number of lines, so outside device mode even an empty structure returns 0.
    if (!deviceMode)
        return 0;
    if (lines.size() <= 1)
        return -1;
    AppendValueLines(command, lines);
    // While offline SendCommand fails without a message, so the text told here is then the only
    // one.
    if (!SendCommand(command, report)) {
        report.Tell("Update struct failed! AT: '" + command + "'");
        return -1;
    }
    return 0;
}

int CAudioPathCommands::OnSaveBatch(const std::deque<AudioChangedStruct>& changed, AudioExchangeReport& report)
{
    // Commands sent before a failure are not taken back; the device may hold the first part of the
    // batch.
    for (const AudioChangedStruct& one : changed) {
        const std::string command = BatchCommand(one);
        if (!SendCommand(command, report)) {
            report.Tell("Save batch CMD failed! AT: '" + command + "'");
            return -1;
        }
    }
    return 0;
}

// Checks from the cheapest condition to the link itself, then blocks until the device answers or
// kTimeoutMs runs out. A dead link also sets openAtPane in the report, beside the message; the
// other failures leave that flag alone.
bool CAudioPathCommands::SendCommand(const std::string& command, AudioExchangeReport& report)
{
    if (!m_online.load())
        return false;
    if (command.empty()) {
        report.Tell(kNullCommand);
        return false;
    }
    if (!m_link.IsAlive()) {
        report.Tell(kUnavailable);
        report.openAtPane = true;
        return false;
    }
    std::vector<std::string> replies;
    const int result = m_link.SendATAndWait(command, replies, kTimeoutMs, IAudioAtLink::lineEndCr);
    if (result != 0) {
        ZLOG_WARNING("%s: result %d", command.c_str(), result);
        report.Tell(kSendFailed);
        return false;
    }
    return true;
}
