/*
 * Checks how one device's connection record moves between CCommProfile and an XML settings file in
 * a temporary directory. LoadProfile and SaveProfiles work on the section that
 * CCommProfile::Section names for a device, while the fixture's Read and Write reach the same
 * section directly, so a test can prepare or inspect texts without going through the record.
 * FileText looks at the disk instead and so tells a flushed change from one that is still only in
 * memory. Equality, assignment, the fixed-size texts and the summary line are checked on records
 * alone.
 */
#include "core/CXMLAdapter.h"
#include "trace/road/CCommProfile.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

class CCommProfileTest : public ::testing::Test {
protected:
    std::string Read(int device, const char* key)
    {
        bool found = false;
        std::string text = m_store.GetText(CCommProfile::Section(device) + "\\" + key, "<missing>", &found);
        // Looking up an absent key leaves the default behind in the store, so the probe is taken
        // out again. Otherwise a later LoadProfile in the same test would read "<missing>" as a
        // real setting.
        if (!found)
            m_store.Remove(CCommProfile::Section(device) + "\\" + key);
        return text;
    }
    void Write(int device, const char* key, const std::string& text)
    {
        m_store.SetText(CCommProfile::Section(device) + "\\" + key, text);
    }
    // What the file holds after the last flush.
    std::string FileText() { return zirktest::ReadFile(m_path); }

    // The order of these members matters: the path is built from the directory and the store from
    // the path. On destruction the store goes first and the directory last.
    zirktest::TempDir m_dir;
    std::string m_path = m_dir / "config/zirk.xml";
    CXMLAdapter m_store{m_path};
};

// A record in which each field differs from a default-constructed one, for example baud rate
// 921600 against 3000000. A load that skips a field, or a refused load that touches one, therefore
// shows up in a comparison.
CCommProfile Filled()
{
    CCommProfile p;
    p.enabled = 1;
    p.device = 1;
    p.commType = CCommProfile::COMM_USB;
    p.protocolType = CCommProfile::PROTOCOL_AT;
    p.SetDriverName("FTSER2K");
    p.reserved = 9;
    p.comNumber = 7;
    p.baudRate = 921600;
    p.SetComName("/dev/ttyUSB1");
    p.SetReservedText("lib");
    return p;
}

TEST_F(CCommProfileTest, DefaultRecord)
{
    const CCommProfile p;
    EXPECT_EQ(p.enabled, 0);
    EXPECT_EQ(p.device, 0);
    EXPECT_EQ(p.commType, 2);
    EXPECT_EQ(p.protocolType, 1);
    EXPECT_EQ(p.GetDriverName(), "");
    EXPECT_EQ(p.reserved, 0);
    EXPECT_EQ(p.comNumber, 0);
    EXPECT_EQ(p.baudRate, 3000000);
    EXPECT_EQ(p.GetComName(), "");
    EXPECT_EQ(p.GetReservedText(), "");
}

TEST_F(CCommProfileTest, LoadsTheBuiltInDevices)
{
    // Nothing is written beforehand, so these values are what a new store holds for devices 0 and
    // 1.
    CCommProfile p;
    ASSERT_EQ(p.LoadProfile(0, m_store), 0);
    EXPECT_EQ(p.device, 0);
    EXPECT_EQ(p.enabled, 1);
    EXPECT_EQ(p.commType, CCommProfile::COMM_SERIAL);
    EXPECT_EQ(p.protocolType, CCommProfile::PROTOCOL_RAW);
    EXPECT_EQ(p.GetDriverName(), "FTSER2K");
    EXPECT_EQ(p.GetComName(), "USB Serial Port");
    EXPECT_EQ(p.comNumber, 3);
    EXPECT_EQ(p.baudRate, 3000000);

    ASSERT_EQ(p.LoadProfile(1, m_store), 0);
    EXPECT_EQ(p.device, 1);
    EXPECT_EQ(p.enabled, 0);
    EXPECT_EQ(p.comNumber, 4);
    EXPECT_EQ(p.Profile2TxtLog(), "UE No. 1 - settings: Type: Serial, Name: USB Serial Port, Num: 4");
}

TEST_F(CCommProfileTest, DeviceWithoutSectionGetsTheReadDefaults)
{
    // Starting from a filled record proves that absent keys overwrite old values. The defaults
    // used for reading are not those of a new record: the baud rate becomes 0 here, not 3000000.
    CCommProfile p = Filled();
    ASSERT_EQ(p.LoadProfile(3, m_store), 0);
    EXPECT_EQ(p.device, 3);
    EXPECT_EQ(p.enabled, 0);
    EXPECT_EQ(p.commType, CCommProfile::COMM_SERIAL);
    EXPECT_EQ(p.protocolType, CCommProfile::PROTOCOL_RAW);
    EXPECT_EQ(p.GetDriverName(), "USB Serial Port");
    EXPECT_EQ(p.GetComName(), "");
    EXPECT_EQ(p.comNumber, 0);
    EXPECT_EQ(p.baudRate, 0);
    // The section now holds every key with its default.
    EXPECT_EQ(Read(3, "Enabled"), "0");
    EXPECT_EQ(Read(3, "CommunicationType"), "Serial");
    EXPECT_EQ(Read(3, "DriverName"), "USB Serial Port");
    EXPECT_EQ(Read(3, "COMName"), "");
    EXPECT_EQ(Read(3, "COMNumber"), "0");
    EXPECT_EQ(Read(3, "BaudRate"), "0");
    EXPECT_EQ(Read(3, "ProtocolType"), "RawData");
}

TEST_F(CCommProfileTest, LoadRefusesDevicesOutsideZeroToThree)
{
    // 4 is the first number above the range that can be loaded. Saving accepts higher device
    // numbers, as SaveTable shows.
    for (int device : {4, -1, 100}) {
        CCommProfile p = Filled();
        EXPECT_EQ(p.LoadProfile(device, m_store), -1) << device;
        // A refused load leaves the record whole, including its device number, and creates no key
        // in the store.
        EXPECT_TRUE(p == Filled()) << device;
        EXPECT_EQ(Read(device, "Enabled"), "<missing>") << device;
    }
}

TEST_F(CCommProfileTest, TextsThatAreNotExactlyKnownLeaveTheFieldAsItWas)
{
    struct Case {
        const char* protocol;
        const char* comm;
        int expectedProtocol;
        int expectedComm;
    };
    const Case cases[] = {
        {"AT", "USB", CCommProfile::PROTOCOL_AT, CCommProfile::COMM_USB},
        {"RawData", "Serial", CCommProfile::PROTOCOL_RAW, CCommProfile::COMM_SERIAL},
        {"rawdata", "usb", 7, 9},
        {"at", "SERIAL", 7, 9},
        {"", "", 7, 9},
    };
    for (const Case& c : cases) {
        Write(2, "ProtocolType", c.protocol);
        Write(2, "CommunicationType", c.comm);
        Write(2, "Enabled", "5");
        CCommProfile p;
        // 7 and 9 belong to no known protocol or connection type, so a field left alone cannot be
        // mistaken for one set to a default. With "rawdata" and "usb" stored, both numbers survive
        // the load.
        p.protocolType = 7;
        p.commType = 9;
        ASSERT_EQ(p.LoadProfile(2, m_store), 0);
        EXPECT_EQ(p.protocolType, c.expectedProtocol) << c.protocol;
        EXPECT_EQ(p.commType, c.expectedComm) << c.comm;
        EXPECT_EQ(p.enabled, 1) << "non-zero reads as 1";
    }
}

TEST_F(CCommProfileTest, SaveWritesTheSettingsButNotTheEnabledFlag)
{
    CCommProfile p = Filled();
    p.device = 2;
    p.enabled = 1;
    // SaveProfiles is static: what gets saved is the argument, not the object before the dot.
    ASSERT_EQ(p.SaveProfiles(p, m_store), 0);
    const std::string file = FileText();
    EXPECT_NE(file.find("<Device_2_Settings>"), std::string::npos) << "flushed";
    EXPECT_EQ(Read(2, "DriverName"), "FTSER2K");
    EXPECT_EQ(Read(2, "ProtocolType"), "AT");
    EXPECT_EQ(Read(2, "CommunicationType"), "USB");
    EXPECT_EQ(Read(2, "COMName"), "/dev/ttyUSB1");
    EXPECT_EQ(Read(2, "COMNumber"), "7");
    EXPECT_EQ(Read(2, "BaudRate"), "921600");
    // SetEnabled is what stores this key. A save leaves it out, so storing changed settings does
    // not switch a device on or off.
    EXPECT_EQ(Read(2, "Enabled"), "<missing>");

    CCommProfile back;
    ASSERT_EQ(back.LoadProfile(2, m_store), 0);
    EXPECT_EQ(back.commType, CCommProfile::COMM_USB);
    EXPECT_EQ(back.protocolType, CCommProfile::PROTOCOL_AT);
    EXPECT_EQ(back.baudRate, 921600);
}

TEST_F(CCommProfileTest, SaveTable)
{
    struct Case {
        int device;
        int commType;
        int protocolType;
        const char* comName;
        int result;
        const char* savedComm;
        const char* savedProtocol;
        const char* savedName;
    };
    // Devices 4 to 7 are accepted, 8 and -1 refused with nothing written. The port name loses
    // everything up to and including its first closing bracket: "a)b)c" is stored as "b)c", and
    // "(COM3) USB Serial Port" keeps the blank after the bracket. An unknown connection type (3)
    // is stored as empty text, whereas an unknown protocol (5) is stored as RawData.
    const Case cases[] = {
        {4, 2, 1, "(COM3) USB Serial Port", 0, "Serial", "RawData", " USB Serial Port"},
        {7, 1, 0, "no bracket", 0, "USB", "AT", "no bracket"},
        {5, 3, 5, "a)b)c", 0, "", "RawData", "b)c"},
        {6, 2, 1, "ends)", 0, "Serial", "RawData", ""},
        {8, 2, 1, "x", -1, "<missing>", "<missing>", "<missing>"},
        {-1, 2, 1, "x", -1, "<missing>", "<missing>", "<missing>"},
    };
    for (const Case& c : cases) {
        CCommProfile p;
        p.device = c.device;
        p.commType = c.commType;
        p.protocolType = c.protocolType;
        p.SetComName(c.comName);
        EXPECT_EQ(CCommProfile::SaveProfiles(p, m_store), c.result) << c.device;
        EXPECT_EQ(Read(c.device, "CommunicationType"), c.savedComm) << c.device;
        EXPECT_EQ(Read(c.device, "ProtocolType"), c.savedProtocol) << c.device;
        EXPECT_EQ(Read(c.device, "COMName"), c.savedName) << c.device;
    }
}

TEST_F(CCommProfileTest, SetEnabledStoresTheValueAndWritesOneOrZero)
{
    CCommProfile p;
    p.device = 6; // no device check here
    ASSERT_EQ(p.SetEnabled(5, m_store), 0);
    // The field keeps the 5 it was given while the file gets "1", so a later load would give 1.
    EXPECT_EQ(p.IsEnabled(), 5);
    EXPECT_EQ(Read(6, "Enabled"), "1");
    EXPECT_NE(FileText().find("<Device_6_Settings>"), std::string::npos);
    ASSERT_EQ(p.SetEnabled(0, m_store), 0);
    EXPECT_EQ(p.IsEnabled(), 0);
    EXPECT_EQ(Read(6, "Enabled"), "0");
}

TEST_F(CCommProfileTest, FailedWriteIsNotReportedAsSaved)
{
    // With its directory gone, the store can no longer write the file, which makes both calls
    // below fail.
    std::filesystem::remove_all(m_dir / "config");
    CCommProfile p;
    p.device = 1;
    EXPECT_EQ(p.SaveProfiles(p, m_store), -1);
    EXPECT_EQ(p.SetEnabled(1, m_store), -1);
    // The field has changed although the write failed, so the return value is what tells whether
    // the setting was stored.
    EXPECT_EQ(p.IsEnabled(), 1);
}

TEST_F(CCommProfileTest, EqualityAndAssignment)
{
    const CCommProfile a = Filled();
    CCommProfile b = Filled();
    EXPECT_TRUE(a == b);
    b.SetDriverName("ftser2k");
    EXPECT_FALSE(a == b) << "texts compare with case";
    EXPECT_TRUE(a != b);
    // Assignment restores b completely here because a has a driver name; an empty one would have
    // left b's name in place.
    b = a;
    b.reserved = 10;
    EXPECT_TRUE(a != b);
    b = a;
    b.SetReservedText("other");
    EXPECT_TRUE(a != b);

    // An empty driver name does not overwrite one that is set; a copy takes it as it is.
    CCommProfile noDriver = Filled();
    noDriver.SetDriverName("");
    noDriver.comNumber = 12;
    CCommProfile target = Filled();
    // After this the two records still differ: target has taken port number 12 but kept its own
    // driver name. Code that needs an exact duplicate must copy-construct.
    target = noDriver;
    EXPECT_EQ(target.GetDriverName(), "FTSER2K");
    EXPECT_EQ(target.comNumber, 12);
    const CCommProfile copy(noDriver);
    EXPECT_EQ(copy.GetDriverName(), "");
    EXPECT_TRUE(copy == noDriver);

    CCommProfile& self = target;
    target = self;
    EXPECT_EQ(target.comNumber, 12);
}

TEST_F(CCommProfileTest, LongTextsAreCutAtACharacterBoundary)
{
    CCommProfile p;
    // One byte of the field is for the terminator, so after these letters a single byte is free.
    // The next character needs two and is dropped whole, rather than leaving half of it at the
    // end.
    std::string name(CCommProfile::kTextSize - 2, 'a');
    name += "\xC3\xA9\xC3\xA9"; // two-byte characters across the end of the field
    p.SetComName(name);
    const std::string held = p.GetComName();
    EXPECT_EQ(held, std::string(CCommProfile::kTextSize - 2, 'a'));
    EXPECT_EQ(p.comName[CCommProfile::kTextSize - 1], '\0');

    // A library that fills a text to the brim without its terminator is read within bounds.
    std::memset(p.reservedText, 'z', CCommProfile::kTextSize);
    // The result has the full kTextSize characters, so reading stops at the field's size when no
    // zero byte turns up.
    EXPECT_EQ(p.GetReservedText(), std::string(CCommProfile::kTextSize, 'z'));
}

TEST_F(CCommProfileTest, SummaryLine)
{
    CCommProfile p;
    p.device = 2;
    p.SetComName("/dev/ttyACM0");
    p.comNumber = 5;
    EXPECT_EQ(p.Profile2TxtLog(), "UE No. 2 - settings: Type: Serial, Name: /dev/ttyACM0, Num: 5");
    p.commType = CCommProfile::COMM_USB;
    EXPECT_EQ(p.Profile2TxtLog(), "UE No. 2 - settings: Type: USB, Name: /dev/ttyACM0, Num: 5");
    // 0 is neither USB nor serial; the summary names such a type "unknown" instead of leaving the
    // word out.
    p.commType = 0;
    EXPECT_EQ(p.Profile2TxtLog(), "UE No. 2 - settings: Type: unknown, Name: /dev/ttyACM0, Num: 5");
}

} // namespace
