// The AT filter dialogs as a person sees them on a real X server: "Log Filter" after a read,
// "UE Filter" on its "Hardware" page after a Sync, and on its "Software" page with a level's
// drop-down open. The device is a scripted channel that answers as the simulator does; the
// owners and modules come from the MV400 sample database.
#include "ScreenshotSupport.h"
#include "AtLinkTestSupport.h"
#include "CATFilterDlg.h"
#include "CATFilterExchange.h"
#include "CCellComboBox.h"
#include "CRedcapATFilterDlg.h"
#include "CRedcapHWATFilterDlg.h"
#include "CRedcapSWATFilterDlg.h"
#include "ZirkTestSupport.h"

#include "database/CBankWrapper.h"
#include "ui/CListColor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QThread>

#include <cstdio>
#include <string>

namespace {

// Runs the event loop until the condition holds; false after ten seconds.
template <class Condition>
bool Until(Condition condition)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns at once and one
    // that comes true late still counts.
    while (!condition()) {
        if (clock.elapsed() > 10000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Runs the event loop for 400 ms whatever happens, giving late painting and the X server time to
// catch up before a picture is taken.
void Settle()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 400)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Matches the query commands by part of their text. "offlineLogHwFilter" does not contain
// "onlineLogHwFilter", so the order of those two tests does not matter. A command that matches
// nothing leaves the replies untouched and still returns 0.
int Answer(const std::string& command, std::vector<std::string>& replies)
{
    if (command == "AT+MVPCFG?") {
        replies = {"+MVPCFG: \"logLevel\": 1", "+MVPCFG: \"logOwnerId&logOwnerLevel\": 0x8A10"};
    } else if (command.find("onlineLogHwFilter, 0") != std::string::npos) {
        replies = {"+MVULGCFG: onlineLogHwFilter: 0x1B3F"};
    } else if (command.find("offlineLogHwFilter, 0") != std::string::npos) {
        replies = {"+MVULGCFG: offlineLogHwFilter: 0x201"};
    } else if (command.find("swLogFilterLevel, 0") != std::string::npos) {
        for (int k = 0; k < 16; ++k) {
            CUeFilterCommands::LevelBytes bytes{};
            // Shifts the levels by one for each reply, so neighbouring rows differ: k = 0 gives
            // 0,1,2,3,0,1,2,3 and k = 1 gives 1,2,3,0,1,2,3,0.
            for (unsigned m = 0; m < 8; ++m)
                CUeFilterCommands::SetModuleLevel(bytes, m, static_cast<int>((m + k) % 4));
            replies.push_back("+MVULGCFG: swLogFilterLevel[" + std::to_string(k) + "]: " +
                              CUeFilterCommands::HexText(bytes));
        }
    }
    return 0;
}

using screenshot::Fail;

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const screenshot::DialogTheme theme;
    if (argc < 2)
        return Fail("arguments: <screenshot folder>");
    const std::string folder = argv[1];
    zirktest::DataFolder data(ZIRK_SOURCE_DIR "/samples/db/dbkey");
    if (CBankWrapper::Instance(0)->LoadDataBase(ZIRK_PROGRAM_DIR "/DB/reports-c1.txt") != 1)
        return Fail("loading the MV400 sample database");

    zirktest::FakeAtLink link;
    link.SetScript(Answer);
    CATFilterExchange exchange(link);
    std::vector<std::string> messages;
    CBankWrapper& bank = *CBankWrapper::Instance(0);
    // The site refers to the exchange, the message list and the bank, all declared earlier in
    // main, so they outlive both dialogs that use it.
    const CAtFilterSite site{exchange, [&messages](const std::string& text) { messages.push_back(text); }, [] {},
                             [&bank](const std::string& name, std::map<std::string, uint32_t>& members) {
                                 return bank.GetEnumByName(name, members);
                             }};

    {
        // Scoped to this block, so it is gone before the next dialog opens at the same place on
        // the screen.
        CATFilterDlg dialog(site);
        dialog.move(40, 40);
        dialog.show();
        dialog.ReadAndShowState();
        // Waits for text as well as for the end of the work, since an idle dialog with an empty
        // state has nothing to show.
        if (!Until([&] { return !dialog.IsBusy() && !dialog.StateText()->toPlainText().isEmpty(); }))
            return Fail("the log filter's read");
        Settle();
        if (!screenshot::GrabFrame(&dialog, folder + "/log-filter.png"))
            return Fail("saving log-filter.png");
    }

    CRedcapATFilterDlg dialog(site);
    dialog.move(40, 40);
    dialog.show();
    dialog.Open();
    // Both pages must be idle, although only the hardware page is in the first picture; the
    // software page is used further down without another wait for its read.
    if (!Until([&] { return !dialog.Hardware()->IsBusy() && !dialog.Software()->IsBusy(); }))
        return Fail("the UE filter's first reads");
    // Any message stops the run here and is printed as the reason, before a picture is saved.
    if (!messages.empty())
        return Fail(("a message: " + messages.front()).c_str());
    Settle();
    if (!screenshot::GrabFrame(&dialog, folder + "/ue-filter-hardware.png"))
        return Fail("saving ue-filter-hardware.png");

    dialog.Tabs()->setCurrentIndex(1);
    CRedcapSWATFilterDlg* software = dialog.Software();
    // Takes the third row, or the last one in a shorter list: five rows give 2, two rows give 1.
    software->SelectOwnerRow(std::min(2, software->OwnerList()->GetItemCount() - 1));
    Settle();
    CCellComboBox* editor = software->EditLevel(1);
    // EditLevel may return null, so that is tested before the wait uses the editor. The wait is
    // for the list of choices to be visible, not just for the editor to exist.
    if (!editor || !Until([&] { return editor->view()->isVisible(); }))
        return Fail("opening the level drop-down");
    Settle();
    if (!screenshot::GrabFrame(&dialog, folder + "/ue-filter-software.png"))
        return Fail("saving ue-filter-software.png");
    // Closes the drop-down while its editor and dialog still exist; both go when main returns.
    editor->hidePopup();
    return 0;
}
