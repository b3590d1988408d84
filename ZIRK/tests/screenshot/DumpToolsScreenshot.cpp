// The dump tools over the main window on a real X server, each after a run against a small
// firmware built here with GCC: "Dump Memory" with the heap report of a generated dump,
// dump-memory.png, and "Stack Information" with the call stack of an exception record,
// stack-info.png.
#include "CMainFrame.h"
#include "CZIRKApp.h"
#include "ScreenshotSupport.h"
#include "dump/CDumpMemDlg.h"
#include "dump/CDumpStackInfoDlg.h"

#include "platform/CProcessRunner.h"

#include <DbTestSupport.h>

#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSources = std::string(ZIRK_SOURCE_DIR) + "/ZIRK/core/tests/dump/";

// Runs a program to its end with input on its standard input. The captured output is handed over
// even when the program fails, and a failure prints the program name with its error text.
bool Run(const std::vector<std::string>& argv, std::string* out = nullptr, const std::string& input = {})
{
    ProcessRequest request;
    request.argv = argv;
    request.stdinData = input;
    const ProcessResult result = CProcessRunner::Run(request);
    if (out)
        *out = result.out;
    if (!result.Succeeded())
        std::fprintf(stderr, "%s: %s%s\n", argv[0].c_str(), result.err.c_str(), result.error.c_str());
    return result.Succeeded();
}

// The code addresses of the firmware's functions, by name.
std::map<std::string, uint32_t> Functions(const std::string& elf)
{
    // Parses the three columns nm prints, so a line such as "00001139 T main" gives main = 0x1139.
    // Undefined symbols have no address and therefore only two fields, which makes the third
    // extraction fail and skips them. Kinds T and t are global and local symbols of the code
    // section; data symbols are left out.
    std::string out;
    Run({"nm", elf}, &out);
    std::istringstream lines(out);
    std::map<std::string, uint32_t> found;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, kind, name;
        if (fields >> address >> kind >> name && (kind == "T" || kind == "t"))
            found[name] = static_cast<uint32_t>(std::stoul(address, nullptr, 16));
    }
    return found;
}

// Formats numbers for the JSON below, which has no hexadecimal form. The unsigned 64-bit parameter
// keeps values such as 0xBEAFDEAD positive.
std::string N(uint64_t v)
{
    return std::to_string(v);
}

// A heap of five allocations by three tasks, one block with a broken tail and one bad
// pointer in the control table; callers inside the firmware's functions.
std::string HeapJson(const std::map<std::string, uint32_t>& fn)
{
    // A block's address is that of its payload, and a false tail leaves out the marker after it.
    struct Block {
        uint32_t block, size;
        const char* task;
        uint32_t caller;
        bool tail;
    };
    // Callers are a function's start plus a few bytes, so that they fall inside it as return
    // addresses do. The firmware must define each name used here, since at() throws for a missing
    // one.
    const Block blocks[] = {{0x100, 64, "LteRrc", fn.at("outer") + 9, true},
                            {0x200, 30, "NasMm", fn.at("entry_a") + 5, true},
                            {0x300, 128, "LteRrc", fn.at("main") + 3, false},
                            {0x500, 16, "AtCmd", fn.at("outer") + 1, true},
                            {0x600, 256, "NasMm", fn.at("entry_a") + 17, true}};
    std::string words = "[4104,4096],[4108,4352],[4112,2048],[4116,4352]";
    std::string nodes;
    uint32_t at = 0x1800;
    for (const Block& b : blocks) {
        // Each word is an address and value pair. The head marker sits 16 bytes before the payload
        // and the tail marker after the size rounded up to 4. For block 0x200 of 30 bytes, the
        // padding is (4 - 2) % 4 = 2, so the markers are at 0x1F0 and 0x220. The outer % 4 gives a
        // size of 64 no padding instead of 4.
        words += ",[" + N(b.block - 16) + "," + N(0xBEAFDEAD) + "]";
        if (b.tail)
            words += ",[" + N(b.block + b.size + (4 - b.size % 4) % 4) + "," + N(0xDEADBEAF) + "]";
        nodes += std::string(nodes.empty() ? "" : ",") + "[" + N(at) + "," + N(b.block) + "," + N(b.caller) + "," +
                 N(b.size) + ",\"" + b.task + "\"]";
        // Nodes lie 24 bytes apart, from 6144 (0x1800) to 6240 for the fifth.
        at += 24;
    }
    // The 5 and 6144 in the records entry equal the number of blocks and the address of the first
    // node, so a change to either above has to be repeated here.
    return "{\"form\":\"plain\",\"size\":8192,\"words\":[" + words + "],\"nodes\":[" + nodes +
           "],\"records\":[[2,2,8,4096,5,6144]]}";
}

// An exception record whose stack holds returns into the firmware and some noise.
std::string ExceptionRecord(const std::map<std::string, uint32_t>& fn)
{
    std::vector<uint8_t> record(1024, 0);
    // Nine 16-bit values take 18 bytes, which is the 18 in every offset below. The 164 in the
    // header is also the offset of the stack after it, so the two have to move together.
    const uint16_t header[9] = {0x000F, 0, 164, 0, 320, 0, 0, 0, 0};
    std::memcpy(record.data(), header, sizeof header);
    record[18 + 6] = 1;
    const uint32_t platform = 0xAA012013, exception = fn.at("outer") + 4;
    // Offsets such as 18 + 8 = 26 are not multiples of 4, so the 32-bit values are copied bytewise
    // rather than stored through a cast pointer.
    std::memcpy(&record[18 + 8], &platform, 4);
    std::memcpy(&record[18 + 100], &exception, 4);
    // The entries taken from the function map are the returns a call stack should show; the
    // constants between them are the noise to be passed over.
    const uint32_t stack[] = {0x20001000, fn.at("entry_a") + 7, 0x7F, fn.at("helper") + 5, fn.at("main") + 11,
                              0x40000001, 0x3001};
    std::memcpy(&record[18 + 164], stack, sizeof stack);
    // Built from the iterator range, the string keeps its zero bytes and its full length of 1024.
    return std::string(record.begin(), record.end());
}

// Serves both dump dialogs, as it asks only for OnOk and IsBusy besides the usual widget calls.
// The picture is of the dialog itself, not of the main window.
template <class Dialog>
bool RunAndShoot(Dialog& dialog, const std::string& file)
{
    dialog.resize(900, 520);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog, 10000))
        return false;
    dialog.OnOk();
    // The wait processes events while it polls, so the work started by OnOk can report back; after
    // 20 seconds the shot counts as failed.
    if (!QTest::qWaitFor([&] { return !dialog.IsBusy(); }, 20000))
        return false;
    QTest::qWait(400);
    return screenshot::GrabFrame(&dialog, file);
}

} // namespace

using screenshot::Fail;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: dump_tools_screenshot <screenshot folder>\n");
        return 2;
    }
    const std::string shots = argv[1];
    const std::string data = shots + "/dump-tools-data";
    screenshot::UseFreshDataFolder(data);
    std::filesystem::create_directories(data);
    const std::string elf = data + "/modem_fw.elf", dump = data + "/RamDumpData.bin", record = data + "/exception.bin";
    // Debug information is built in so that addresses can be traced to functions. The ELF has to
    // exist before its addresses are read, and both dumps are made from those addresses, because
    // they depend on the compiler in use.
    if (!Run({"gcc", "-gdwarf-4", "-O2", "-o", elf, kSources + "oracle_a.c", kSources + "oracle_b.c"}))
        return Fail("building the firmware");
    const std::map<std::string, uint32_t> functions = Functions(elf);
    if (!Run({ZIRK_PYTHON, kSources + "make_heap_dump.py", dump}, nullptr, HeapJson(functions)))
        return Fail("writing the dump");
    // The temporary stream is closed at the end of this statement, so the record is complete on
    // disk before the dialog opens it.
    std::ofstream(record, std::ios::binary) << ExceptionRecord(functions);

    CZIRKApp app(argc, argv);
    CMainFrame* frame = screenshot::StartMainWindow(app, data.c_str());
    if (!frame)
        return Fail("starting the main window");
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame, 10000))
        return Fail("showing the main window");
    dbtest::RecordingNotifier notifier;
    {
        CDumpMemDlg dialog(16, notifier, frame);
        dialog.DumpEdit()->setText(QString::fromStdString(dump));
        dialog.ElfEdit()->setText(QString::fromStdString(elf));
        // The picture is taken before the notifications are checked, so a run that reported
        // something fails but still leaves its picture to look at.
        if (!RunAndShoot(dialog, shots + "/dump-memory.png") || !notifier.Take().empty())
            return Fail("dump-memory.png");
    }
    {
        // The record's path goes in through the constructor, which leaves only the ELF to be
        // filled in.
        CDumpStackInfoDlg dialog(16, notifier, record, frame);
        dialog.ElfEdit()->setText(QString::fromStdString(elf));
        if (!RunAndShoot(dialog, shots + "/stack-info.png") || !notifier.Take().empty())
            return Fail("stack-info.png");
    }
    return 0;
}
