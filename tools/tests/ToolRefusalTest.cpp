// The command-line programs given bad input, as users give it: every failure exits non-zero
// and names the file and the reason; nothing they were given is changed; help exits 0.
#include "LogTestSupport.h"

#include "platform/CProcessRunner.h"
#include "storage/CLogExtFile.h"
#include "storage/CThroughputFile.h"
#include "storage/RWTSPt.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Holds one command line and what must come of it. The fixture expands and runs it in a fresh
// folder of bad inputs, and the test then checks exit code, output and files against the remaining
// fields. The fields from unprivileged on have defaults, so a row that doesn't need them ends
// after texts; a row that sets a later one must also fill those before it.
struct Row {
    // Becomes the last part of the test's name, so it must be unique in the table and use only
    // letters, digits and underscores.
    const char* name;
    const char* program; // in the program folder
    // The placeholder is needed because the table is built before a test has made its folder.
    std::vector<std::string> args; // "{dir}" stands for the folder of bad inputs
    // In this table 0 is success or help, 1 is an input that could not be used and 2 is a wrong
    // command line.
    int exitCode;
    std::vector<std::string> texts; // each must be in the output (stdout and stderr)
    bool unprivileged = false;      // run as another user when the test runs as root
    // Empty means no check. Otherwise the file must exist before the run, as its bytes are read
    // then and compared afterwards.
    std::string unchanged = {};     // an input that must keep its bytes
    std::string absent = {};        // a path that must not be made
    // Looks only at texts.front(), so the text in question has to come first.
    bool once = false;              // the first text appears only once
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Row.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

// These strings are used while kRows is being built, and objects in one source file are
// initialized in order, so they must stay above it.
const std::string kKey = std::string(ZIRK_SOURCE_DIR) + "/samples/db/dbkey";
const std::string kSource = std::string(ZIRK_SOURCE_DIR) + "/samples/db/mv210.json";

// The seed is fixed and the standard defines the output of mt19937, so a failing row meets the
// same bytes again on the next run. Each char keeps the low 8 bits of a number.
std::string RandomBytes(size_t n)
{
    std::mt19937 random(29);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// The bad inputs, each under the names the commands look for (an index is found by the
// ".lif" extension, a throughput file by ".tdf").
void MakeInputs(const std::string& dir)
{
    using zirktest::WriteFile;
    // Opens the folder to other users for reading and searching. Without it the rows run as nobody
    // could not get into the folder at all, and "Permission denied" would no longer be about the
    // one file under test.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(dir + "/folder");
    fs::create_directory(dir + "/readonly");
    // Without a write bit, even for the owner, a new file cannot be made in here. Root is not held
    // back by that, which is why config_set_unwritable_folder is an unprivileged row.
    fs::permissions(dir + "/readonly", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string random = RandomBytes(20000);
    for (const char* ext : {"otr", "lif", "tdf", "txt", "xml", "json"}) {
        WriteFile(dir + "/empty." + ext, "");
        WriteFile(dir + "/random." + ext, random);
        // The content is a well-formed configuration, so for the xml file the permissions are the
        // one reason to refuse it. They are taken away only after the file has been written.
        WriteFile(dir + "/unreadable." + ext, "<config/>");
        fs::permissions(dir + "/unreadable." + ext, fs::perms::none);
    }
    // Well-formed, but with the wrong root element, so it gets past the XML parser and must be
    // refused by the check for a configuration.
    WriteFile(dir + "/other.xml", "<a/>");
    WriteFile(dir + "/cut.xml", "<config><Common><port>1</po");

    logtest::WriteLog(dir + "/good.otr", 1, 5);
    std::string log = zirktest::ReadFile(dir + "/good.otr");
    // 4 + 2 * 59 + 30 = 152 bytes: two whole records and 30 bytes of the next. That is why
    // log_info_cut expects two records and log_repair_cut a header at 4 + 2 * 59 = 122.
    WriteFile(dir + "/cut.otr", log.substr(0, 4 + 2 * 59 + 30)); // in the third record, no header

    CLogExtFile index("test");
    // ASSERT_EQ returns from the function on failure, so MakeInputs has to stay void and its
    // caller has to look for a fatal failure. The index is written beside the log as good.lif.
    ASSERT_EQ(index.CreateFromLog(dir + "/good.otr", {}, nullptr, nullptr), 1);
    // Read while the index object still exists, so this relies on CreateFromLog having written the
    // whole file by the time it returns.
    const std::string lif = zirktest::ReadFile(dir + "/good.lif");
    WriteFile(dir + "/cut.lif", lif.substr(0, lif.size() - 7));

    {
        // The inner block destroys the writer before the file is read back below, and frees the
        // name tdf for its bytes.
        CThroughputFile tdf;
        ASSERT_EQ(tdf.Open(dir + "/good.tdf", CFile::modeCreate | CFile::modeWrite), 1);
        for (uint16_t i = 0; i < 3; ++i) {
            // Three samples one second apart, at 10:20:00, 10:20:01 and 10:20:02, with the values
            // 100, 101 and 102.
            RWTSPt sample(CSystemTime(SYSTEMTIME{2024, 5, 2, 14, 10, 20, i, 0}), 100u + i, 1);
            tdf.WritePT(sample);
        }
    }
    const std::string tdf = zirktest::ReadFile(dir + "/good.tdf");
    // Taking 5 bytes leaves two whole samples and 16 bytes of the third, as tdf_info_cut expects;
    // a sample is thus 16 + 5 = 21 bytes.
    WriteFile(dir + "/cut.tdf", tdf.substr(0, tdf.size() - 5));

    // This is the database in the program folder, so it has to be there before the tests run, and
    // it must have an EnumVals section for the cut to fall in the right place.
    const std::string db = zirktest::ReadFile(std::string(ZIRK_PROGRAM_DIR) + "/DB/reports.txt");
    // Ends 200 bytes after the start of the section's name, so EnumVals is opened but not
    // finished. BuildInfo, the section before it, is then the last complete one, which db_dump_cut
    // expects to be named.
    WriteFile(dir + "/cut.txt", db.substr(0, db.find("EnumVals") + 200));

    // A FIFO no one writes to: an open that waits for a writer never returns.
    for (const char* ext : {"otr", "lif", "tdf", "txt", "xml", "json", "bin", "key", "nvm"})
        ASSERT_EQ(mkfifo((dir + "/fifo." + ext).c_str(), 0600), 0);
    // A recording killed before its index got an element: the index is its header alone.
    WriteFile(dir + "/killed.otr", log.substr(0, 4 + 2 * 59 + 30));
    // Opening an index for the log and closing it with nothing added leaves killed.lif with its
    // header only. The log beside it holds two whole records, and that contrast is what
    // index_info_never_written must report.
    CLogExtFile killed("test");
    ASSERT_EQ(killed.Open(dir + "/killed.otr", 1, 1), 1);
    killed.Close();
    // Checks the input itself, so that a change in how indexes are opened fails here and not as a
    // puzzling message in one row.
    ASSERT_TRUE(CLogExtFile::IsEmptyIndex(dir + "/killed.lif"));
}

// Replaces each "{dir}" in arguments, expected texts and paths alike; 5 is the placeholder's
// length. A text may hold it more than once, as config_set_missing_folder does. The search starts
// again from the beginning each time, so dir must not contain the placeholder itself or the loop
// would not end.
std::string Expand(std::string text, const std::string& dir)
{
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, dir);
    return text;
}

// Each row becomes a test of its own with newly made inputs, so rows may damage files and their
// order doesn't matter. Where a command has an output path, most failing rows name it as absent,
// to show that nothing half-made is left. The two log_list rows with a random or a missing
// database expect exit code 1 together with the "number\tprotocol" title: the plain listing is
// still printed although the database did not load.
const Row kRows[] = {
    // zirk-tool: help and wrong use
    {"tool_help", "zirk-tool", {"--help"}, 0, {"usage: zirk-tool <command>"}},
    {"tool_help_short", "zirk-tool", {"-h"}, 0, {"usage: zirk-tool <command>"}},
    {"tool_help_word", "zirk-tool", {"help"}, 0, {"usage: zirk-tool <command>"}},
    {"tool_command_help", "zirk-tool", {"log", "--help"}, 0, {"usage: zirk-tool log info"}},
    {"tool_unknown_command", "zirk-tool", {"frob"}, 2, {"unknown command 'frob'"}},
    {"tool_crc16_usage", "zirk-tool", {"crc16"}, 2, {"usage: zirk-tool crc16"}},

    // config
    {"config_get_missing", "zirk-tool", {"config", "get", "{dir}/missing.xml", "Common/port"}, 1,
     {"{dir}/missing.xml: No such file or directory"}, false, {}, "{dir}/missing.xml"},
    {"config_set_missing_folder", "zirk-tool", {"config", "set", "{dir}/no-folder/x.xml", "a", "1"}, 1,
     {"{dir}/no-folder/x.xml: its folder {dir}/no-folder does not exist"}, false, {}, "{dir}/no-folder"},
    {"config_set_directory", "zirk-tool", {"config", "set", "{dir}/folder", "a", "1"}, 1,
     {"{dir}/folder: is a directory"}},
    {"config_set_empty", "zirk-tool", {"config", "set", "{dir}/empty.xml", "a", "1"}, 1,
     {"{dir}/empty.xml: the file is empty"}, false, "{dir}/empty.xml"},
    {"config_get_empty", "zirk-tool", {"config", "get", "{dir}/empty.xml", "Common/port"}, 1,
     {"{dir}/empty.xml: the file is empty"}, false, "{dir}/empty.xml"},
    {"config_set_random", "zirk-tool", {"config", "set", "{dir}/random.xml", "a", "1"}, 1,
     {"{dir}/random.xml is not well-formed XML"}, false, "{dir}/random.xml"},
    {"config_set_cut", "zirk-tool", {"config", "set", "{dir}/cut.xml", "a", "1"}, 1,
     {"{dir}/cut.xml is not well-formed XML", "line 1"}, false, "{dir}/cut.xml"},
    {"config_set_other_root", "zirk-tool", {"config", "set", "{dir}/other.xml", "a", "1"}, 1,
     {"{dir}/other.xml: not a configuration: its root element is <a>"}, false, "{dir}/other.xml"},
    {"config_get_unreadable", "zirk-tool", {"config", "get", "{dir}/unreadable.xml", "a"}, 1,
     {"cannot read {dir}/unreadable.xml: Permission denied"}, true},
    {"config_set_unwritable_folder", "zirk-tool", {"config", "set", "{dir}/readonly/x.xml", "a", "1"}, 1,
     {"{dir}/readonly/x.xml: cannot be created: Permission denied"}, true},

    // database
    {"db_make_into_directory", "zirk-tool", {"db-make", "--key-file", kKey, kSource, "{dir}/folder"}, 1,
     {"cannot write {dir}/folder", "Is a directory"}},
    {"db_make_missing_source", "zirk-tool", {"db-make", "--key-file", kKey, "{dir}/missing.json", "{dir}/out.txt"}, 1,
     {"cannot read {dir}/missing.json: No such file or directory"}, false, {}, "{dir}/out.txt"},
    {"db_make_random_source", "zirk-tool", {"db-make", "--key-file", kKey, "{dir}/random.json", "{dir}/out.txt"}, 1,
     {"{dir}/random.json"}, false, {}, "{dir}/out.txt"},
    {"db_make_missing_key", "zirk-tool", {"db-make", "--key-file", "{dir}/missing.key", kSource, "{dir}/out.txt"}, 1,
     {"{dir}/missing.key"}, false, {}, "{dir}/out.txt"},
    {"db_version_random", "zirk-tool", {"db-version", "{dir}/random.txt"}, 1,
     {"{dir}/random.txt: Table/segment Not Exists"}},
    {"db_version_missing", "zirk-tool", {"db-version", "{dir}/missing.txt"}, 1, {"{dir}/missing.txt: File Not Exists"}},
    {"db_dump_missing", "zirk-tool", {"db-dump", "--key-file", kKey, "{dir}/missing.txt"}, 1,
     {"{dir}/missing.txt: No such file or directory"}},
    {"db_dump_directory", "zirk-tool", {"db-dump", "--key-file", kKey, "{dir}/folder"}, 1, {"{dir}/folder: is a directory"}},
    {"db_dump_empty", "zirk-tool", {"db-dump", "--key-file", kKey, "{dir}/empty.txt"}, 1,
     {"{dir}/empty.txt: not a database: it has no DbVersion section"}},
    {"db_dump_random", "zirk-tool", {"db-dump", "--key-file", kKey, "{dir}/random.txt"}, 1,
     {"{dir}/random.txt: not a database: it has no DbVersion section"}},
    {"db_dump_cut", "zirk-tool", {"db-dump", "--key-file", kKey, "{dir}/cut.txt"}, 1,
     {"{dir}/cut.txt is cut short in its EnumVals section; the last complete section is BuildInfo"}},
    {"db_dump_unreadable", "zirk-tool", {"db-dump", "--key-file", kKey, "{dir}/unreadable.txt"}, 1,
     {"{dir}/unreadable.txt: Permission denied"}, true},

    // logs
    {"log_info_missing", "zirk-tool", {"log", "info", "{dir}/missing.otr"}, 1,
     {"cannot open {dir}/missing.otr: No such file or directory"}},
    {"log_info_directory", "zirk-tool", {"log", "info", "{dir}/folder"}, 1, {"{dir}/folder"}},
    {"log_info_empty", "zirk-tool", {"log", "info", "{dir}/empty.otr"}, 1, {"{dir}/empty.otr holds no records"}},
    {"log_info_random", "zirk-tool", {"log", "info", "{dir}/random.otr"}, 1, {"not a log file: {dir}/random.otr"}},
    {"log_info_unreadable", "zirk-tool", {"log", "info", "{dir}/unreadable.otr"}, 1,
     {"cannot open {dir}/unreadable.otr: Permission denied"}, true},
    {"log_info_cut", "zirk-tool", {"log", "info", "{dir}/cut.otr"}, 0, {"state: unfinished", "records: 2"}},
    {"log_list_random", "zirk-tool", {"log", "list", "{dir}/random.otr"}, 1, {"not a log file: {dir}/random.otr"}},
    {"log_list_random_database", "zirk-tool", {"log", "list", "--db", "{dir}/random.txt", "{dir}/good.otr"}, 1,
     {"{dir}/random.txt: not a database", "the database {dir}/random.txt did not load", "number\tprotocol"}},
    {"log_list_missing_database", "zirk-tool", {"log", "list", "--db", "{dir}/missing.txt", "{dir}/good.otr"}, 1,
     {"{dir}/missing.txt: No such file or directory", "number\tprotocol"}},
    {"log_repair_random", "zirk-tool", {"log", "repair", "{dir}/random.otr"}, 1, {"not a log file: {dir}/random.otr"},
     false, "{dir}/random.otr"},
    {"log_repair_cut", "zirk-tool", {"log", "repair", "{dir}/cut.otr"}, 0, {"repaired: header offset 122"}},
    {"log_merge_random_source", "zirk-tool", {"log", "merge", "{dir}/out.otr", "{dir}/random.otr"}, 1,
     {"not a log file: {dir}/random.otr"}, false, {}, "{dir}/out.otr"},
    {"log_merge_missing_source", "zirk-tool", {"log", "merge", "{dir}/out.otr", "{dir}/good.otr", "{dir}/missing.otr"},
     1, {"cannot open {dir}/missing.otr"}, false, {}, "{dir}/out.otr"},
    {"log_merge_into_directory", "zirk-tool", {"log", "merge", "{dir}/folder", "{dir}/good.otr"}, 1,
     {"Merge file failed! {dir}/folder: not a regular file (a folder)"}},
    {"log_merge_raw_missing_source", "zirk-tool", {"log", "merge", "--raw", "{dir}/out.bin", "{dir}/missing.bin"}, 1,
     {"Merge file failed! cannot open {dir}/missing.bin: No such file or directory"}, false, {}, "{dir}/out.bin"},

    // indexes
    {"index_build_random", "zirk-tool", {"index", "build", "{dir}/random.otr"}, 1, {"not a log file: {dir}/random.otr"},
     false, "{dir}/random.lif"},
    {"index_build_missing", "zirk-tool", {"index", "build", "{dir}/missing.otr"}, 1,
     {"cannot open {dir}/missing.otr: No such file or directory"}, false, {}, "{dir}/missing.lif"},
    {"index_info_missing", "zirk-tool", {"index", "info", "{dir}/missing.otr"}, 1,
     {"cannot read the index {dir}/missing.lif: No such file or directory"}},
    {"index_info_random", "zirk-tool", {"index", "info", "{dir}/random.lif"}, 1,
     {"cannot read the index {dir}/random.lif: Error file format: Invalid Signature."}},
    {"index_info_unreadable", "zirk-tool", {"index", "info", "{dir}/unreadable.lif"}, 1,
     {"cannot read the index {dir}/unreadable.lif: Permission denied"}, true},
    {"index_info_cut", "zirk-tool", {"index", "info", "{dir}/cut.lif"}, 1, {"cannot read the index {dir}/cut.lif: "}},
    {"index_lookup_missing", "zirk-tool", {"index", "lookup", "{dir}/missing.lif", "1"}, 1,
     {"cannot read the index {dir}/missing.lif: No such file or directory"}},
    {"index_merge_random", "zirk-tool", {"index", "merge", "{dir}/good.lif", "{dir}/random.lif"}, 1,
     {"{dir}/random.lif"}, false, "{dir}/good.lif"},

    // throughput files
    {"tdf_info_missing", "zirk-tool", {"tdf", "info", "{dir}/missing.tdf"}, 1,
     {"cannot open {dir}/missing.tdf: No such file or directory"}},
    {"tdf_info_empty", "zirk-tool", {"tdf", "info", "{dir}/empty.tdf"}, 1, {"{dir}/empty.tdf is not a throughput file"}},
    {"tdf_info_random", "zirk-tool", {"tdf", "info", "{dir}/random.tdf"}, 1, {"{dir}/random.tdf is not a throughput file"}},
    {"tdf_info_cut", "zirk-tool", {"tdf", "info", "{dir}/cut.tdf"}, 0, {"samples: 2", "cut sample at the end: 16 bytes"}},
    {"tdf_merge_random_source", "zirk-tool", {"tdf", "merge", "{dir}/out.tdf", "{dir}/good.tdf", "{dir}/random.tdf"}, 1,
     {"Merge file failed! {dir}/random.tdf is not a throughput file"}, false, {}, "{dir}/out.tdf"},

    // FIFOs, devices and other files that are not regular: refused at once, nothing made
    {"fifo_log_info", "zirk-tool", {"log", "info", "{dir}/fifo.otr"}, 1, {"{dir}/fifo.otr: not a regular file (a FIFO)"}},
    {"fifo_log_list", "zirk-tool", {"log", "list", "{dir}/fifo.otr"}, 1, {"{dir}/fifo.otr: not a regular file (a FIFO)"}},
    {"fifo_log_list_database", "zirk-tool", {"log", "list", "--db", "{dir}/fifo.txt", "{dir}/good.otr"}, 1,
     {"{dir}/fifo.txt: not a regular file (a FIFO)"}},
    {"fifo_log_repair", "zirk-tool", {"log", "repair", "{dir}/fifo.otr"}, 1, {"{dir}/fifo.otr: not a regular file (a FIFO)"}},
    {"fifo_log_merge_source", "zirk-tool", {"log", "merge", "{dir}/out.otr", "{dir}/fifo.otr"}, 1,
     {"{dir}/fifo.otr: not a regular file (a FIFO)"}, false, {}, "{dir}/out.otr"},
    {"fifo_log_merge_destination", "zirk-tool", {"log", "merge", "{dir}/fifo.otr", "{dir}/good.otr"}, 1,
     {"{dir}/fifo.otr: not a regular file (a FIFO)"}},
    {"fifo_log_merge_raw_source", "zirk-tool", {"log", "merge", "--raw", "{dir}/out.bin", "{dir}/fifo.bin"}, 1,
     {"{dir}/fifo.bin: not a regular file (a FIFO)"}, false, {}, "{dir}/out.bin"},
    {"fifo_log_merge_raw_destination", "zirk-tool", {"log", "merge", "--raw", "{dir}/fifo.bin", "{dir}/good.otr"}, 1,
     {"{dir}/fifo.bin: not a regular file (a FIFO)"}},
    {"fifo_log_import", "zirk-tool", {"log", "import", "{dir}/fifo.bin", "{dir}/out.otr"}, 1,
     {"{dir}/fifo.bin: not a regular file (a FIFO)"}, false, {}, "{dir}/out.otr"},
    {"fifo_index_build", "zirk-tool", {"index", "build", "{dir}/fifo.otr"}, 1, {"{dir}/fifo.otr: not a regular file (a FIFO)"}},
    {"fifo_index_info", "zirk-tool", {"index", "info", "{dir}/fifo.lif"}, 1, {"{dir}/fifo.lif", "Invalid argument"}},
    {"fifo_index_lookup", "zirk-tool", {"index", "lookup", "{dir}/fifo.lif", "1"}, 1, {"{dir}/fifo.lif", "Invalid argument"}},
    {"fifo_index_merge", "zirk-tool", {"index", "merge", "{dir}/good.lif", "{dir}/fifo.lif"}, 1, {"{dir}/fifo.lif"},
     false, "{dir}/good.lif"},
    {"fifo_tdf_info", "zirk-tool", {"tdf", "info", "{dir}/fifo.tdf"}, 1, {"{dir}/fifo.tdf: not a regular file (a FIFO)"}},
    {"fifo_tdf_merge", "zirk-tool", {"tdf", "merge", "{dir}/out.tdf", "{dir}/good.tdf", "{dir}/fifo.tdf"}, 1,
     {"{dir}/fifo.tdf: not a regular file (a FIFO)"}, false, {}, "{dir}/out.tdf"},
    {"fifo_db_version", "zirk-tool", {"db-version", "{dir}/fifo.txt"}, 1, {"{dir}/fifo.txt: Open File Failed: not a regular file (a FIFO)"}},
    {"fifo_db_dump", "zirk-tool", {"db-dump", "--key-file", kKey, "{dir}/fifo.txt"}, 1,
     {"{dir}/fifo.txt: not a regular file (a FIFO)"}},
    {"fifo_db_dump_key", "zirk-tool", {"db-dump", "--key-file", "{dir}/fifo.key", "{dir}/cut.txt"}, 1,
     {"{dir}/fifo.key is not a regular file"}},
    {"fifo_db_make_source", "zirk-tool", {"db-make", "--key-file", kKey, "{dir}/fifo.json", "{dir}/out.txt"}, 1,
     {"{dir}/fifo.json: not a regular file (a FIFO)"}, false, {}, "{dir}/out.txt"},
    {"fifo_config_get", "zirk-tool", {"config", "get", "{dir}/fifo.xml", "Common/port"}, 1, {"{dir}/fifo.xml: not a regular file"}},
    {"fifo_audio_nvm_dump", "zirk-tool", {"audio-nvm", "dump", "{dir}/fifo.nvm"}, 1, {"{dir}/fifo.nvm"}},
    {"zero_db_make", "zirk-tool", {"db-make", "--key-file", kKey, "/dev/zero", "{dir}/out.txt"}, 1,
     {"/dev/zero: not a regular file (a device)"}, false, {}, "{dir}/out.txt"},
    {"urandom_db_make", "zirk-tool", {"db-make", "--key-file", kKey, "/dev/urandom", "{dir}/out.txt"}, 1,
     {"/dev/urandom: not a regular file (a device)"}, false, {}, "{dir}/out.txt"},
    {"zero_log_import", "zirk-tool", {"log", "import", "/dev/zero", "{dir}/out.otr"}, 1,
     {"/dev/zero: not a regular file (a device)"}, false, {}, "{dir}/out.otr"},
    {"zero_log_merge_raw", "zirk-tool", {"log", "merge", "--raw", "{dir}/out.bin", "/dev/zero"}, 1,
     {"/dev/zero: not a regular file (a device)"}, false, {}, "{dir}/out.bin"},

    // messages that name the real reason
    {"db_version_directory", "zirk-tool", {"db-version", "{dir}/folder"}, 1, {"{dir}/folder: Open File Failed: is a directory"}},
    {"db_version_name_too_long", "zirk-tool", {"db-version", "{dir}/" + std::string(300, 'n') + ".txt"}, 1,
     {"Open File Failed: File name too long"}},
    {"index_info_never_written", "zirk-tool", {"index", "info", "{dir}/killed.lif"}, 1,
     {"{dir}/killed.lif holds no elements but its log {dir}/killed.otr holds records: the index was never written",
      "zirk-tool index build {dir}/killed.otr"}},
    {"index_merge_missing_destination", "zirk-tool", {"index", "merge", "{dir}/missing.lif", "{dir}/good.lif"}, 1,
     {"{dir}/missing.lif", "No such file or directory"}, false, {}, "{dir}/missing.lif"},

    // devsim
    {"devsim_help", "devsim", {"--help"}, 0, {"usage: devsim"}},
    {"devsim_unknown_option", "devsim", {"--bogus"}, 2, {"unknown option --bogus"}},
    {"devsim_replay_directory", "devsim", {"--replay", "{dir}/folder"}, 1, {"{dir}/folder is not a regular file"}},
    {"devsim_replay_missing", "devsim", {"--replay", "{dir}/missing.otr"}, 1,
     {"cannot open {dir}/missing.otr: No such file or directory"}, false, {}, {}, true},
    {"devsim_replay_random", "devsim", {"--replay", "{dir}/random.otr"}, 1,
     {"{dir}/random.otr is neither a log file nor a received stream"}},
    {"devsim_database_random", "devsim", {"--db", "{dir}/random.txt"}, 1,
     {"{dir}/random.txt is not a database: it has no DbVersion section"}},
    {"devsim_key_random", "devsim", {"--key", "{dir}/random.txt"}, 1, {"{dir}/random.txt"}},

    // the main program's switches
    {"zirk_help", "ZIRK", {"--help"}, 0, {"usage: ZIRK [-b | -c] [-s]"}},
    {"zirk_unknown_switch", "ZIRK", {"-bogus"}, 2, {"unknown switch -bogus", "usage: ZIRK"}},
};

// A new object is made for each row, so each has its own folder and no row sees what another did
// to the inputs.
class ToolRefusalTest : public ::testing::TestWithParam<Row> {
protected:
    // A fatal failure inside MakeInputs only leaves that function. The macro turns it into a
    // failure of SetUp, and GoogleTest then skips the test body, so no program is run on
    // incomplete inputs.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeInputs(m_dir.Path())); }

    // Builds the argument list in order: the setpriv prefix if the row needs it, the program's
    // full path, then the expanded arguments. Judging the result is left to the test.
    ProcessResult Run(const Row& row)
    {
        ProcessRequest request;
        // Root reads any file: the unreadable cases run as nobody.
        if (row.unprivileged && geteuid() == 0)
            request.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        // Added after the prefix, so setpriv takes the program as the command to start. Without a
        // prefix this is the first element and the program is started directly.
        request.argv.push_back(std::string(ZIRK_PROGRAM_DIR) + "/" + row.program);
        for (const std::string& arg : row.args)
            request.argv.push_back(Expand(arg, m_dir.Path()));
        // Bounds the rows that hand over a FIFO or an endless device: a program that opens one and
        // waits, or reads on and on, ends as a timeout failure and doesn't hang the whole test
        // run.
        request.timeout = std::chrono::seconds(20);
        return CProcessRunner::Run(request);
    }

    // Made before SetUp fills it and kept until the fixture is destroyed, so the checks after the
    // run still find the files.
    zirktest::TempDir m_dir;
};

TEST_P(ToolRefusalTest, ExitStatusAndMessage)
{
    const Row& row = GetParam();
    const std::string unchanged = Expand(row.unchanged, m_dir.Path());
    // Must be read before the program runs, as it is the only copy of the original bytes to
    // compare with.
    const std::string before = unchanged.empty() ? std::string() : zirktest::ReadFile(unchanged);

    const ProcessResult r = Run(row);
    // These three checks stop the test, since an exit code means something only if the program
    // started and ended by itself. After a signal, exitCode holds the signal's number, as the
    // message shows.
    ASSERT_TRUE(r.started) << r.error;
    ASSERT_FALSE(r.timedOut);
    ASSERT_FALSE(r.signaled) << "signal " << r.exitCode << "\n" << r.err;
    // The streams are joined, so a row says what must be printed but not on which stream.
    const std::string output = r.out + r.err;
    // Not fatal, so a wrong exit code still lets the texts and files below be checked and reported
    // in the same run.
    EXPECT_EQ(r.exitCode, row.exitCode) << output;
    for (const std::string& text : row.texts) {
        const std::string expected = Expand(text, m_dir.Path());
        EXPECT_NE(output.find(expected), std::string::npos) << expected << "\nin\n" << output;
    }
    if (row.once) {
        const std::string first = Expand(row.texts.front(), m_dir.Path());
        // The first and the last place found are the same only if the text occurs once. They would
        // also be equal if it were missing, but the loop above has already reported that.
        EXPECT_EQ(output.find(first), output.rfind(first)) << output;
    }
    if (!unchanged.empty()) {
        // For index_build_random this is random.lif, which lies beside the log before the run: a
        // build that fails must leave an index that is already there as it was.
        EXPECT_EQ(zirktest::ReadFile(unchanged), before) << unchanged;
    }
    if (!row.absent.empty()) {
        // The path may be a folder too: config_set_missing_folder checks that no-folder itself was
        // not created on the way.
        EXPECT_FALSE(fs::exists(Expand(row.absent, m_dir.Path()))) << row.absent;
    }
}

// The lambda takes the row's name in place of a running number, so one row can be picked by name,
// as in Programs/ToolRefusalTest.ExitStatusAndMessage/tool_help, and keeps its name when rows are
// added above it.
INSTANTIATE_TEST_SUITE_P(Programs, ToolRefusalTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
