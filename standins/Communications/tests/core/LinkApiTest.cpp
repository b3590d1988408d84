// The library's exports as callers see them: names, arguments, results.
#include "CommTestSupport.h"
#include "CPseudoTerminal.h"
#include "CSerialPorts.h"
#include "TraceLogCapture.h"
#include "platform/CProcessRunner.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <sstream>

using namespace commtest;

namespace {
// Runs while the globals are initialised, so the environment is registered before the tests start.
// GoogleTest owns the object and deletes it; the pointer only lets the call stand at namespace
// scope.
auto* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);
} // namespace

TEST(LinkApiTest, TheLibraryExportsEveryFunctionUnmangledAndNothingElse)
{
    ProcessRequest request;
    request.argv = {"nm", "-D", "--defined-only", std::string(ZIRK_PROGRAM_DIR "/libCommunications.so")};
    const ProcessResult nm = CProcessRunner::Run(request);
    ASSERT_TRUE(nm.Succeeded()) << nm.error << nm.err;
    std::set<std::string> functions;
    std::istringstream lines(nm.out);
    std::string address, type, name;
    // For each defined symbol nm prints an address, a type and a name, so three reads take one
    // line. Type T is global code; symbols of other types are not compared.
    while (lines >> address >> type >> name)
        if (type == "T")
            functions.insert(name);
    const std::set<std::string> expected = {
        "Init", "Term", "ActiveDevDlg", "global_comm_SendCommand", "global_comm_RegMessageFunc",
        "global_comm_UnregMessageFunc", "global_comm_GetCommSettings", "global_comm_RegStatusFunc",
        "global_comm_GetConnectionStatus", "global_comm_EnableDev", "global_comm_DisableDev",
        "global_comm_ChangeBaudrate", "global_comm_RegThroughputFunc", "global_comm_UnRegThroughputFunc",
        "global_comm_GetStoredDumpSize", "global_comm_SetDbNewFormat", "global_comm_GetAllSerialPort",
        "global_comm_SetCommSettings", "global_comm_UpdateCurrDrvName", "global_comm_SetRecvDumpTitle"};
    // Comparing whole sets finds a lost export as well as an extra one, so a new export has to be
    // added to the list above. A function without C linkage would show up under its mangled name.
    EXPECT_EQ(functions, expected);
}

TEST(LinkApiTest, DeviceNumbersOutsideTheSlotsAndBadArgumentsAreRefused)
{
    unsigned char data[] = {'A', 'T', '\r'};
    // -1 and 3 lie directly beside the valid slots 0 to 2, and 100 is far outside.
    for (int device : {-1, 3, 100}) {
        EXPECT_EQ(global_comm_SendCommand(device, 0, data, 3), COMM_BAD_ARGUMENT) << device;
        EXPECT_EQ(global_comm_EnableDev(device), COMM_BAD_ARGUMENT) << device;
        EXPECT_EQ(global_comm_DisableDev(device), COMM_BAD_ARGUMENT) << device;
        // The answer to a bad number depends on the export: -1 where the result is a status, 0
        // where 1 means success, COMM_BAD_ARGUMENT elsewhere.
        EXPECT_EQ(global_comm_GetConnectionStatus(device), -1) << device;
        EXPECT_EQ(global_comm_ChangeBaudrate(device, 1, 0), 0) << device;
        EXPECT_EQ(global_comm_SetDbNewFormat(device, 100), COMM_BAD_ARGUMENT) << device;
        CCommProfile profile;
        EXPECT_EQ(global_comm_GetCommSettings(device, &profile), COMM_BAD_ARGUMENT) << device;
        // This export takes the device number from the record and not as an argument, so it is set
        // just before the call.
        profile.device = device;
        EXPECT_EQ(global_comm_SetCommSettings(profile), COMM_BAD_ARGUMENT) << device;
    }
    EXPECT_EQ(global_comm_GetCommSettings(0, nullptr), COMM_BAD_ARGUMENT);
    EXPECT_EQ(global_comm_UpdateCurrDrvName(nullptr), COMM_BAD_ARGUMENT);
    EXPECT_EQ(global_comm_RegThroughputFunc(nullptr, nullptr), COMM_BAD_ARGUMENT);
    // A closed device takes nothing, and an empty message is no message.
    EXPECT_EQ(global_comm_SendCommand(1, 0, data, 3), COMM_NOT_OPEN);
    // Device 1 is closed here too, yet the answer is COMM_BAD_ARGUMENT: the data is judged before
    // the state of the device.
    EXPECT_EQ(global_comm_SendCommand(1, 0, data, 0), COMM_BAD_ARGUMENT);
    EXPECT_EQ(global_comm_SendCommand(1, 0, nullptr, 3), COMM_BAD_ARGUMENT);
    // A valid slot that is closed gives 0, unlike the -1 of a number without a slot.
    EXPECT_EQ(global_comm_GetConnectionStatus(1), 0);
    EXPECT_EQ(global_comm_DisableDev(1), 0) << "disabling a closed device is no fault";
    EXPECT_EQ(global_comm_ChangeBaudrate(1, 1, 0), 0);
}

TEST(LinkApiTest, SettingsGivenAreTheSettingsFilledIn)
{
    CCommProfile given;
    given.device = 1;
    given.commType = CCommProfile::COMM_SERIAL;
    given.protocolType = CCommProfile::PROTOCOL_AT;
    // Agrees with the name set below: pseudo-terminal 7 has the number 1000 + 7.
    given.comNumber = 1007;
    given.baudRate = 115200;
    given.SetComName("/dev/pts/7");
    given.SetDriverName("pty");
    ASSERT_EQ(global_comm_SetCommSettings(given), 0);

    CCommProfile filled;
    // Put in beforehand so that a driver name the export failed to write would show.
    filled.SetDriverName("left over");
    ASSERT_EQ(global_comm_GetCommSettings(1, &filled), 0);
    EXPECT_EQ(filled.device, 1);
    EXPECT_EQ(filled.enabled, 0) << "the device is not enabled";
    EXPECT_EQ(filled.protocolType, CCommProfile::PROTOCOL_AT);
    EXPECT_EQ(filled.comNumber, 1007);
    EXPECT_EQ(filled.baudRate, 115200);
    EXPECT_EQ(filled.GetComName(), "/dev/pts/7");
    EXPECT_EQ(filled.GetDriverName(), "pty");
    EXPECT_EQ(filled.GetReservedText(), "") << "no port is open";
}

TEST(LinkApiTest, EnablingFailsWithTheReasonWhenThePortCannotBeOpened)
{
    // Must exist before the first try, since the checks at the end read what the tries logged.
    TraceLogCapture log;
    UsePort(1, "");
    EXPECT_EQ(global_comm_EnableDev(1), COMM_NO_PORT);
    // The three tries fail at different stages: no port is named, the path cannot be opened, and
    // the path opens but is no terminal.
    UsePort(1, "/dev/no-such-port");
    EXPECT_EQ(global_comm_EnableDev(1), COMM_IO_ERROR);
    UsePort(1, "/dev/null"); // opens, but is no serial line
    EXPECT_EQ(global_comm_EnableDev(1), COMM_IO_ERROR);
    EXPECT_EQ(global_comm_GetConnectionStatus(1), 0);
    EXPECT_FALSE(Link(1).IsEnabled());

    // The trace log names the port and says why, once per try.
    const std::string text = log.Text();
    const std::string missing = "device 1 not enabled: the port \"/dev/no-such-port\"";
    EXPECT_NE(text.find(missing), std::string::npos) << text;
    // The first and the last place of the text are the same only when it occurs once. Two failed
    // searches would be equal too, which is why its presence is checked first.
    EXPECT_EQ(text.find(missing), text.rfind(missing)) << text;
    EXPECT_NE(text.find("cannot open /dev/no-such-port: No such file or directory"), std::string::npos) << text;
    EXPECT_NE(text.find("/dev/null is not a serial port"), std::string::npos) << text;
}

TEST(LinkApiTest, ComNumbersAndDevicePathsMapBothWays)
{
    // Each kind of port has its own range: ttyS counts from 1, ttyUSB from 100, ttyACM from 200
    // and pts from 1000. So /dev/ttyUSB12 is 100 + 12 = 112, and 112 leads back to the same path.
    const struct {
        const char* path;
        int number;
    } cases[] = {
        {"/dev/ttyS0", 1}, {"/dev/ttyS2", 3}, {"/dev/ttyUSB0", 100}, {"/dev/ttyUSB12", 112}, {"/dev/ttyACM1", 201},
        {"/dev/pts/0", 1000}, {"/dev/pts/31", 1031},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSerialPorts::ComNumberOf(c.path), c.number) << c.path;
        EXPECT_EQ(CSerialPorts::PathOf(c.number), c.path) << c.number;
    }
    // 0 means that a path has no number, as with a missing or non-numeric ending, a link by id, or
    // a COM name, which is no device path.
    for (const char* other : {"/dev/ttyS", "/dev/ttyUSBx", "/dev/serial/by-id/usb-x", "COM3", "/dev/pts/ptmx"})
        EXPECT_EQ(CSerialPorts::ComNumberOf(other), 0) << other;
    EXPECT_EQ(CSerialPorts::PathOf(0), "");

    CCommProfile p;
    // Stays 3 to the end of the test, so "/dev/ttyS2" appears whenever the name was not used.
    // Blanks around a path are dropped, "sim" is accepted in small letters, and a text that names
    // no port leaves the choice to the number.
    p.comNumber = 3;
    EXPECT_EQ(CSerialPorts::Resolve(p), "/dev/ttyS2") << "the number names the port when the name does not";
    p.SetComName(" /dev/pts/4 ");
    EXPECT_EQ(CSerialPorts::Resolve(p), "/dev/pts/4");
    p.SetComName("sim");
    EXPECT_EQ(CSerialPorts::Resolve(p), "SIM");
    p.SetComName("USB Serial Port");
    EXPECT_EQ(CSerialPorts::Resolve(p), "/dev/ttyS2");
}

TEST(LinkApiTest, DriverNamesOfThePorts)
{
    CCommProfile profile;
    profile.SetComName("SIM");
    ASSERT_EQ(global_comm_UpdateCurrDrvName(&profile), 0);
    EXPECT_EQ(profile.GetDriverName(), "simulated device");
    profile.SetComName("/dev/pts/5");
    ASSERT_EQ(global_comm_UpdateCurrDrvName(&profile), 0);
    EXPECT_EQ(profile.GetDriverName(), "pty");
    // A fresh record names no port, neither by name nor by number.
    CCommProfile none;
    EXPECT_EQ(global_comm_UpdateCurrDrvName(&none), COMM_NO_PORT);
}

TEST(LinkApiTest, ThePortListHoldsThePseudoTerminalsFound)
{
    // Stays open to the end of the test, as its entry is in the list only while the terminal
    // exists.
    CPseudoTerminal pty;
    std::string error;
    ASSERT_TRUE(pty.Open(error)) << error;
    const std::string expected =
        "(COM" + std::to_string(CSerialPorts::ComNumberOf(pty.SlavePath())) + ") - " + pty.SlavePath();

    // Programs running beside this one (other tests) open and close pseudo-terminals too: the
    // list is read again until no terminal came or went while it was read.
    int found = 0;
    std::vector<CommPortName> names;
    CommPortName one[1];
    int oneFound = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A null array with capacity 0 only counts, which gives the size for the real call.
        found = global_comm_GetAllSerialPort(nullptr, 0);
        ASSERT_GE(found, 1);
        // Two entries more than the ports counted, so that the emptying past the last port can be
        // checked.
        names = std::vector<CommPortName>(static_cast<size_t>(found) + 2);
        // Filled with a letter and without a NUL, so that every terminator and every empty entry
        // seen later was written by the export.
        for (auto& n : names)
            std::memset(n, 'x', sizeof n);
        const int listed = global_comm_GetAllSerialPort(names.data(), static_cast<int>(names.size()));
        oneFound = global_comm_GetAllSerialPort(one, 1);
        // All the counts must agree, because the two lists come from separate calls and are
        // compared with each other below. After 100 tries the last lists are used as they are.
        if (listed == found && oneFound == found && global_comm_GetAllSerialPort(nullptr, 0) == found)
            break;
    }
    std::vector<std::string> texts;
    for (int i = 0; i < found; ++i)
        texts.emplace_back(names[static_cast<size_t>(i)]);
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    EXPECT_STREQ(names[static_cast<size_t>(found)], "") << "entries past the ports are emptied";
    EXPECT_STREQ(names[static_cast<size_t>(found) + 1], "");
    // Skips the four characters "(COM", and stoi stops at the bracket after the digits: "(COM1031)
    // - /dev/pts/31" gives 1031. Compared as text, 1031 would come before 201.
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
        return std::stoi(a.substr(4)) < std::stoi(b.substr(4));
    })) << "by COM number";

    // A list shorter than the ports takes what fits.
    EXPECT_EQ(oneFound, found);
    EXPECT_EQ(std::string(one[0]), texts[0]);
}

TEST(LinkApiTest, RegisteringThroughputAgainReplacesTheUsersCallback)
{
    // Atomic because the library calls back on a thread of its own while the test reads the
    // counts.
    struct Calls {
        std::atomic<int> first{0}, second{0};
    } calls;
    // Lambdas without captures convert to the plain function pointers the export takes, so the
    // counters can reach them only through the user pointer.
    const CommThroughputFunc first = [](void* u, CSystemTime*, unsigned) { ++static_cast<Calls*>(u)->first; };
    const CommThroughputFunc second = [](void* u, CSystemTime*, unsigned) { ++static_cast<Calls*>(u)->second; };
    int otherUser = 0;
    const CommThroughputFunc otherUsers = [](void*, CSystemTime*, unsigned) {};

    // The user pointer is the key: the second call has the same user and replaces the function,
    // while the third has another user and adds a registration.
    ASSERT_EQ(global_comm_RegThroughputFunc(&calls, first), 0);
    ASSERT_EQ(global_comm_RegThroughputFunc(&calls, second), 0);
    ASSERT_EQ(global_comm_RegThroughputFunc(&otherUser, otherUsers), 0);
    // The first callback may have run between the two registrations, so its count is noted here
    // and not expected to be 0.
    const int firstBefore = calls.first.load();
    // Two samples after the second registration returned: each went to the second callback only.
    ASSERT_TRUE(Eventually([&] { return calls.second.load() >= 2; }));
    EXPECT_EQ(calls.first.load(), firstBefore);
    EXPECT_EQ(global_comm_UnRegThroughputFunc(&calls, first), COMM_BAD_ARGUMENT) << "replaced, so not registered";
    // Both remaining registrations must be gone before the test returns, since they point to its
    // local variables and the sampling goes on.
    EXPECT_EQ(global_comm_UnRegThroughputFunc(&calls, second), 0);
    EXPECT_EQ(global_comm_UnRegThroughputFunc(&otherUser, otherUsers), 0) << "another user's registration stays";
}
