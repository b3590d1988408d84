/*
 * Checks the devsim command line in two ways: by calling Parse directly and by running the built
 * program. The first test reuses one options object for several good argument lists and gives each
 * bad list a fresh one. The others start the program found under ZIRK_PROGRAM_DIR, first as short
 * runs judged by exit code and output, then as a running simulator that takes commands until it is
 * stopped.
 */
#include "CDevsimOptions.h"
#include "CDevsimProcess.h"
#include "DevsimTestSupport.h"
#include "platform/CProcessRunner.h"

TEST(CDevsimOptionsTest, OptionsAndTheirMistakes)
{
    CDevsimOptions o;
    std::string error;
    bool help = false;
    ASSERT_TRUE(o.Parse({"--devices", "2", "--at-ports", "1", "--chip", "0", "--rate", "0", "--count", "50", "--mix",
                         "dump", "--seed", "9", "--version", "0x12345678", "--corrupt-every", "10", "--stall-every",
                         "5", "--stall-ms", "20", "--fast", "--boot"},
                        error, help))
        << error;
    EXPECT_EQ(o.devices, 2);
    EXPECT_EQ(o.atPorts, 1);
    EXPECT_EQ(o.chip, 0);
    EXPECT_EQ(o.device.rate, 0);
    EXPECT_EQ(o.device.count, 50u);
    EXPECT_EQ(o.device.mix, "dump");
    EXPECT_EQ(o.device.seed, 9u);
    EXPECT_EQ(o.device.version, 0x12345678u);
    EXPECT_EQ(o.device.faults.corruptEvery, 10u);
    EXPECT_EQ(o.device.faults.stallEvery, 5u);
    EXPECT_EQ(o.device.faults.stallMs, 20);
    EXPECT_TRUE(o.device.fast);
    EXPECT_TRUE(o.bootNow);

    ASSERT_TRUE(o.Parse({"--dump-link", "usb", "--dump-regions", "0x100:0x20,0x200:16", "--dump-crc-errors", "3@2",
                         "--dump-leave-on", "4", "--dump-split"},
                        error, help))
        << error;
    EXPECT_TRUE(o.device.dump.usb);
    ASSERT_EQ(o.device.dump.regions.size(), 2u);
    // The second region mixes bases: address 0x200 is hexadecimal and length 16 is decimal, so
    // both notations have to be accepted within one item.
    EXPECT_EQ(o.device.dump.regions[1].address, 0x200u);
    EXPECT_EQ(o.device.dump.regions[1].length, 16u);
    // "3@2" splits at the @ into the number of errors, 3, and the block they hit, 2.
    EXPECT_EQ(o.device.dump.faults.crcErrorsOnBlock, 3);
    EXPECT_EQ(o.device.dump.faults.crcBlock, 2);
    EXPECT_EQ(o.device.dump.leaveOnBlock, 4);
    EXPECT_TRUE(o.device.dump.faults.splitReplies);

    ASSERT_TRUE(o.Parse({"--audio-image", "a.nvm", "--audio-fault", "no-ok", "--at-log", "at.log"}, error, help))
        << error;
    EXPECT_EQ(o.device.audioImage, "a.nvm");
    EXPECT_EQ(o.device.audioFault, CAudioImagePort::Fault::noOk);
    EXPECT_EQ(o.device.atLog, "at.log");

    // Each list holds one mistake. Among the regions, 0x100:0x10 runs to 0x10F and so overlaps
    // 0x108, and 0xFFFFFFF0 + 0x20 passes the 32-bit limit. The pair starting at 0x0 is in order
    // and free of overlap, but adds up to 0x10000001 bytes.
    const std::vector<std::vector<std::string>> bad = {
        {"--devices", "4"}, {"--devices"}, {"--rate", "-1"}, {"--count", "ten"}, {"--what"},
        {"--devices", "0"}, {"--seed", "99999999999"}, {"--version", "0x1G"},
        {"--dump-link", "wifi"}, {"--dump-regions", "0x100"}, {"--dump-regions", "0x200:0x10,0x100:0x10"},
        {"--dump-regions", "0x100:0x10,0x108:0x10"}, {"--dump-regions", "0xFFFFFFF0:0x20"},
        {"--dump-regions", "0x0:0"}, {"--dump-regions", "0x0:0x10000000,0x10000000:1"}, {"--dump-crc-errors", "3"},
        {"--audio-fault", "late"},
    };
    for (const auto& args : bad) {
        CDevsimOptions b;
        EXPECT_FALSE(b.Parse(args, error, help)) << args[0];
        // Parse returns false for a mistake and for --help alike; the help flag is what tells a
        // caller the two apart.
        EXPECT_FALSE(help);
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(o.Parse({"--help"}, error, help));
    EXPECT_TRUE(help);
}

TEST(CDevsimOptionsTest, TheProgramExplainsItselfAndRefusesWhatItDoesNotKnow)
{
    const std::string devsim = CDevsimProcess::ProgramIn(ZIRK_PROGRAM_DIR);
    ProcessRequest request;
    request.argv = {devsim, "--help"};
    ProcessResult result = CProcessRunner::Run(request);
    EXPECT_TRUE(result.Succeeded());
    EXPECT_NE(result.out.find("usage: devsim"), std::string::npos);

    request.argv = {devsim, "--bogus"};
    result = CProcessRunner::Run(request);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("unknown option --bogus"), std::string::npos);

    // An option that parses but cannot be fulfilled ends with 1, whereas the unknown option above
    // ends with 2.
    request.argv = {devsim, "--chip", "20"};
    result = CProcessRunner::Run(request);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("no database of chip type 20"), std::string::npos);

    request.argv = {devsim, "--mix", "no-such-message"};
    result = CProcessRunner::Run(request);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("selects no message"), std::string::npos);
}

TEST(CDevsimOptionsTest, TheProgramPrintsItsPortsAndAnswersCommands)
{
    CDevsimProcess sim;
    std::string error;
    zirktest::TempDir dir;
    ASSERT_TRUE(sim.Start(CDevsimProcess::ProgramIn(ZIRK_PROGRAM_DIR),
                          {"--devices", "2", "--at-ports", "1", "--link", dir / "ue"}, error))
        << error;
    // Two devices and one AT port make three ports; the AT port is numbered after the devices, so
    // it is index 2.
    ASSERT_EQ(sim.Ports().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sim.Ports()[static_cast<size_t>(i)].index, i);
        EXPECT_EQ(sim.Ports()[static_cast<size_t>(i)].at, i == 2);
        // rfind with start position 0 can match at the very beginning only, which makes this a
        // prefix test.
        EXPECT_EQ(sim.Ports()[static_cast<size_t>(i)].path.rfind("/dev/pts/", 0), 0u);
        // The --link value is a prefix to which the port's index is added: ue0, ue1 and ue2 each
        // point at their port's terminal.
        EXPECT_EQ(std::filesystem::read_symlink(dir / ("ue" + std::to_string(i))), sim.Ports()[static_cast<size_t>(i)].path);
    }
    EXPECT_TRUE(sim.Send("corrupt 0 2"));
    EXPECT_TRUE(sim.Send("stats"));
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_NE(sim.Output().find("stats 0 sent=0"), std::string::npos) << sim.Output();
    EXPECT_NE(sim.Output().find("stats 2 "), std::string::npos);
    // exists() on the plain path would follow the link and report a dangling one as missing;
    // symlink_status looks at the link itself.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "ue0"))) << "the links go with it";
}
