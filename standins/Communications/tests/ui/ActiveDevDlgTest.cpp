/*
 * Runs the device connection dialog against the process-wide CCommManager and checks both ways of
 * the data: from the stored slot settings into the rows, and from edited rows through Apply into
 * the links and the configuration. The dialog hands its slow work to the manager's task thread, so
 * each step is followed by Settle() before anything is read. The first test needs a process
 * without a QApplication, while the second creates one for its own length.
 */
#include "CActiveDevDlg.h"
#include "CommTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

using namespace commtest;

namespace {

// The scans and the devices' opening run on the library's thread: waits for them and shows
// what they handed back.
void Settle()
{
    // The order matters: the tasks must have ended before their results lie in the event queue,
    // and only then does sending the posted calls bring them into the dialog.
    ASSERT_TRUE(CCommManager::Instance().DialogTasks().WaitIdle(std::chrono::seconds(20)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// Apply, waited for: the problems it found.
std::vector<std::string> Applied(CActiveDevDlg& dialog)
{
    // Starts non-empty, so that a callback that never came fails a test for "no problems" instead
    // of passing it.
    std::vector<std::string> problems{"not applied"};
    dialog.Apply([&problems](const std::vector<std::string>& found) { problems = found; });
    Settle();
    return problems;
}

} // namespace

TEST(ActiveDevDlgTest, WithoutAUserInterfaceNothingIsShown)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(ActiveDevDlg(), -1);
}

TEST(ActiveDevDlgTest, TheRowsShowTheSlotsAndOkAppliesTheSwitches)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    UsePort(0, "SIM");
    UsePort(1, "/dev/pts/9", CCommProfile::PROTOCOL_AT, 115200);
    Recorder recorder;
    {
        CActiveDevDlg dialog(CCommManager::Instance());
        Settle();
        EXPECT_EQ(dialog.windowTitle(), "Device Connection");
        const auto& row0 = dialog.RowOf(0);
        const auto& row1 = dialog.RowOf(1);
        EXPECT_EQ(row0.port->currentText(), "SIM");
        EXPECT_EQ(row0.protocol->currentIndex(), 0);
        EXPECT_EQ(row0.baud->currentText(), "3000000");
        EXPECT_FALSE(row0.enabled->isChecked());
        EXPECT_EQ(row0.status->text(), "Closed");
        EXPECT_EQ(row1.port->currentText(), "(COM1009) - /dev/pts/9");
        EXPECT_EQ(row1.protocol->currentText(), "AT");
        EXPECT_EQ(row1.baud->currentText(), "115200");
        EXPECT_GE(row0.port->findText("SIM"), 0) << "the simulated device is always offered";

        row0.enabled->setChecked(true);
        row0.baud->setEditText("921600");
        EXPECT_TRUE(Applied(dialog).empty());
        EXPECT_TRUE(Link(0).IsEnabled());
        EXPECT_EQ(Link(0).GetSettings().baudRate, 921600);
        // The link connects on its own time after Apply; without this wait Refresh() could still
        // read an earlier state.
        ASSERT_TRUE(recorder.WaitForStatus(0, 1));
        dialog.Refresh();
        Settle();
        EXPECT_EQ(row0.status->text(), "Connected");

        // Stored in the configuration, where the next start finds them.
        CXMLAdapter& config = CXMLAdapter::Instance();
        EXPECT_EQ(config.GetText(CCommProfile::Section(0) + "\\Enabled", ""), "1");
        EXPECT_EQ(config.GetText(CCommProfile::Section(0) + "\\COMName", ""), "SIM");
        EXPECT_EQ(config.GetInt(CCommProfile::Section(0) + "\\BaudRate", 0), 921600);

        // A port that cannot be opened is reported, and the others are still applied.
        row1.enabled->setChecked(true);
        row1.port->setEditText("/dev/no-such-port");
        row0.enabled->setChecked(false);
        const auto problems = Applied(dialog);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find("UE 1"), std::string::npos) << problems[0];
        EXPECT_FALSE(Link(0).IsEnabled());
        EXPECT_FALSE(Link(1).IsEnabled());
        // No Refresh() comes before this check: the row last read "Connected", so Apply itself
        // must have renewed the text.
        EXPECT_EQ(row0.status->text(), "Closed");
        config.SetInt(CCommProfile::Section(1) + "\\Enabled", 0);
        config.Flush();
    }
}
