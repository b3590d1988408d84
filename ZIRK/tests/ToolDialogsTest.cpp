/*
 * Drives the log control, options and multi-file dialogs through their own widgets and checks what
 * reaches the controller, the configuration, the disk and the notifier. Fixtures put a recording
 * notifier in place of message boxes, and a manual clock or a preset file chooser where a test
 * must control time or input. Results that arrive as posted messages are awaited while Qt events
 * are pumped; refusals are checked straight after the click. One test runs the log control dialog
 * against a simulated device instead of the counting switch.
 */
#include "CLoadMultiFileDlg.h"
#include "CLogControlDlg.h"
#include "CLogControlRun.h"
#include "CMultiFileMerge.h"
#include "COptionsDlg.h"
#include "COptionsSettings.h"
#include "CPreferenceDlg.h"
#include "CSetFontSizeDlg.h"
#include "CLogControllerSwitch.h"
#include "ILogControlSwitch.h"

#include "core/CMessageRef.h"
#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "platform/CAppPaths.h"
#include "platform/CSteadyClock.h"
#include "trace/command/CCommandChannels.h"
#include "trace/command/CLogController.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"
#include "core/ImcMessages.h"
#include "ui/CColorButton.h"
#include "ui/CListColor.h"
#include "ui/CTreeCtrlEx.h"
#include "core/CImcBulidIn.h"

#include <DbTestSupport.h>
#include <ImcTestSupport.h>
#include <ManualClock.h>
#include <SimulatedDeviceSlot.h>
#include <ZirkTestSupport.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

namespace {

using zirktest::ReadFile;
using zirktest::TempDir;
using zirktest::WriteFile;

// Pumps the Qt event queue before each look at the condition, since the test's thread runs no
// event loop of its own and queued updates would otherwise never reach a dialog. The condition may
// run many times, so it has to tolerate being repeated.
template <class Condition>
bool WithEvents(Condition condition)
{
    return zirktest::Eventually([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

// Records the requested on/off value of each start, dropping the first argument, and counts stops.
// Only the stop count is atomic; the vector has no guard, so read it when no start can be under
// way.
class CountingSwitch : public ILogControlSwitch {
public:
    void StartLogControl(int, int value) override { m_values.push_back(value); }
    void StopLogControl() override { ++m_stops; }
    std::vector<int> m_values;
    std::atomic<int> m_stops{0};
};

// The run works on the switch and the clock declared above it, so they must be constructed first
// and destroyed last; keep this member order.
struct LogControlDialogTest : ::testing::Test {
    zirktest::ManualClock clock;
    CountingSwitch controller;
    dbtest::RecordingNotifier notifier;
    CLogControlRun run{controller, clock};
};

// With a time-out of 3, the first two ticks show "1" and "2"; the third ends the run, puts the
// field back to "0", enables Start again and stops the controller once. Choosing Off is what makes
// the recorded start value 0.
TEST_F(LogControlDialogTest, TheTimeOutStopsTheRunAndResetsTheField)
{
    CLogControlDlg dialog(run, notifier);
    EXPECT_TRUE(dialog.OnButton()->isChecked());
    EXPECT_EQ(dialog.IntervalEdit()->text(), "50");
    EXPECT_EQ(dialog.TimeoutEdit()->text(), "100");
    dialog.show();
    dialog.TimeoutEdit()->setText("3");
    dialog.OffButton()->click();
    dialog.StartButton()->click();
    EXPECT_FALSE(dialog.StartButton()->isEnabled());
    EXPECT_EQ(controller.m_values, (std::vector<int>{0}));
    // Each count is awaited before the clock moves on, so every tick is seen on its own instead of
    // only the last one.
    for (const char* shown : {"1", "2"}) {
        clock.Advance(CLogControlRun::kTickMs);
        ASSERT_TRUE(WithEvents([&] { return dialog.ElapsedEdit()->text() == shown; })) << shown;
    }
    clock.Advance(CLogControlRun::kTickMs);
    // Take empties the notifier, so this wait also consumes the box; its text is not compared.
    ASSERT_TRUE(WithEvents([&] { return !notifier.Take().empty(); }));
    EXPECT_EQ(dialog.ElapsedEdit()->text(), "0");
    EXPECT_TRUE(dialog.StartButton()->isEnabled());
    EXPECT_EQ(controller.m_stops, 1);
}

// A zero time-out gives one box. A zero interval gives two, the range message for the field first
// and then the general refusal. Neither click reaches the controller, and Start stays enabled for
// another try.
TEST_F(LogControlDialogTest, NoIntervalOrTimeOutStartsNothing)
{
    CLogControlDlg dialog(run, notifier);
    dialog.show();
    dialog.TimeoutEdit()->setText("0");
    dialog.StartButton()->click();
    EXPECT_EQ(notifier.Take(), (std::vector<std::string>{CLogControlRun::kBadValuesText}));
    dialog.TimeoutEdit()->setText("10");
    dialog.IntervalEdit()->setText("0");
    dialog.StartButton()->click();
    EXPECT_EQ(notifier.Take(), (std::vector<std::string>{"Please enter an integer between 5 and 1000000.",
                                                         CLogControlRun::kBadValuesText}));
    EXPECT_TRUE(controller.m_values.empty());
    EXPECT_TRUE(dialog.StartButton()->isEnabled());
}

TEST_F(LogControlDialogTest, TheConfirmationClosesTheDialogAndClosingStopsTheRun)
{
    {
        CLogControlDlg dialog(run, notifier);
        dialog.show();
        dialog.StartButton()->click();
        // Stands in for the device's answer: posting the message with state 2 is enough to end the
        // run, with no device involved. It is delivered later, hence the wait for the dialog to
        // hide.
        auto confirmed = CMessageRef<CMsgLogControl>::Adopt(new CMsgLogControl);
        confirmed->m_state = 2;
        confirmed->Post();
        ASSERT_TRUE(WithEvents([&] { return !dialog.isVisible(); }));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(notifier.Take(), (std::vector<std::string>{CLogControlRun::kSucceededText}));
        EXPECT_GE(controller.m_stops, 1);
    }
    // The first dialog is already destroyed by the end of its block, so stops caused by its
    // closing cannot leak into the count of the second part.
    controller.m_stops = 0;
    CLogControlDlg dialog(run, notifier);
    dialog.show();
    dialog.StartButton()->click();
    // Escape rejects the dialog while the run is still active; closing must stop the controller
    // exactly once and leave the run idle.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(controller.m_stops, 1);
    EXPECT_FALSE(run.IsRunning());
}

// "On" against the simulated device on a pseudo-terminal, through the core library's log
// controller on the device-link library: the device confirms, the dialog says so and closes.
TEST(LogControlDialogDevsim, OnEndsWithTheSuccessTextAndTheDialogClosed)
{
    namespace fs = std::filesystem;
    const std::string program = ZIRK_PROGRAM_DIR;
    // The key goes into the application's data directory before the database is loaded. An
    // existing directory or a key left by an earlier test is accepted, so the test can be
    // repeated.
    const std::string key = CAppPaths::DataDir() + "/config/dbkey";
    fs::create_directories(fs::path(key).parent_path());
    fs::copy_file(program + "/config/dbkey", key, fs::copy_options::overwrite_existing);
    ASSERT_EQ(CBankWrapper::Instance(0)->LoadDataBase(program + "/DB/reports.txt"), 1);

    zirktest::SimulatedDeviceSlot sim;
    std::string error;
    // Slot 0 is used throughout: the simulator, the opened device, its connection state and the
    // bank must all agree on the index.
    ASSERT_TRUE(sim.Start(program, 0, {"--rate", "20"}, error)) << error;

    CMessageDispatcher dispatcher;
    CDeviceObserver observer(program + "/libCommunications.so", dispatcher);
    ASSERT_NE(observer.GetLibraryHandle(), nullptr);
    {
        // This block destroys the dialog first, then the run, the switch, the controller and the
        // channels, all before the device is closed and while the observer and dispatcher they
        // were built on still exist.
        CCommandChannels channels(observer, dispatcher, CSteadyClock::Instance());
        CLogController controller(channels, *CBankWrapper::Instance(0), CSteadyClock::Instance());
        ASSERT_TRUE(observer.OpenDevice(0));
        // Starting earlier would address a device that is not connected yet. No dialog exists at
        // this point, so plain polling without event pumping is enough.
        ASSERT_TRUE(zirktest::Eventually([&] { return observer.GetDeviceCS(0) == 1; }));
        CLogControllerSwitch controls(controller);
        CLogControlRun run(controls, CSteadyClock::Instance());
        dbtest::RecordingNotifier notifier;
        CLogControlDlg dialog(run, notifier);
        dialog.show();
        dialog.StartButton()->click();
        ASSERT_TRUE(WithEvents([&] { return !dialog.isVisible(); }));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(notifier.Take(), (std::vector<std::string>{CLogControlRun::kSucceededText}));
        // The confirmation must have ended the controller's work too, not just closed the dialog,
        // before the block tears it down.
        EXPECT_FALSE(controller.IsRunning());
    }
    observer.CloseDevice(0);
}

// Every test gets its own folder with no configuration file in it, so values start from the
// defaults. The settings are built on `config`, which must therefore come before them.
struct OptionsDialogTest : ::testing::Test {
    TempDir dir;
    CXMLAdapter config{dir / "zirk.xml"};
    COptionsSettings settings{config, nullptr, CImcBulidIn::Instance()};
    dbtest::RecordingNotifier notifier;
};

TEST_F(OptionsDialogTest, OkAtOnceSavesOnlyTheSavePage)
{
    // Listens before the dialog exists so that no message is missed. The port and font size ids
    // are included to prove their absence: pages that were never shown must not announce anything.
    zirktest::ImcProbe told({IMC_ENABLE_AUTOSAVE_LOG, IMC_SAVING_TXT_WITH_ZIP, IMC_TCP_SERVER_PORT,
                             IMC_SET_DISP_FONT_SIZE, IMC_SYNC_MAIN_TITLE});
    COptionsDlg dialog(settings, notifier);
    dialog.show();
    EXPECT_EQ(dialog.ShownPages().size(), 1u);
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Posted messages arrive in order: the marker comes after anything OK posted.
    auto marker = CMessageRef<CMsgSyncMainTitle>::Adopt(new CMsgSyncMainTitle("marker"));
    marker->Post();
    // Three means the two messages of the Save page plus the marker. An extra message from OK
    // would arrive ahead of the marker and spoil the comparison below.
    ASSERT_TRUE(told.WaitFor(3));
    std::vector<uint32_t> ids;
    for (const auto& seen : told.All())
        ids.push_back(seen.message->GetMsgId());
    // Both lists are sorted because only the set of ids matters here, not the order in which the
    // page posts them.
    std::sort(ids.begin(), ids.end());
    std::vector<uint32_t> expected{IMC_ENABLE_AUTOSAVE_LOG, IMC_SAVING_TXT_WITH_ZIP, IMC_SYNC_MAIN_TITLE};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
    const std::string file = ReadFile(dir / "zirk.xml");
    EXPECT_NE(file.find("<AutoSave>false</AutoSave>"), std::string::npos);
}

TEST_F(OptionsDialogTest, ARefusingPageKeepsTheDialogOpenAndTheTreeShowsPages)
{
    // A stored size of 8 comes up as "15" on the font page, and the final OK writes that 15 back.
    config.SetInt("Common\\UIFontSize", 8);
    COptionsDlg dialog(settings, notifier);
    dialog.show();
    auto* save = static_cast<CPreferenceDlg*>(dialog.PageOf("Save"));
    save->AutoSaveBox()->click();
    EXPECT_TRUE(save->SizeBox()->isEnabled());
    // The letter makes the size invalid, while the folder is filled in, so the size is the only
    // complaint expected.
    save->SizeBox()->setEditText("2a0");
    save->FolderEdit()->setText("/logs");
    dialog.OkButton()->click();
    EXPECT_EQ(notifier.Take(), (std::vector<std::string>{COptionsSettings::kNotDigitsText}));
    EXPECT_TRUE(dialog.isVisible());
    // Refusal is all or nothing for the page: the box was ticked, yet the setting still reads
    // false.
    EXPECT_FALSE(config.GetBool("Common\\AutoSave", false));

    dialog.ShowPageOf(dialog.Tree()->topLevelItem(1)); // "Communication"
    EXPECT_TRUE(dialog.PageOf("Socket")->isVisible());
    EXPECT_FALSE(save->isVisible());
    dialog.ShowPageOf(dialog.Tree()->topLevelItem(2)->child(0));
    auto* font = static_cast<CSetFontSizeDlg*>(dialog.PageOf("Font Size"));
    EXPECT_EQ(font->SizeBox()->currentText(), "15");
    // Save, Socket and Font Size have now been shown. Switching hides a page but keeps its edits,
    // so the final OK covers all three.
    EXPECT_EQ(dialog.ShownPages().size(), 3u);

    // Surrounding blanks are accepted and dropped: " 200 " is stored as 200.
    save->SizeBox()->setEditText(" 200 ");
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(config.GetInt("Common\\MaxSaveFileSize", 0), 200);
    EXPECT_EQ(config.GetInt("Common\\UIFontSize", 0), 15);
    // Nobody typed a port; it is written because the Socket page was shown, unlike in the test
    // where only the Save page was.
    EXPECT_EQ(config.GetInt("Common\\port", 0), 10565);
}

// Files of one kind in a folder, a recorder of the opened log and the dialog over them.
struct MultiFileDialogTest : ::testing::Test {
    TempDir dir;
    dbtest::RecordingNotifier notifier;
    CMultiFileMerge merge{dir.Path()};
    std::vector<std::string> opened;

    // Returns a shown dialog whose list was filled through the Add button, with a preset chooser
    // in place of a file dialog. The chooser keeps its own copy of `files` because it outlives
    // this call; the open callback writes to the fixture, which must outlive the dialog.
    std::unique_ptr<CLoadMultiFileDlg> Dialog(bool online, std::vector<std::string> files)
    {
        auto dialog = std::make_unique<CLoadMultiFileDlg>(
            merge, notifier, online, [this](const std::string& path) { opened.push_back(path); });
        dialog->SetFileChooser([files](QWidget*) { return files; });
        dialog->show();
        dialog->AddButton()->click();
        return dialog;
    }
};

// A single row has nothing to merge, so OK finishes at once and hands over the original path.
// Clicking Up on a list of one must change nothing.
TEST_F(MultiFileDialogTest, OneRowOpensThatFileUnmerged)
{
    WriteFile(dir / "one.otr", "x");
    auto dialog = Dialog(false, {dir / "one.otr"});
    dialog->UpButton()->click();
    dialog->OkButton()->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(opened, (std::vector<std::string>{dir / "one.otr"}));
}

TEST_F(MultiFileDialogTest, OnlineTheMergeHappensAndNothingOpens)
{
    WriteFile(dir / "a.bin", "first ");
    WriteFile(dir / "b.bin", "second");
    auto dialog = Dialog(true, {dir / "a.bin", dir / "b.bin"});
    ASSERT_EQ(dialog->List()->GetItemCount(), 2);
    dialog->SaveAsBox()->setChecked(true);
    // The "made" folder does not exist yet; the merge has to create it.
    dialog->SaveAsEdit()->setText(QString::fromStdString(dir / "made/merged.bin"));
    dialog->OkButton()->click();
    // Until the merge's end arrives the dialog waits and takes no input.
    EXPECT_TRUE(dialog->IsMerging());
    // No events are pumped between the click and the wait below, so these checks see the dialog in
    // its waiting state.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_FALSE(dialog->AddButton()->isEnabled());
    // Closing is ignored during a merge, so the dialog is still there to receive the end.
    dialog->reject();
    EXPECT_TRUE(dialog->isVisible());

    ASSERT_TRUE(WithEvents([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The contents follow the row order, a.bin before b.bin, without a separator.
    EXPECT_EQ(ReadFile(dir / "made/merged.bin"), "first second");
    EXPECT_TRUE(opened.empty());
}

// This refusal comes directly from the OK click, before any merge starts, so nothing is awaited.
// Reading b.bin back proves that the input was not truncated or overwritten.
TEST_F(MultiFileDialogTest, ATargetAmongTheInputsIsRefusedAndTheDialogStays)
{
    WriteFile(dir / "a.bin", "first ");
    WriteFile(dir / "b.bin", "second");
    auto dialog = Dialog(false, {dir / "a.bin", dir / "b.bin"});
    dialog->SaveAsBox()->setChecked(true);
    dialog->SaveAsEdit()->setText(QString::fromStdString(dir / "b.bin"));
    dialog->OkButton()->click();
    EXPECT_EQ(notifier.Take(), (std::vector<std::string>{std::string(CMultiFileMerge::kFailedText) + "\n" +
                                                         (dir / "b.bin") +
                                                         ": the merged file would replace one of the files it is "
                                                         "merged from"}));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->IsMerging());
    EXPECT_EQ(ReadFile(dir / "b.bin"), "second");
    EXPECT_TRUE(opened.empty());
}

TEST_F(MultiFileDialogTest, AFailedMergeNamesTheFileAndTheReasonAndTheDialogStays)
{
    // Neither file is there any more.
    auto dialog = Dialog(false, {dir / "a.otr", dir / "b.otr"});
    dialog->OkButton()->click();
    // Unlike a forbidden target, missing files only surface in the merge itself, so its end must
    // be awaited before the boxes are taken.
    ASSERT_TRUE(WithEvents([&] { return !dialog->IsMerging(); }));
    const std::vector<std::string> boxes = notifier.Take();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& box = boxes.front();
    EXPECT_EQ(box.substr(0, box.find('\n')), CMultiFileMerge::kFailedText);
    EXPECT_NE(box.find('\n'), std::string::npos) << box;
    // The search starts after the first line, so the name has to stand in the detail below the
    // heading. Only the first missing file, a.otr, is required there.
    EXPECT_NE(box.find("a.otr", box.find('\n')), std::string::npos) << box;
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(opened.empty());
}

} // namespace
