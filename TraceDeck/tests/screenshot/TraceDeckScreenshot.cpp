// The log viewer's list and panes in a bare main window, drawn by a real X server and saved for
// review: coloured rows with a bookmark frame and a cell selection, the ASN1/NAS pane with its
// menu, and the NVM file pane listing the sample image with one file decoded in the structure
// pane (lfsutil run for real, the sample database loaded).
#include "CNvmFilePane.h"
#include "COmnitraceListCtrl.h"
#include "CSuePane.h"
#include "CSueTreeCtrl.h"
#include "IFileDialogs.h"
#include "core/CLogColors.h"
#include "core/CNvmImageBrowser.h"

#include "Sue/CSueDataManager.h"
#include "Sue/CSueTreeRows.h"
#include "core/INotifier.h"
#include "database/CBankWrapper.h"
#include "database/CDecodedTextRunner.h"
#include "ui/CAsn1NasPane.h"
#include "SampleDatabaseSupport.h"
#include "WindowGrab.h"

#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Builds the list and three dock panes in one main window, then takes three pictures from a chain
// of single-shot timers that runs inside app.exec. Each timer sets up a state and leaves the event
// loop time to paint it before the next one grabs it. The save flags and the exit code live in
// main and are shared by the callbacks, and the last callback reports failures and closes the
// window, which ends the loop.
class PrintingNotifier : public INotifier {
public:
    void ShowMessage(const std::string& text, const std::string&, Icon) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

// Answers the open dialog at once with the sample image, so the NVM pane can open it with no modal
// dialog waiting for a user.
class SampleImage : public IFileDialogs {
public:
    std::string OpenFileName(QWidget*, const std::string&, const std::string&, const std::string&) override
    {
        return ZIRK_PROGRAM_DIR "/samples/sample.fs";
    }
    std::string SaveFileName(QWidget*, const std::string&, const std::string&, const std::string&) override { return {}; }
};

void FillList(COmnitraceListCtrl& list)
{
    list.SetHeader({{"Index", 0, 70},
                    {"PC Time", 1, 110},
                    {"UE Time", 2, 90},
                    {"ModuleName", 3, 110},
                    {"Debug Level", 4, 90},
                    {"Message", 5, 420}});
    const char* modules[] = {"PHY", "RRC", "NAS", "MAC", "L1C"};
    const char* texts[] = {"rach attempt %d, preamble 12, power -104 dBm", "RRCConnectionRequest cause mo-Data (%d)",
                           "attach request, identity GUTI, seq %d", "harq process %d ack", "sync ok, rsrp -92 dBm (%d)"};
    for (int i = 0; i < 40; ++i) {
        char message[128];
        // Each of the five texts has exactly one %d, so the single argument i fits whichever is
        // chosen; a new text must keep to that.
        std::snprintf(message, sizeof message, texts[i % 5], i);
        char pcTime[32];
        // Ten rows share a second, and the milliseconds step by 37 modulo 1000: row 12 reads
        // 10:42:11.444.
        std::snprintf(pcTime, sizeof pcTime, "10:42:%02d.%03d", 10 + i / 10, (i * 37) % 1000);
        // The cells follow the order of the header above, and the row's own number equals its
        // "Index" text, so row 4 is 1004.
        list.Model().AddRow(1000 + static_cast<uint64_t>(i),
                            {std::to_string(1000 + i), pcTime, std::to_string(523400 + i * 12), modules[i % 5],
                             i % 7 == 0 ? "WARNING" : "INFO", message},
                            CLogColors::kDefaults[static_cast<size_t>(i % CLogColors::kCount)]);
    }
    list.MarkRow(4);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tracedeck_screenshot <folder>\n");
        return 2;
    }
    const std::string out = argv[1];
    std::filesystem::create_directories(out);
    const std::string temp = out + "/tracedeck-data";
    // Clears what an earlier run left; the folder is not made again here, only its path is passed
    // on to the browser.
    std::filesystem::remove_all(temp);
    QApplication app(argc, argv);
    // Loaded before any pane is built, because struct names and decoded records are looked up in
    // it.
    if (!zirktest::LoadSampleDatabase(ZIRK_PROGRAM_DIR))
        return 1;

    // Declared after the application, so it is destroyed first, and it deletes the list and panes
    // that are made with it as parent.
    QMainWindow frame;
    frame.setGeometry(0, 0, 1200, 720);
    auto* list = new COmnitraceListCtrl(&frame);
    list->SetFont("DejaVu Sans", 13);
    FillList(*list);
    frame.setCentralWidget(list);

    auto* asn1 = new CAsn1NasPane(COmnitraceListCtrl::kBackColor, &frame);
    asn1->SetPaneFont(list->font());
    // 1001 is the index of the list's second row, so the pane's text carries a number that is also
    // in the list.
    asn1->SetText(CDecodedTextRunner::PaneText(1001, "RRCConnectionRequest\n"
                                                     "  criticalExtensions: rrcConnectionRequest-r8\n"
                                                     "    ue-Identity: randomValue (0x5a3c9e12f0)\n"
                                                     "    establishmentCause: mo-Data (4)\n"
                                                     "    spare: 0"));
    frame.addDockWidget(Qt::BottomDockWidgetArea, asn1);

    PrintingNotifier notifier;
    SampleImage dialogs;
    CNvmImageBrowser browser(ZIRK_PROGRAM_DIR "/lfsutil", temp, [](const std::string& title, std::string& name) {
        return CBankWrapper::Instance(0)->GetNvmStructName(title, name);
    });
    auto* nvm = new CNvmFilePane(browser, dialogs, notifier, &frame);
    nvm->setWindowTitle(QStringLiteral("NVM Files"));
    // The panes borrow the list's font, so the list's SetFont call has to come before this.
    nvm->SetTreeFont(&list->font());
    auto* structure = new CSuePane(CSueDataManager::Instance(), notifier, &frame);
    structure->setWindowTitle(QStringLiteral("Structure"));
    structure->SetHexDisplay(false);
    structure->Tree().setFont(list->font());
    // The row height is worked out from the font, so the font must be set first.
    structure->Tree().ApplyFontRowHeight();
    frame.addDockWidget(Qt::LeftDockWidgetArea, nvm);
    frame.addDockWidget(Qt::RightDockWidgetArea, structure);
    // Both panes start hidden, which leaves the first two pictures to the list and the ASN1/NAS
    // pane.
    nvm->hide();
    structure->hide();
    frame.show();

    // Starts as failure: if the window closes before the last callback has run, the program still
    // exits with 1.
    int result = 1;
    bool listSaved = false;
    bool asn1Saved = false;
    // Nothing here runs until app.exec starts the event loop; the delay lets the window be shown
    // and painted first.
    QTimer::singleShot(500, [&] {
        // A rectangle of cells dragged from row 6 "UE Time" to row 8 "Message".
        const auto centre = [&](int row, int column) { return list->visualRect(list->Model().index(row, column)).center(); };
        // Positions are relative to the viewport, where the list receives its mouse events. Rows 6
        // to 8 and columns 2 to 5 make a block of twelve cells.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centre(6, 2));
        QTest::mouseMove(list->viewport(), centre(8, 5));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centre(8, 5));
        QTimer::singleShot(300, [&] {
            listSaved = screenshot::GrabFrame(&frame, out + "/tracedeck-list.png");
            // Text is selected before the menu is prepared, so that the menu is prepared with a
            // selection present.
            asn1->Edit().selectAll();
            asn1->PrepareContextMenu();
            // popup returns at once, where exec would block, so the timer below can grab the menu
            // while it is open.
            asn1->ContextMenu()->popup(asn1->Edit().viewport()->mapToGlobal(QPoint(160, 30)));
            QTimer::singleShot(400, [&] {
                asn1Saved = screenshot::GrabFrame(&frame, out + "/tracedeck-asn1-pane.png");
                asn1->ContextMenu()->close();
                // The structure pane must be attached before OpenFile, since that is where the
                // decoded file is to appear.
                nvm->SetStructPane(structure);
                // lfsutil runs on the browser's thread; its results come back as queued calls.
                const auto settle = [&browser] {
                    browser.WaitIdle(std::chrono::seconds(40));
                    // WaitIdle blocks this thread, so results queued for it are still undelivered
                    // when it returns; this delivers them now instead of after the callback ends.
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
                };
                bool listed = nvm->OpenFs();
                settle();
                // Counted only after settle, because the tree is filled by the queued results and
                // not by OpenFs itself.
                listed = listed && nvm->Tree().topLevelItemCount() == 1;
                nvm->OpenFile("uepsconfig.nvm");
                settle();
                // The first record opened, as a user would to read it.
                CSueTreeRows& rows = structure->Document().Rows();
                // Item 1 exists only when there are at least two rows; with fewer, nothing is
                // opened and the picture is still taken.
                if (rows.Count() > 1)
                    rows.ToggleItem(rows.ItemAt(1), 1, 2);
                frame.resizeDocks({nvm, structure}, {220, 520}, Qt::Horizontal);
                // listed is this callback's own: the next one runs after it has returned.
                QTimer::singleShot(400, [&, listed] {
                    const bool nvmSaved = screenshot::GrabFrame(&frame, out + "/tracedeck-nvm-pane.png");
                    if (!listed)
                        std::fprintf(stderr, "the NVM pane did not list %s\n", ZIRK_PROGRAM_DIR "/samples/sample.fs");
                    // Goes through all three flags, so each picture that failed is named, not just
                    // the first. The first element spells out the pair type that the other two
                    // take.
                    for (const auto& [saved, name] : {std::pair{listSaved, "list"}, {asn1Saved, "asn1-pane"}, {nvmSaved, "nvm-pane"}})
                        if (!saved)
                            std::fprintf(stderr, "could not save tracedeck-%s.png\n", name);
                    // Success needs the listing as well as the three pictures: a well-saved
                    // picture of an empty pane still fails.
                    result = listSaved && asn1Saved && listed && nvmSaved ? 0 : 1;
                    // Closing the last visible window makes Qt leave app.exec, and main goes on to
                    // print the outcome.
                    frame.close();
                });
            });
        });
    });
    app.exec();
    std::printf("%s the screenshots in %s\n", result == 0 ? "saved" : "failed to save", out.c_str());
    return result;
}
