// The AT filter dialogs on the exchange: closed channel, in-place level editing, and a window
// that keeps painting while the simulator takes its time to answer.
#include "AtLinkTestSupport.h"
#include "CATFilterDlg.h"
#include "CATFilterExchange.h"
#include "CCellComboBox.h"
#include "CRedcapATFilterDlg.h"
#include "CRedcapHWATFilterDlg.h"
#include "CRedcapSWATFilterDlg.h"

#include "ui/CColorButton.h"
#include "ui/CListColor.h"
#include "ui/CTreeCtrlEx.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

// Tests the condition before the clock, so one that already holds returns true without handling
// any event. Each round handles events for up to 10 ms and waits 5 ms more, which lets replies and
// repaints arrive. When time runs out it returns false and leaves the failing to the caller's
// assertion.
template <class Condition>
bool UntilUi(Condition condition, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

// Owners PHY (1) and PLAT_AP (2) with a few modules each.
bool Enums(const std::string& name, std::map<std::string, uint32_t>& members)
{
    // An enum with an empty map is known but has no members and still gives true; a name that is
    // not listed gives false and leaves the caller's map as it was.
    static const std::map<std::string, std::map<std::string, uint32_t>> db = {
        {"OmnitraceOwnerIdType_e", {{"OMNITRACE_PHY", 1}, {"OMNITRACE_PLAT_AP", 2}, {"OMNITRACE_HW", 7}}},
        {"OmnitracePcuDumpModIdType_e", {}},
        {"OmnitracePlatModIdType_e", {{"OMNITRACE_HAL", 0}, {"OMNITRACE_DRIVER", 5}}},
        {"OmnitracePs1ModIdType", {}},
        {"OmnitracePs2ModIdType", {}},
        {"OmnitracePhyModuleIdType", {{"OMNITRACE_MEAS", 0}}},
        {"OmnitraceCustModIdType_e", {}},
    };
    const auto it = db.find(name);
    if (it == db.end())
        return false;
    members = it->second;
    return true;
}

// The callbacks made by Site write into this fixture, so the dialogs must not outlive it; they are
// locals of the test bodies and go first. Each test gets a fresh fixture, so messages and pane
// requests start from none.
class AtFilterDialogsTest : public ::testing::Test {
protected:
    CAtFilterSite Site(CATFilterExchange& exchange)
    {
        return CAtFilterSite{exchange, [this](const std::string& text) { m_messages.push_back(text); },
                             [this] { ++m_paneRequests; }, Enums};
    }

    zirktest::FakeAtLink m_link;
    std::vector<std::string> m_messages;
    int m_paneRequests = 0;
};

TEST_F(AtFilterDialogsTest, EveryButtonWithTheChannelClosedSaysSoAndAsksForTheCommandPane)
{
    m_link.SetAlive(false);
    CATFilterExchange exchange(m_link);
    CATFilterDlg log(Site(exchange));
    CRedcapATFilterDlg ue(Site(exchange));
    ue.Open(); // lists the owners; with the channel closed reads nothing and says nothing
    EXPECT_TRUE(m_messages.empty());
    const std::vector<CColorButton*> buttons = {log.ApplyButton(), log.SyncButton(), ue.Hardware()->ApplyButton(),
                                                ue.Hardware()->SyncButton(), ue.Software()->ApplyButton(),
                                                ue.Software()->SyncButton()};
    // The wait is for exactly i + 1 messages: the third button, i = 2, must bring the total to 3.
    // A click that said nothing, or said it twice at once, would run into the time limit.
    for (size_t i = 0; i < buttons.size(); ++i) {
        buttons[i]->click();
        ASSERT_TRUE(UntilUi([&] { return m_messages.size() == i + 1; })) << i;
        EXPECT_EQ(m_messages.back(), CATFilterExchange::kUnavailable) << i;
        EXPECT_EQ(m_paneRequests, static_cast<int>(i + 1)) << i;
    }
    EXPECT_TRUE(m_link.Commands().empty());
    EXPECT_EQ(log.StateText()->toPlainText().count(QStringLiteral("Unknown")), 11) << "a failed read shows Unknown";
}

TEST_F(AtFilterDialogsTest, LogFilterAppliesTheTypedLevelToTheCheckedOwner)
{
    CATFilterExchange exchange(m_link);
    CATFilterDlg dialog(Site(exchange));
    // Row 5 is PS1, and the same 5 comes back as the owner id in the command expected below. The
    // level typed in small letters is sent as 1 and shown as INFO.
    dialog.OwnerList()->setCurrentRow(5);
    EXPECT_EQ(dialog.OwnerEdit()->text(), QStringLiteral("PS1"));
    dialog.LevelEdit()->setText(QStringLiteral("info"));
    dialog.ApplyButton()->click();
    ASSERT_TRUE(UntilUi([&] { return !dialog.IsBusy(); }));
    EXPECT_THAT(m_link.Commands(), ElementsAre("AT+MVPCFG=\"logOwnerId\",5,\"logOwnerLevel\",1"));
    EXPECT_TRUE(dialog.StateText()->toPlainText().contains(QStringLiteral("PS1:INFO")));

    // One click on this switch turns off both ways of naming an owner, the edit and the list.
    dialog.UsingOwnerId()->click();
    EXPECT_FALSE(dialog.OwnerEdit()->isEnabled());
    EXPECT_FALSE(dialog.OwnerList()->isEnabled());
}

TEST_F(AtFilterDialogsTest, HardwareTreeMasksAndSoftwareLevelEditing)
{
    // A device of sixteen owners, every module at level 0.
    m_link.SetScript([](const std::string& command, std::vector<std::string>& replies) {
        // Only the read command is answered, with one line for each owner index 0 to 15; other
        // commands return 0 without a reply.
        if (command == CUeFilterCommands::SwReadCommand())
            for (int k = 0; k < 16; ++k)
                replies.push_back("swLogFilterLevel[" + std::to_string(k) + "]: " + std::string(64, '0'));
        return 0;
    });
    CATFilterExchange exchange(m_link);
    CRedcapATFilterDlg dialog(Site(exchange));
    dialog.show();
    dialog.Open();
    // Opening starts reads on both pages. Both must end before the messages are cleared, or a late
    // one would mix with the single message expected after Apply.
    ASSERT_TRUE(UntilUi([&] { return !dialog.Hardware()->IsBusy() && !dialog.Software()->IsBusy(); }));
    m_messages.clear();

    CRedcapHWATFilterDlg& hw = *dialog.Hardware();
    // 0x201 is bits 0 and 9; the mask read back must hold just these two.
    hw.ShowMask(true, 0x201);
    EXPECT_EQ(hw.Mask(true), 0x201u);
    EXPECT_EQ(hw.Mask(false), 0u) << "the offline tree is its own";
    hw.CheckAll()->setChecked(true);
    hw.SetButton()->click();
    // 0x1FFFF is the 17 lowest bits. Set fills both trees, unlike ShowMask above, which touched
    // one.
    EXPECT_EQ(hw.Mask(true), 0x1FFFFu);
    EXPECT_EQ(hw.Mask(false), 0x1FFFFu);

    // Owners PHY and PLAT_AP are listed (HW is not); PLAT_AP's modules HAL and DRIVER (5).
    dialog.Tabs()->setCurrentIndex(1);
    CRedcapSWATFilterDlg& sw = *dialog.Software();
    ASSERT_EQ(sw.OwnerList()->GetItemCount(), 2);
    sw.SelectOwnerRow(1);
    ASSERT_EQ(sw.ModuleList()->GetItemCount(), 2);
    // DRIVER stands in row 1 but its module id is 5: the cell calls below take the row, the
    // expected bytes take the id.
    EXPECT_EQ(sw.ModuleList()->GetItemText(1, 0), "DRIVER");

    CCellComboBox* editor = sw.EditLevel(1);
    ASSERT_NE(editor, nullptr);
    // The popup list has to be on screen before keys are sent to its view.
    ASSERT_TRUE(UntilUi([&] { return editor->view()->isVisible(); }));
    QTest::keyClick(editor->view(), Qt::Key_Down);
    QTest::keyClick(editor->view(), Qt::Key_Escape);
    EXPECT_EQ(sw.ModuleList()->GetItemText(1, 1), "Level 0") << "Escape leaves the cell";

    editor = sw.EditLevel(1);
    ASSERT_TRUE(UntilUi([&] { return editor->view()->isVisible(); }));
    editor->setCurrentIndex(2);
    // Qt does not emit activated when the index is set by code, so the signal of a user's choice
    // is sent by hand; this is what commits the cell.
    emit editor->activated(2);
    EXPECT_EQ(sw.ModuleList()->GetItemText(1, 1), "Level 2");

    // Drops the commands sent by the reads at opening, so that only Apply's command is compared.
    m_link.ClearCommands();
    sw.ApplyButton()->click();
    ASSERT_TRUE(UntilUi([&] { return !sw.IsBusy() && !m_messages.empty(); }));
    // Starts from zeros because the device reported level 0 for every module; only module 5
    // differs, at level 2.
    CUeFilterCommands::LevelBytes expected{};
    CUeFilterCommands::SetModuleLevel(expected, 5, 2);
    EXPECT_THAT(m_link.Commands(),
                ElementsAre("AT+MVULGCFG = swLogFilterLevel, 1, 3, 2, " + CUeFilterCommands::HexText(expected)));
    EXPECT_THAT(m_messages, ElementsAre("Update data to UE completed!"));
}

TEST_F(AtFilterDialogsTest, KeepsPaintingWhileTheSimulatorDelaysItsReply)
{
    zirktest::DevsimAtRoad road;
    std::string error;
    // The reply delay of 1500 ms is longer than the 1000 ms allowed for the paint below. A window
    // that painted only after the answer would fail that wait.
    ASSERT_TRUE(road.Start({"--at-delay-ms", "1500"}, error)) << error;
    CATFilterExchange exchange(road.Link());
    CATFilterDlg dialog(Site(exchange));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Adds 1 for a paint event and 0 for others; returning false passes the event on, so
            // the viewport still paints.
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    // A scroll area paints its contents on its viewport, so the filter sits there and not on the
    // text widget itself.
    dialog.StateText()->viewport()->installEventFilter(&counter);
    dialog.SyncButton()->click();
    EXPECT_FALSE(dialog.SyncButton()->isEnabled()) << "off while the device is asked";
    // Only schedules a paint; it is drawn once the event loop runs in the wait that follows.
    dialog.StateText()->viewport()->update();
    EXPECT_TRUE(UntilUi([&] { return counter.paints > 0; }, 1000));
    EXPECT_TRUE(dialog.IsBusy()) << "painted before the answer came";
    ASSERT_TRUE(UntilUi([&] { return !dialog.IsBusy(); }));
    EXPECT_TRUE(m_messages.empty()) << ::testing::PrintToString(m_messages);
    EXPECT_TRUE(dialog.StateText()->toPlainText().startsWith(QStringLiteral("Loglevel:DEBUG")));
}

} // namespace
