// The module's entry and its dialog offscreen, over the process's road (no device-link library
// beside this program: no ports, nothing opens).
#include "CAtCommunicationDlg.h"
#include "FakeMainWindowHost.h"
#include "ZirkTestSupport.h"
#include "core/CAtPaneController.h"
#include "core/CMessageLoop.h"
#include "core/CNotifierHost.h"
#include "core/CXMLAdapter.h"
#include "trace/command/CCommandChannels.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CMessageDispatcher.h"
#include "ui/CColorButton.h"
#include "ui/ColorRef.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <memory>

// Declared by hand with C linkage; the name and signature must match the module's entry, since the
// linker checks only the name.
extern "C" int LoadPane(int);

namespace {

// Holds the data folder for the whole run: made before the first test and dropped in TearDown, not
// left to the destruction of static objects.
class Environment : public ::testing::Environment {
public:
    void SetUp() override { m_data = std::make_unique<zirktest::DataFolder>(ZIRK_SOURCE_DIR "/samples/db/dbkey"); }
    void TearDown() override { m_data.reset(); }

private:
    std::unique_ptr<zirktest::DataFolder> m_data;
};
// Registered while static objects are initialised, before the tests start. GoogleTest owns the
// environment and deletes it, so this pointer must not be deleted.
auto* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

// The tests run no event loop of their own, so pending events are handled before each check;
// otherwise work queued for the dialog would not be done while waiting.
template <class Condition>
bool EventuallyWithEvents(Condition condition)
{
    return zirktest::Eventually([&] {
        QApplication::processEvents();
        return condition();
    });
}

TEST(CommandPane, LoadPaneTwiceMakesOneDialogRegisteredTwice)
{
    zirktest::FakeMainWindowHost host;
    EXPECT_EQ(LoadPane(0), 1);
    EXPECT_EQ(LoadPane(42), 1);
    // Stops the test here on a wrong count, because the lines below index into the list.
    ASSERT_EQ(host.panes.size(), 2u);
    for (const auto& pane : host.panes) {
        EXPECT_EQ(pane.window, host.panes[0].window);
        EXPECT_EQ(pane.name, "Command");
        EXPECT_EQ(pane.alignment, static_cast<EPANE_ALIGNMENT>(0x5000));
        EXPECT_TRUE(pane.firstFlag);
        EXPECT_FALSE(pane.secondFlag);
    }
    // The QPointer turns null when the dialog is deleted, so it does not dangle after the delete
    // below.
    QPointer<CAtCommunicationDlg> dialog = dynamic_cast<CAtCommunicationDlg*>(host.panes[0].window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->BaudBox()->count(), 9);
    EXPECT_EQ(dialog->BaudBox()->currentText(), "115200");
    EXPECT_TRUE(dialog->CloseButton()->isHidden());
    EXPECT_FALSE(dialog->OpenButton()->isHidden());
    EXPECT_TRUE(dialog->Output()->isReadOnly());

    // The host deletes the pane's window at shutdown; a later call makes the pane again.
    delete dialog.data();
    EXPECT_EQ(LoadPane(0), 1);
    ASSERT_EQ(host.panes.size(), 3u);
    EXPECT_NE(host.panes[2].window, nullptr);
    // The test does the host's part here and deletes the last dialog itself.
    delete host.panes[2].window;
}

TEST(CommandPane, SlotTwoTextIsAppendedInItsColourAndScrolledTo)
{
    // Declared before the dialog that is built on it, so the dialog is destroyed first.
    CAtPaneController controller(
        {CCommandChannels::Process(), CMessageLoop::Instance(), CXMLAdapter::Instance(), CNotifierHost::Instance()});
    CAtCommunicationDlg dialog(controller);
    dialog.resize(500, 300);
    dialog.show();
    // Sends through the process's dispatcher rather than straight to the controller, so the path
    // from the dispatcher to the dialog is tested as a whole.
    const auto push = [](int source, const std::string& text) {
        CMessageDispatcher::Instance()->HandleMessage(CZIRKMessage::Create(
            CZIRKMessage::PROTOCOL_TEXT, source, CAtPaneController::kDevice,
            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), 0, 0));
    };
    push(CZIRKMessage::SOURCE_COMMAND, "AT\r\n");
    // Enough lines to overflow a window 300 pixels high, so that there is something to scroll.
    for (int i = 0; i < 40; ++i)
        push(CZIRKMessage::SOURCE_DEVICE, "OK\r\n");
    QTextDocument* document = dialog.Output()->document();
    // An empty document has one block and each line break adds one, so more than 40 blocks means
    // that at least 40 of the 41 lines have arrived.
    ASSERT_TRUE(EventuallyWithEvents([&] { return document->blockCount() > 40; }));

    const QTextBlock command = document->firstBlock();
    // Only the end is compared, as the time in front differs from run to run.
    EXPECT_TRUE(command.text().endsWith("]AT")) << command.text().toStdString();
    EXPECT_EQ(ToColorRef(command.begin().fragment().charFormat().foreground().color()),
              CAtPaneController::kCommandColor);
    const QTextBlock reply = command.next();
    EXPECT_TRUE(reply.text().endsWith("]OK")) << reply.text().toStdString();
    EXPECT_EQ(ToColorRef(reply.begin().fragment().charFormat().foreground().color()), CAtPaneController::kReplyColor);
    EXPECT_EQ(dialog.Output()->verticalScrollBar()->value(), dialog.Output()->verticalScrollBar()->maximum());
    // Without a range to scroll, value and maximum would both be 0 and the check above would pass
    // without proof.
    EXPECT_GT(dialog.Output()->verticalScrollBar()->maximum(), 0);

    dialog.ClearButton()->click();
    EXPECT_TRUE(document->toPlainText().isEmpty());
}

} // namespace
