// The audio module's AT texts: the structure commands of the audio path buttons with their
// value lines and the bypass rule, and the image's hexadecimal reply and data line with
// their check value.
#include "AudioEditTestSupport.h"

#include "core/CAudioImageExchange.h"
#include "core/CAudioPathCommands.h"

#include <gtest/gtest.h>

using namespace edittest;

namespace {

// Checks the texts the audio module exchanges with a device, in three steps. The static builders
// of CAudioPathCommands are called directly, with no link behind them. AudioPathSendTest then
// sends the same texts through a ScriptedLink, whose return value decides success, and reads the
// commands and the AudioExchangeReport afterwards. Last, CAudioImageExchange turns an image into a
// line of digits and back, on images from ImageWithChecksum, whose check value is chosen so that
// its byte order can be seen.
TEST(AudioPathCommands, ButtonsCommandsAndValueLines)
{
    // The arguments are mode, direction and device. ModeValue(1, 2) supplies the first and the
    // last, and the button supplies the direction and the label: 0 for 13004, 1 for 13011, and -1
    // for 13024.
    EXPECT_EQ(CAudioPathCommands::BuildADCfgCommand(13004, ModeValue(1, 2)), "AT+MVADCFG=1, 0, 2, \"AEC\"");
    EXPECT_EQ(CAudioPathCommands::BuildADCfgCommand(13011, ModeValue(2, 3)), "AT+MVADCFG=2, 1, 3, \"ANS\"");
    EXPECT_EQ(CAudioPathCommands::BuildADCfgCommand(13024, ModeValue(0, 1)), "AT+MVADCFG=0, -1, 1, \"CODEC\"");
    // The AMR button ignores the mode value, so two different ones must give the same three -1
    // arguments.
    for (uint32_t modeValue : {ModeValue(0, 0), ModeValue(2, 3)})
        EXPECT_EQ(CAudioPathCommands::BuildADCfgCommand(13013, modeValue), "AT+MVADCFG=-1, -1, -1, \"AMR\"");
    // A button id without a structure leaves the bare prefix, with no arguments and no label.
    EXPECT_EQ(CAudioPathCommands::BuildADCfgCommand(13015, 0), "AT+MVADCFG=");

    // Only a lower-case 0x with valid digits that fit 32 bits is converted, and to a signed
    // decimal: 0xFFFFFFFF becomes -1. The other values pass through unchanged, including 0X1F and
    // the nine-digit 0x1FFFFFFFF.
    struct Case {
        const char* value;
        const char* argument;
    } const cases[] = {
        {"0x1F", "31"},   {"abc", "abc"},         {"0X1F", "0X1F"}, {"-3", "-3"},
        {"0xFFFFFFFF", "-1"}, {"0x1FFFFFFFF", "0x1FFFFFFFF"}, {"0xZZ", "0xZZ"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAudioPathCommands::ValueArgument(c.value), c.argument) << c.value;
    std::string command = "X";
    // The first line names the structure and adds nothing. Each later line adds a comma and its
    // value with the blanks trimmed, and "empty" has no value, which leaves the trailing comma.
    CAudioPathCommands::AppendValueLines(command, {"AecConfig_t ", "bypass 0x1F", "  gain   abc  ", "empty"});
    EXPECT_EQ(command, "X,31,abc,");
}

TEST(AudioPathCommands, TheBypassFieldDecidesAModuleButtonsState)
{
    // The state is the reverse of the field: bypass 0 gives true and bypass 1 gives false. AMR
    // gives no state even when its lines hold a bypass field.
    EXPECT_EQ(CAudioPathCommands::BypassFromLines(13004, {"AecConfig_t ", "tailLength 1", "bypass 0x0"}), true);
    EXPECT_EQ(CAudioPathCommands::BypassFromLines(13012, {"DrcConfig_t ", "bypass 1"}), false);
    EXPECT_EQ(CAudioPathCommands::BypassFromLines(13013, {"AudioParaCfgAmr_t ", "bypass 1"}), std::nullopt);
    EXPECT_EQ(CAudioPathCommands::BypassFromLines(13004, {"bypass 1"}), std::nullopt)
        << "the first line is the structure";
    using Member = CSueMemberList::Member;
    // Both bytes set read as a nonzero bypass, hence false.
    const std::vector<Member> members = {{"AecConfig_t", "", {}}, {"bypass", "", {0xFF, 0xFF}}};
    EXPECT_EQ(CAudioPathCommands::BypassFromMembers(13004, members), false);
    const std::vector<Member> odd = {{"AecConfig_t", "", {}}, {"bypass", "", {1, 0, 0}}};
    EXPECT_EQ(CAudioPathCommands::BypassFromMembers(13004, odd), true) << "a size of 3 counts as 0";
}

class AudioPathSendTest : public ::testing::Test {
protected:
    void SetUp() override { m_commands.SetOnline(true); }
    // The record takes the direction before the mode, unlike the parameters here. The line "S "
    // stands for the structure name, so the values sent are 1,3.
    static AudioChangedStruct Changed(const char* label, int mode, int direct, int device)
    {
        AudioChangedStruct changed;
        changed.record = {"", "", direct, mode, device, -1};
        changed.label = label;
        changed.lines = {"S ", "bypass 0x1", "level 3"};
        return changed;
    }
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> sent;
        for (const auto& s : m_link.Commands()) {
            EXPECT_EQ(s.lineEnd, IAudioAtLink::lineEndCr);
            sent.push_back(s.command);
        }
        return sent;
    }

    // m_commands is constructed on m_link, so m_link has to be declared before it.
    ScriptedLink m_link;
    CAudioPathCommands m_commands{m_link};
    AudioExchangeReport m_report;
};

TEST_F(AudioPathSendTest, ABatchStopsAtItsFirstFailedCommand)
{
    int count = 0;
    // A nonzero result from the script means failure, so the second of the three commands fails.
    m_link.SetScript([&](const std::string&, std::vector<std::string>&) { return ++count == 2 ? 1 : 0; });
    const std::deque<AudioChangedStruct> batch = {Changed("AEC", 1, 0, 2), Changed("ANS", 0, 1, 3),
                                                  Changed("AGC", 2, 0, 0)};
    EXPECT_EQ(m_commands.OnSaveBatch(batch, m_report), -1);
    // The failed ANS command is still among those sent, while AGC after it never reaches the link.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AT+MVADCFG=1, 0, 2, \"AEC\",1,3", "AT+MVADCFG=0, 1, 3, \"ANS\",1,3"}));
    const std::string failed = "Save batch CMD failed! AT: 'AT+MVADCFG=0, 1, 3, \"ANS\",1,3'";
    // Two messages are expected in this order: the one for the failed send, then the batch's own
    // with the full command text.
    EXPECT_EQ(m_report.messages, (std::vector<std::string>{CAudioPathCommands::kSendFailed, failed}));
    AudioExchangeReport empty;
    EXPECT_EQ(m_commands.OnSaveBatch({}, empty), 0);
}

TEST_F(AudioPathSendTest, OneStructureIsSentOnlyOnlineInDeviceModeWithItsValues)
{
    const std::vector<std::string> lines = {"AecConfig_t ", "bypass 0", "gain 0x10"};
    EXPECT_EQ(m_commands.OnUpdateStruct(13004, lines, ModeValue(1, 2), true, m_report), 0);
    EXPECT_EQ(Sent(), std::vector<std::string>{"AT+MVADCFG=1, 0, 2, \"AEC\",0,16"});
    // In file mode the call succeeds without sending, whereas an unknown button or a structure
    // without value lines fails. None of the three leaves a message, and the count of sent
    // commands stays at 1.
    EXPECT_EQ(m_commands.OnUpdateStruct(13004, lines, 0, false, m_report), 0) << "file mode";
    EXPECT_EQ(m_commands.OnUpdateStruct(-1, lines, 0, true, m_report), -1);
    EXPECT_EQ(m_commands.OnUpdateStruct(13004, {"AecConfig_t "}, 0, true, m_report), -1);
    EXPECT_EQ(m_link.Commands().size(), 1u);
    EXPECT_TRUE(m_report.messages.empty());

    // Offline: nothing sent, and only the caller's failure is told.
    m_commands.SetOnline(false);
    EXPECT_EQ(m_commands.OnUpdateStruct(13004, lines, ModeValue(1, 2), true, m_report), -1);
    EXPECT_EQ(m_report.messages,
              std::vector<std::string>{"Update struct failed! AT: 'AT+MVADCFG=1, 0, 2, \"AEC\",0,16'"});
    EXPECT_EQ(m_link.Commands().size(), 1u);

    // Slot 2 down: said, and the AT command pane is to come up.
    m_commands.SetOnline(true);
    m_link.SetAlive(false);
    AudioExchangeReport down;
    EXPECT_FALSE(m_commands.SendCommand("AT", down));
    EXPECT_TRUE(down.openAtPane);
    EXPECT_EQ(down.messages, std::vector<std::string>{CAudioPathCommands::kUnavailable});
}

// The image's bytes whose check value is wanted: two bytes searched for at its end.
std::vector<uint8_t> ImageWithChecksum(uint16_t wanted)
{
    std::vector<uint8_t> image = {0x10, 0x20, 0x30, 0, 0};
    // The counter is wider than 16 bits so that the loop can pass 0xFFFF and end. With the first
    // three bytes fixed, each pair of tail bytes gives a different check value, so the search
    // finds any wanted one.
    for (uint32_t tail = 0; tail <= 0xFFFF; ++tail) {
        image[3] = static_cast<uint8_t>(tail);
        image[4] = static_cast<uint8_t>(tail >> 8);
        if (CAudioImageExchange::Checksum(image.data(), image.size()) == wanted)
            return image;
    }
    return {};
}

TEST(AudioImageText, TheDataLineEndsInTheCheckValueLowByteFirst)
{
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0x4B37 is the well-known CRC-16/MODBUS result for these nine digits.
    EXPECT_EQ(CAudioImageExchange::Checksum(digits, 9), 0x4B37);
    const std::vector<uint8_t> image = ImageWithChecksum(0x1234);
    ASSERT_FALSE(image.empty());
    const std::string line = CAudioImageExchange::DataLine(image);
    EXPECT_EQ(line.size(), 2 * image.size() + 4);
    EXPECT_EQ(line.substr(line.size() - 4), "3412");
    EXPECT_EQ(line.substr(0, 6), "102030");
    // The announced 14 is the length of the data line in characters: 5 image bytes make 10 digits,
    // and the check value adds 4.
    EXPECT_EQ(CAudioImageExchange::AnnounceCommand(image.size()), "AT+FWRITEAUDIO=14, 100");
    // Past 65,535 bytes the check value runs on over the next run.
    std::vector<uint8_t> big(70000, 0x5A);
    // A plain bitwise calculation serves as the reference. A length cut to 16 bits would cover
    // just 4,464 of the 70,000 bytes and give a different result.
    uint16_t crc = 0xFFFF;
    for (uint8_t b : big) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    EXPECT_EQ(CAudioImageExchange::Checksum(big.data(), big.size()), crc);
}

TEST(AudioImageText, AReadReplyGivesTheImageOnlyWithWholeDigitsAndAMatchingCheckValue)
{
    const std::vector<uint8_t> image = ImageWithChecksum(0x1234);
    const std::string line = CAudioImageExchange::DataLine(image);
    std::string lower = line;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The lines after the first are joined before decoding: a cut after 5 digits falls inside a
    // byte and must still work. The wrong check value differs from the right 3412 in its last
    // digit alone.
    struct Case {
        const char* title;
        std::vector<std::string> replies;
        bool ok;
    } const cases[] = {
        {"upper case in pieces", {"+FREADAUDIO: 5", line.substr(0, 5), line.substr(5)}, true},
        {"lower case", {"+FREADAUDIO: 5", lower}, true},
        {"one line only", {"+FREADAUDIO: 5"}, false},
        {"no lines", {}, false},
        {"the first line is skipped", {line}, false},
        {"cut short", {"+FREADAUDIO: 5", line.substr(0, line.size() - 2)}, false},
        {"an odd number of digits", {"+FREADAUDIO: 5", line + "0"}, false},
        {"a non-digit", {"+FREADAUDIO: 5", "G" + line.substr(1)}, false},
        {"a wrong check value", {"+FREADAUDIO: 5", line.substr(0, line.size() - 4) + "3413"}, false},
    };
    for (const Case& c : cases) {
        // The preset 9 shows that a failed decoding leaves the caller's buffer as it was.
        std::vector<uint8_t> decoded = {9};
        std::string reason;
        EXPECT_EQ(CAudioImageExchange::DecodeReply(c.replies, decoded, reason), c.ok) << c.title;
        EXPECT_EQ(decoded, c.ok ? image : std::vector<uint8_t>{9}) << c.title;
        EXPECT_EQ(reason.empty(), c.ok) << c.title << ": " << reason;
    }
}

} // namespace
