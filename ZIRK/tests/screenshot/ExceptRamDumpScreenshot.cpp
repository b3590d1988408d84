// "Except Info" with a dump decoded by the sample database's structures, except-info.png, and
// "RamDump" on a cores' container with MV400 and core BP chosen, ramdump.png, over the main
// window on a real X server.
#include "CMainFrame.h"
#include "CZIRKApp.h"
#include "ScreenshotSupport.h"
#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "dump/CDumpOutputView.h"
#include "dump/CExceptInfoDumpDlg.h"
#include "dump/CRamDumpDlg.h"

#include "platform/CProcessRunner.h"

#include <DbTestSupport.h>
#include <SampleDatabaseSupport.h>
#include <ZirkTestSupport.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const std::string kDumpScripts = std::string(ZIRK_SOURCE_DIR) + "/ZIRK/core/tests/dump/";

// The script gets the output path as its only argument and the description of the dump on standard
// input, so no JSON file is left beside the result.
bool RunPython(const std::string& script, const std::string& out, const std::string& json)
{
    ProcessRequest request;
    request.argv = {ZIRK_PYTHON, kDumpScripts + script, out};
    request.stdinData = json;
    const ProcessResult result = CProcessRunner::Run(request);
    if (!result.Succeeded())
        std::fprintf(stderr, "%s: %s%s\n", script.c_str(), result.err.c_str(), result.error.c_str());
    return result.Succeeded();
}

// A crash of the sample firmware: key information, registers and a task in PLAT, the PHY and PS
// states, a customer record and one raw record.
const char* kExceptDump = R"({"sections": [
    {"at": 0, "mask": 15, "slots": [
        {"id": 4, "key": {"mode": 1, "platform": 2852135187, "exception": 134250533,
                          "phy": [512, 24], "ps": [640, 16], "cust": [768, 16]}},
        {"id": 8, "hex": "0100000002000000030000000400000005000000060000000700000008000000090000000a0000000b0000000c0000000d000000f0ff0320d5120008a4130008000000a1"},
        {"id": 12, "hex": "4c74655272630000000000000a0200000010002000040000"},
        {"id": 5, "hex": "deadbeef00112233445566778899aabbccddeeff01"}]},
    {"at": 512, "mask": 1, "slots": [{"id": 16, "hex": "0300000094190000a5009effb0120008"}]},
    {"at": 640, "mask": 1, "slots": [{"id": 20, "hex": "0203000001140000"}]},
    {"at": 768, "mask": 1, "slots": [{"id": 24, "hex": "0301020007000000"}]}]})";

// Unlike the dialogs' work, which is finished and checked before this is called, only showing and
// painting remain here: exposure is awaited for up to 10 seconds, then 400 ms are left for
// painting.
bool Shoot(QDialog& dialog, const std::string& file)
{
    dialog.resize(900, 600);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog, 10000))
        return false;
    QTest::qWait(400);
    return screenshot::GrabFrame(&dialog, file);
}

} // namespace

using screenshot::Fail;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: except_ramdump_screenshot <screenshot folder>\n");
        return 2;
    }
    const std::string shots = argv[1];
    const std::string data = shots + "/except-ramdump-data";
    screenshot::UseFreshDataFolder(data);
    // Creates the data folder and the RamDump folder in it in one call; the scripts below write
    // into both.
    std::filesystem::create_directories(data + "/RamDump");
    const std::string except = data + "/ExceptInfo.bin", dump = data + "/RamDump/RamDumpData_20261216.bin";
    if (!RunPython("make_except_dump.py", except, kExceptDump))
        return Fail("writing the exception dump");
    // JSON has no hexadecimal numbers, so the load addresses are in decimal: 268435456 is
    // 0x10000000, 536870912 is 0x20000000, and the last, 1610612736, is 0x60000000. Each cell
    // starts at 0 and differs in length, region and load address.
    if (!RunPython("make_heap_dump.py", dump, R"({"form": "container", "format": 2, "trailer": false,
        "cells": [{"start": 0, "length": 4096, "region": 1, "load": 268435456},
                  {"start": 0, "length": 8192, "region": 2, "load": 536870912},
                  {"start": 0, "length": 2048, "region": 3, "load": 805306368},
                  {"start": 0, "length": 1024, "region": 18, "load": 1342177280},
                  {"start": 0, "length": 16384, "region": 34, "load": 1610612736}]})"))
        return Fail("writing the RAM dump");
    // The literal is split after \x7f because a hexadecimal escape takes in every hex digit that
    // follows, and the E of ELF is one. The file holds just the ELF magic and a line of text with
    // the chip's name, not a program that could be loaded.
    zirktest::WriteFile(data + "/modem_fw.elf", "\x7f" "ELF MV400_AP_FIRMWARE\n");

    CZIRKApp app(argc, argv);
    CMainFrame* frame = screenshot::StartMainWindow(app, data.c_str());
    if (!frame)
        return Fail("starting the main window");
    // Has to come before the exception dialog, whose callback reads the enum members from the
    // loaded database.
    if (!zirktest::LoadSampleDatabase(ZIRK_PROGRAM_DIR))
        return Fail("loading the sample database");
    frame->show();
    if (!QTest::qWaitForWindowExposed(frame, 10000))
        return Fail("showing the main window");
    dbtest::RecordingNotifier notifier;
    {
        // The dialog does not reach for the database itself: it is given this callback, which
        // fills the members from bank 0 under the decoder's own enum name.
        CExceptInfoDumpDlg dialog(16, notifier,
                                  [](CExceptInfoDecoder::Enums& members) {
                                      return CBankWrapper::Instance(0)->GetEnumByName(CExceptInfoDecoder::kEnumName,
                                                                                       members);
                                  },
                                  frame);
        // A fixed "no" takes the place of the question about saving, since nobody is there to
        // answer it.
        dialog.SetAskSave([] { return false; });
        dialog.PathEdit()->setText(QString::fromStdString(except));
        // Setting the text from code does not emit the line edit's editingFinished signal, so the
        // handler is called directly to start decoding.
        dialog.OnPathFinished();
        // Checked in this order: the work ends within 20 seconds, nothing was notified, and the
        // output names PS_MvPsExcepState. The last check catches a run that ends quietly without
        // that structure in its text. On failure the whole output goes into the message.
        if (!QTest::qWaitFor([&] { return !dialog.IsBusy(); }, 20000) || !notifier.Take().empty() ||
            dialog.Output()->Text().find("PS_MvPsExcepState") == std::string::npos)
            return Fail("decoding the exception dump: " + dialog.Output()->Text());
        if (!Shoot(dialog, shots + "/except-info.png"))
            return Fail("except-info.png");
    }
    {
        // The dump's path is handed over at construction, so only the chip, the core and the ELF
        // are chosen below.
        CRamDumpDlg dialog(CXMLAdapter::Instance(), {ZIRK_PROGRAM_DIR, data, {data, ZIRK_PROGRAM_DIR}}, notifier, dump,
                           frame);
        // click() is used rather than setChecked() so that handlers of the clicked signal run as
        // they would for a user.
        dialog.Mv400Radio()->click();
        // Index 1 is the second entry of the core list.
        dialog.CoreList()->setCurrentIndex(1);
        dialog.ElfEdit()->setText(QString::fromStdString(data + "/modem_fw.elf"));
        // One wait covers the work set off by all the choices above; it returns at once if the
        // dialog is already idle.
        if (!QTest::qWaitFor([&] { return !dialog.IsBusy(); }, 20000) || !notifier.Take().empty())
            return Fail("looking at the RAM dump");
        if (!Shoot(dialog, shots + "/ramdump.png"))
            return Fail("ramdump.png");
    }
    return 0;
}
