// zirk-tool log import, run as users run it: the offline open's converter without the window.
#include "LoggerTestSupport.h"
#include "core/CRawLogConverter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using loggertest::Tool;

// Goes from raw bytes to a listed and indexed log. With twelve payloads RawStream puts its noise
// after message 10, so message 11 is only counted if the import finds the next frame behind the
// noise.
TEST(LogImportTool, ARawStreamBecomesALogThatListsAndIndexes)
{
    zirktest::TempDir dir;
    const std::string raw = dir / "capture.bin";
    const std::string log = dir / "capture.otr";
    zirktest::WriteFile(raw, loggertest::RawStream(loggertest::Payloads(12)));
    ProcessResult r = Tool({"log", "import", raw, log});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("imported 12 messages"), std::string::npos) << r.out;
    r = Tool({"log", "info", log});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("records: 12\n"), std::string::npos) << r.out;
    // The test asks for no index build, so the .lif must already lie beside the log once the
    // import is through.
    r = Tool({"index", "info", std::filesystem::path(log).replace_extension(".lif").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

TEST(LogImportTool, BadInputsFailNamingTheFile)
{
    zirktest::TempDir dir;
    const std::string good = dir / "good.bin";
    zirktest::WriteFile(good, loggertest::RawStream(loggertest::Payloads(3)));
    // An output file that already exists. The import must refuse it, and its text is compared
    // again at the end to show that it was not overwritten.
    const std::string taken = dir / "taken.otr";
    zirktest::WriteFile(taken, "keep me");
    const std::string noise = dir / "noise.bin";
    zirktest::WriteFile(noise, std::string(4000, 'z'));
    struct Case {
        std::vector<std::string> args;
        std::string named; // in the error
    };
    // Each case breaks one thing: the input does not exist, the input holds no frame, the output
    // exists, the output argument is left out. The last has no file to name, so its error must
    // show the usage.
    for (const Case& c : {Case{{"log", "import", dir / "none.bin", dir / "a.otr"}, dir / "none.bin"},
                          Case{{"log", "import", noise, dir / "b.otr"}, noise},
                          Case{{"log", "import", good, taken}, taken},
                          Case{{"log", "import", good}, "usage"}}) {
        const ProcessResult r = Tool(c.args);
        EXPECT_NE(r.exitCode, 0) << c.named;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
    EXPECT_EQ(zirktest::ReadFile(taken), "keep me");
    EXPECT_FALSE(std::filesystem::exists(dir / "b.otr")) << "a failed import leaves nothing behind";
}

// While an import runs its log has no name yet: one killed mid-way leaves no log a second
// try would refuse; the name comes when the log is whole.
TEST(LogImportTool, TheLogTakesItsNameOnlyWhenWhole)
{
    zirktest::TempDir dir;
    const std::string raw = dir / "capture.bin";
    const std::string log = dir / "capture.otr";
    // Payload i carries 7 * i filler bytes, so 3000 payloads come to about 31 MB, enough work for
    // the hook to be called in mid-conversion.
    zirktest::WriteFile(raw, loggertest::RawStream(loggertest::Payloads(3000)));
    int looked = 0;
    std::string error;
    const bool done = CRawLogConverter::Convert(raw, log, error, nullptr,
                                                [&](LogOpenProgress::Stage stage, const std::string&, int percent) {
                                                    // Only the second half of the converting stage is
                                                    // looked at, when much of the log has been written.
                                                    // The later stages say nothing about the unfinished
                                                    // log and are passed over.
                                                    if (stage != LogOpenProgress::Stage::Converting || percent < 50)
                                                        return;
                                                    ++looked;
                                                    EXPECT_FALSE(std::filesystem::exists(log)) << percent;
                                                });
    ASSERT_TRUE(done) << error;
    // Without this the test would also pass if the hook had not once reported 50 percent or more.
    EXPECT_GT(looked, 0);
    EXPECT_TRUE(std::filesystem::exists(log));
    // A name with ".zirk-" in it would be a working file left behind after the log got its own
    // name.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().string().find(".zirk-"), std::string::npos) << entry.path();
}

} // namespace
