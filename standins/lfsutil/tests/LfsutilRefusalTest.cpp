// Everything lfsutil refuses: it exits non-zero with a message on standard error, lists
// nothing and leaves no output file, and no broken image makes it crash.
#include "LfsutilTestSupport.h"

#include "CLfsTool.h"

#include <filesystem>
#include <functional>
#include <unistd.h>

using namespace lfstest;
namespace fs = std::filesystem;

namespace {

class LfsutilRefusalTest : public ::testing::Test {
protected:
    // Nothing at the output path, or exactly what was there before.
    void ExpectOutputUntouched(const std::string& before = {})
    {
        // symlink_status looks at the path itself, so even a dangling link left there counts as
        // output. An empty before stands for no file at all, not for an empty file.
        if (before.empty())
            EXPECT_FALSE(fs::exists(fs::symlink_status(m_output)));
        else
            EXPECT_EQ(zirktest::ReadFile(m_output), before);
    }

    zirktest::TempDir m_dir;
    // Built from m_dir, so it must stay declared after it: members are initialised in declaration
    // order.
    const std::string m_output = m_dir / "out";
};

// A NUL cannot travel in an argument vector; a NUL inside an image's names is refused below.
TEST_F(LfsutilRefusalTest, CommandLinesThatAreRefused)
{
    const std::string image = kSampleImage;
    const std::string out = m_output;
    // The message ties a case to the check that must refuse it. With -f -mwconfig.nvm the parser
    // takes the dash word as the value and the name rule refuses it, so the expected text is about
    // the name and not about an unknown argument.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* message;
    } const cases[] = {
        {"empty name", {"-i", image, "-l", "-f", "", "-o", out}, "not a file name"},
        {"dot", {"-i", image, "-l", "-f", ".", "-o", out}, "not a file name"},
        {"dot dot", {"-i", image, "-l", "-f", "..", "-o", out}, "not a file name"},
        {"slash", {"-i", image, "-l", "-f", "backup/oldphy.nvm", "-o", out}, "one path component"},
        {"parent path", {"-i", image, "-l", "-f", "../mwconfig.nvm", "-o", out}, "one path component"},
        {"backslash", {"-i", image, "-l", "-f", "backup\\oldphy.nvm", "-o", out}, "one path component"},
        {"leading dash", {"-i", image, "-l", "-f", "-mwconfig.nvm", "-o", out}, "begin with \"-\""},
        {"blank", {"-i", image, "-l", "-f", "mw config.nvm", "-o", out}, "blank"},
        {"unknown name", {"-i", image, "-l", "-f", "nosuch.nvm", "-o", out}, "no file \"nosuch.nvm\""},
        {"file inside the folder", {"-i", image, "-l", "-f", "oldphy.nvm", "-o", out}, "no file"},
        {"folder", {"-i", image, "-l", "-f", "backup", "-o", out}, "is a folder"},
        {"missing image", {"-i", m_dir / "none.fs", "-l", "-d", "/"}, "none.fs: No such file"},
        {"image is a folder", {"-i", m_dir.Path(), "-l", "-f", "mwconfig.nvm", "-o", out}, "not a regular file"},
        {"output folder missing", {"-i", image, "-l", "-f", "mwconfig.nvm", "-o", m_dir / "no/out"}, "no/out"},
        {"no arguments", {}, "no image"},
        {"no image", {"-l", "-d", "/"}, "no image"},
        {"option without value", {"-i", image, "-l", "-f"}, "needs a value"},
        {"other folder", {"-i", image, "-l", "-d", "/backup"}, "only the root folder"},
        {"both forms", {"-i", image, "-l", "-d", "/", "-f", "mwconfig.nvm", "-o", out}, "either"},
        {"no output", {"-i", image, "-l", "-f", "mwconfig.nvm"}, "no output"},
        {"listing with output", {"-i", image, "-l", "-d", "/", "-o", out}, "the listing is"},
        {"unknown option", {"-i", image, "-x", "-d", "/"}, "unknown argument \"-x\""},
        {"repeated option", {"-i", image, "-i", image, "-l", "-d", "/"}, "given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefused(RunTool(c.args), c.message);
        ExpectOutputUntouched();
    }
}

// In both halves Create fails before m_created is set, so the cleanup in COutputFile's destructor
// must leave alone what it did not make.
TEST_F(LfsutilRefusalTest, ExistingOutputIsNeitherReplacedNorFollowed)
{
    zirktest::WriteFile(m_output, "keep");
    ExpectRefused(Extract(kSampleImage, "mwconfig.nvm", m_output), "exists already");
    ExpectOutputUntouched("keep");

    // A link to a file that does not exist yet: neither the link nor its target is written.
    fs::remove(m_output);
    const std::string target = m_dir / "target";
    fs::create_symlink(target, m_output);
    // O_EXCL makes open fail on a link even though its target is missing. Only the path is
    // expected in the message, which leaves the reported error code open.
    ExpectRefused(Extract(kSampleImage, "mwconfig.nvm", m_output), m_output);
    EXPECT_TRUE(fs::is_symlink(m_output));
    EXPECT_FALSE(fs::exists(target));
}

// The output may grow to 1024 bytes only (a shell sets the limit and ignores the signal, as
// both pass to the program), so the write fails halfway through a larger file.
TEST_F(LfsutilRefusalTest, OutputIsRemovedWhenTheWriteFails)
{
    const std::string table = m_dir / "big.json";
    const std::string image = m_dir / "big.fs";
    // The 4096 bytes are four times the limit set below, so the output cannot be completed.
    zirktest::WriteFile(table, R"({"entries": [{"name": "big.bin", "data": ")" + Hex(std::string(4096, 'x')) + "\"}]}");
    MakeImages({{table, image}});
    ProcessRequest request;
    // bash takes the word after the script as $0 and the rest as $@, so exec runs kProgram with
    // the lfsutil arguments under the same limit. Without the trap, SIGXFSZ would end the program
    // before write could return its error, and the destructor that removes the file would not run.
    request.argv = {"bash", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", kProgram,
                    "-i", image, "-l", "-f", "big.bin", "-o", m_output};
    ExpectRefused(CProcessRunner::Run(request), "File too large");
    ExpectOutputUntouched();
}

// One valid file "a" holding "hello"; each case breaks one thing of the format.
constexpr const char* kGoodEntry = R"({"name": "a", "data": "68656c6c6f"})";

// In the case "entry past the table" the table ends at 20 + 28 = 48 and entry 2 starts at 35,
// which leaves 13 bytes, one short of an entry's fixed part. Entry 1 has its offset moved to 48
// and the 13 trailing bytes extend the file to 53, so its 5 bytes still fit and only entry 2 is at
// fault.
TEST_F(LfsutilRefusalTest, MalformedImagesAreInvalidWholly)
{
    const std::string a = kGoodEntry;
    // The good image has 20 header bytes, 15 for the entry (14 fixed plus a one-byte name) and 5
    // of data: 40 in all, with the data at 35. So offset 36 ends at 41, one past the end, as does
    // size 6 from 35, and a table_size of 14 cuts off just the name. Offset 4294967280 plus 32
    // would wrap to 16 in 32 bits and look small, so the range check must not add in 32 bits.
    struct Case {
        const char* what;
        std::string table;
        const char* reason;
    } const cases[] = {
        {"bad magic", R"({"magic": "5a4c4654", "entries": [)" + a + "]}", "magic"},
        {"version 2", R"({"version": 2, "entries": [)" + a + "]}", "version 2"},
        {"reserved field", R"({"reserved": 1, "entries": [)" + a + "]}", "reserved"},
        {"size past the end", R"({"image_size": 41, "entries": [)" + a + "]}", "header gives 41"},
        {"size short of the end", R"({"image_size": 39, "entries": [)" + a + "]}", "the file has 40"},
        {"table past the end", R"({"table_size": 4294967295, "entries": [)" + a + "]}", "entry table"},
        {"count too large", R"({"count": 4294967295, "entries": [)" + a + "]}", "cannot fit"},
        // The table claims room for a second entry; what lies there is "hello" and zeros.
        {"entry past the table", R"({"count": 2, "table_size": 28, "trailing": "00000000000000000000000000", )"
                                 R"("entries": [{"name": "a", "data": "68656c6c6f", "offset": 48}]})",
         "entry 2 (at offset 35) runs past the end of the entry table"},
        {"table not filled", R"({"count": 0, "entries": [)" + a + "]}", "unused"},
        {"entry cut by the table", R"({"table_size": 14, "entries": [)" + a + "]}", "end of the entry table"},
        {"name length 0", R"({"entries": [{"name_hex": "", "data": "00"}]})", "1 to 255"},
        {"name dot", R"({"entries": [{"name": ".", "data": "00"}]})", "are not names"},
        {"name dot dot", R"({"entries": [{"name": "..", "data": "00"}]})", "are not names"},
        {"name with slash", R"({"entries": [{"name": "a/b", "data": "00"}]})", "one path component"},
        {"name with backslash", R"({"entries": [{"name": "a\\b", "data": "00"}]})", "one path component"},
        {"name with NUL", R"({"entries": [{"name_hex": "610062", "data": "00"}]})", "control"},
        {"name with blank", R"({"entries": [{"name": "a b", "data": "00"}]})", "blank"},
        {"name with line end", R"({"entries": [{"name": "a\nb", "data": "00"}]})", "control"},
        {"name with leading dash", R"({"entries": [{"name": "-a", "data": "00"}]})", "begin with"},
        {"name with a C1 control", R"({"entries": [{"name_hex": "61c285", "data": "00"}]})", "control"},
        {"name not UTF-8", R"({"entries": [{"name_hex": "ff", "data": "00"}]})", "UTF-8"},
        {"overlong UTF-8", R"({"entries": [{"name_hex": "c0af", "data": "00"}]})", "UTF-8"},
        {"surrogate", R"({"entries": [{"name_hex": "eda080", "data": "00"}]})", "UTF-8"},
        {"bad name inside a folder", R"({"entries": [{"name": "d", "kind": "folder"}, )"
                                     R"({"name": "..", "parent": 1, "data": "00"}]})", "entry 2"},
        {"kind 3", R"({"entries": [{"name": "a", "kind": 3, "data": "00"}]})", "kind 3"},
        {"own parent", R"({"entries": [{"name": "a", "kind": "folder", "parent": 1}]})", "parent 1"},
        {"parent is a file", R"({"entries": [)" + a + R"(, {"name": "b", "parent": 1, "data": "00"}]})", "parent 1"},
        {"name repeats", R"({"entries": [)" + a + ", " + a + "]}", "repeats"},
        {"folder with data", R"({"entries": [{"name": "d", "kind": "folder", "size": 1}]})", "folder"},
        {"offset past the end", R"({"entries": [{"name": "a", "data": "68656c6c6f", "offset": 36}]})",
         "outside the data area"},
        {"length past the end", R"({"entries": [{"name": "a", "data": "68656c6c6f", "size": 6}]})",
         "outside the data area"},
        {"offset and length wrapping", R"({"entries": [{"name": "a", "data": "00", "offset": 4294967280, )"
                                       R"("size": 32}]})", "outside the data area"},
        {"largest length", R"({"entries": [{"name": "a", "data": "00", "size": 4294967295}]})",
         "outside the data area"},
        {"offset inside the table", R"({"entries": [{"name": "a", "data": "00", "offset": 20}]})",
         "outside the data area"},
    };
    // The loop after MakeImages relies on pairs[i] belonging to cases[i], so both loops must run
    // over the cases in the same order.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string table = m_dir / ("bad-" + std::to_string(i) + ".json");
        zirktest::WriteFile(table, cases[i].table);
        pairs.emplace_back(table, m_dir / ("bad-" + std::to_string(i) + ".fs"));
    }
    MakeImages(pairs, true);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string& image = pairs[i].second;
        const ProcessResult list = List(image);
        // The prefix shows that the file was read and judged invalid; the check after it ties the
        // refusal to the case's own reason.
        ExpectRefused(list, image + ": not a valid image: ");
        EXPECT_NE(list.err.find(c.reason), std::string::npos) << list.err;
        // Some of these images hold no entry "a", yet the same reason is expected: Open checks the
        // whole table before a name is looked up or the output is created.
        ExpectRefused(Extract(image, "a", m_output), c.reason);
        ExpectOutputUntouched();
    }
}

// Every cut runs through the program's own code in this process, which the sanitizers watch
// read by read; a sample of cuts also runs through the program itself.
TEST_F(LfsutilRefusalTest, SampleImageCutAtEveryByte)
{
    const std::string whole = zirktest::ReadFile(kSampleImage);
    // An empty sample would let the loop below pass with nothing tested; above 20 bytes the cuts
    // also reach past the header.
    ASSERT_GT(whole.size(), 20u);
    const std::string image = m_dir / "cut.fs";
    const std::vector<std::string> list = {"-i", image, "-l", "-d", "/"};
    const std::vector<std::string> extract = {"-i", image, "-l", "-f", "uepsconfig.nvm", "-o", m_output};
    // Stops one short of the full size, since the whole image is valid. Length 0 is an empty file,
    // lengths below 20 cut the header, and from 20 on the file is shorter than the size its header
    // gives.
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        zirktest::WriteFile(image, whole.substr(0, length));
        for (const auto& args : {list, extract}) {
            // Fresh strings for each run, because Run appends to them and text from an earlier
            // refusal could satisfy the check.
            std::string out;
            std::string err;
            ExpectRefused(CLfsTool::Run(args, out, err), out, err, image);
            // Lengths 0, 16, 32 and so on also start the real program, which costs a process each
            // time.
            if (length % 16 == 0)
                ExpectRefused(RunTool(args), image);
        }
        ExpectOutputUntouched();
        // One broken check could fail at a great many lengths, so the first bad cut ends the loop
        // and its trace names the length.
        if (HasFailure())
            break;
    }
}

} // namespace
