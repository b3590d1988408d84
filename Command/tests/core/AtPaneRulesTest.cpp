// The pane's rules on their own: port texts, baud texts, font sizes, which messages show and
// how their lines read.
#include "core/CAtPaneController.h"
#include "platform/PlatformTypes.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CCommProfile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PortCase {
    const char* text;
    int comNumber;
    const char* name;
};

TEST(AtPaneRules, PortTextGivesComNumberAndName)
{
    const PortCase cases[] = {
        {"(COM7) - USB Serial Port", 7, "USB Serial Port"},
        {"(COM12) - Prolific USB-to-Serial", 12, "Prolific USB-to-Serial"},
        {"(COM1003) - /dev/pts/3", 1003, "/dev/pts/3"},
        // No closing parenthesis: the whole text, trimmed.
        {"  /dev/ttyUSB0 ", 0, "/dev/ttyUSB0"},
        // The hyphen lies more than 11 characters after the parenthesis: all after it.
        {"(COM5) Prolific USB-to-Serial", 5, "Prolific USB-to-Serial"},
        // A hyphen close by is taken as the separator, wherever it is.
        {"(COM3) ab-cdef", 3, "def"},
        // No ports at all: the empty text.
        {"", 0, ""},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.text);
        CCommProfile profile;
        profile.device = CAtPaneController::kDevice;
        CAtPaneController::GetSerialSetting(c.text, "115200", profile);
        EXPECT_EQ(profile.comNumber, c.comNumber);
        EXPECT_EQ(profile.GetComName(), c.name);
        EXPECT_EQ(profile.baudRate, 115200);
    }
}

TEST(AtPaneRules, BaudTextIsReadAsANumber)
{
    const std::pair<const char*, int> cases[] = {{"921600", 921600}, {" 9600", 9600}, {"fast", 0}, {"", 0}};
    for (const auto& [text, baud] : cases)
        EXPECT_EQ(CAtPaneController::BaudOf(text), baud) << text;
}

TEST(AtPaneRules, FontSizeOutsideTenToThirtyIsSixteen)
{
    const std::pair<int, int> cases[] = {{9, 16}, {10, 10}, {24, 24}, {30, 30}, {31, 16}, {-1, 16}};
    for (const auto& [size, shown] : cases)
        EXPECT_EQ(CAtPaneController::FontSizeFor(size), shown) << size;
}

std::shared_ptr<CZIRKMessage> Text(int device, int protocol, int source, const std::string& text)
{
    return CZIRKMessage::Create(protocol, source, device, reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()), 0, 0);
}

TEST(AtPaneRules, OnlyTextOfSlotTwoIsShown)
{
    struct Case {
        int device;
        int protocol;
        bool shown;
    };
    const Case cases[] = {{2, 0, true}, {0, 0, false}, {1, 0, false}, {2, 1, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(CAtPaneController::IsShown(*Text(c.device, c.protocol, 1, "OK\r\n")), c.shown)
            << "device " << c.device << " protocol " << c.protocol;
    }
}

TEST(AtPaneRules, LineHasTimeTextAndColourOfItsSource)
{
    SYSTEMTIME time{};
    time.wHour = 7;
    time.wMinute = 5;
    time.wSecond = 3;
    time.wMilliseconds = 42;
    EXPECT_EQ(CAtPaneController::LineOf(*Text(2, 0, CZIRKMessage::SOURCE_COMMAND, "AT\r\n"), time),
              (CAtPaneController::Line{"[07:05:03.042]AT\r\n", CAtPaneController::kCommandColor}));
    EXPECT_EQ(CAtPaneController::LineOf(*Text(2, 0, CZIRKMessage::SOURCE_DEVICE, "OK\r\n"), time),
              (CAtPaneController::Line{"[07:05:03.042]OK\r\n", CAtPaneController::kReplyColor}));
    // Bytes that are no UTF-8 are shown as replacement characters, not dropped.
    EXPECT_EQ(CAtPaneController::LineOf(*Text(2, 0, CZIRKMessage::SOURCE_DEVICE, "O\xffK\r\n"), time).text,
              "[07:05:03.042]O\xEF\xBF\xBDK\r\n");
}

} // namespace
