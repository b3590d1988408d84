// The pane's controller on the real road: the simulator's AT port on a pseudo-terminal, the
// program folder's device-link library under a device observer, a dispatcher, command channels
// and an IMC hub of the test's own. The test plays the window: it drains the posted window
// messages (ManualEventSink) and runs the posted done steps itself.
#include "ManualEventSink.h"
#include "SimulatedAtPort.h"
#include "ZirkTestSupport.h"
#include "core/CAtPaneController.h"
#include "core/CMessageLoop.h"
#include "core/CXMLAdapter.h"
#include "core/IAtCommunicationDlgMessages.h"
#include "core/INotifier.h"
#include "core/ImcMessages.h"
#include "platform/CSteadyClock.h"
#include "trace/command/CCommandChannels.h"
#include "trace/message/CZIRKMessage.h"
#include "trace/road/CCommProfile.h"
#include "trace/road/CDeviceObserver.h"
#include "trace/road/CMessageDispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const std::string kLibrary = ZIRK_PROGRAM_DIR "/libCommunications.so";

// One data folder for the program: the configuration store is the process's.
class Environment : public ::testing::Environment {
public:
    void SetUp() override { m_data = std::make_unique<zirktest::DataFolder>(ZIRK_SOURCE_DIR "/samples/db/dbkey"); }
    void TearDown() override { m_data.reset(); }

private:
    std::unique_ptr<zirktest::DataFolder> m_data;
};
// GoogleTest takes ownership of the environment, so nothing here deletes it. Registering in a
// namespace-scope initialiser puts it in place before main, so the data folder exists when the
// first SetUp opens the configuration.
auto* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

// Keeps the shown texts in order instead of showing them. The lock is needed because the
// controller's port steps run on its task thread while the test reads, and Texts gives a copy so
// that no reference escapes the lock.
class RecordingNotifier : public INotifier {
public:
    void ShowMessage(const std::string& text, const std::string&, Icon) override
    {
        std::lock_guard lock(m_mutex);
        m_texts.push_back(text);
    }
    std::vector<std::string> Texts()
    {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// The done steps the controller posts, run when the test says.
class PostedSteps {
public:
    CTaskThread::Poster Poster()
    {
        // The poster holds a pointer to this object, so the object has to outlive the controller
        // it is attached to.
        return [this](CTaskThread::Finish finish) {
            std::lock_guard lock(m_mutex);
            m_steps.push_back(std::move(finish));
        };
    }
    void RunAll()
    {
        std::deque<CTaskThread::Finish> steps;
        {
            // The steps are taken out under the lock and run after it is released, so a step that
            // leads to another post cannot deadlock; what is posted meanwhile waits for the next
            // RunAll.
            std::lock_guard lock(m_mutex);
            steps.swap(m_steps);
        }
        for (auto& step : steps)
            step();
    }

private:
    std::mutex m_mutex;
    std::deque<CTaskThread::Finish> m_steps;
};

// What the dialog does with WM_USER+900 and +901.
class PaneWindow : public IAtCommunicationDlgMessages {
public:
    CAtPaneController* controller = nullptr;
    CAtPaneController::PortState state;
    int fontSize = 0;

    void OnDeviceChanged() override
    {
        // The state changes only when the done step runs, so a test must drain the sink and then
        // call Settle before it reads it.
        controller->OnDeviceChanged([this](const CAtPaneController::PortState& s) { state = s; });
    }
    void OnFontSize() override { fontSize = controller->OnFontSize(); }
};

// The line's text without its time stamp; empty when the stamp is not "[hh:mm:ss.mmm]".
std::string Unstamped(const std::string& line)
{
    static const std::regex stamp(R"(^\[\d\d:\d\d:\d\d\.\d\d\d\])");
    // The stamp "[12:34:56.789]" is 14 characters long: two brackets, nine digits, two colons and
    // a point. The text after it starts at index 14.
    return std::regex_search(line, stamp) ? line.substr(14) : std::string();
}

class AtPaneRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Slot 2 as a fresh installation has it: no stored AT link.
        CXMLAdapter::Instance().SetInt(CCommProfile::Section(CAtPaneController::kDevice) + "\\Enabled", 0);
        // The store is shared by the whole process, so an Enabled value of 1 left by an earlier
        // test would make Start open the port by itself.
        CXMLAdapter::Instance().Flush();
        std::string error;
        ASSERT_TRUE(m_sim.Start(ZIRK_PROGRAM_DIR, error)) << error;
        m_atPath = m_sim.Path();
        m_observer = std::make_unique<CDeviceObserver>(kLibrary, m_dispatcher);
        ASSERT_NE(m_observer->GetLibraryHandle(), nullptr);
        m_channels = std::make_unique<CCommandChannels>(*m_observer, m_dispatcher, CSteadyClock::Instance());
        m_hub.Create();
        MakeController();
    }
    void TearDown() override
    {
        // The order follows the references: the controller uses the channels, and the channels use
        // the observer. The simulator stops last, so its port is still there while the device is
        // being closed.
        m_controller.reset();
        // TearDown also runs when an assertion in SetUp failed, and then the observer may not have
        // been created.
        if (m_observer)
            m_observer->CloseDevice(CAtPaneController::kDevice);
        m_channels.reset();
        m_observer.reset();
        m_sim.Stop();
    }

    void MakeController()
    {
        // For a second controller, reset the first beforehand: the assignment destroys the old one
        // only after the new one is built, and both would then be registered on the hub at once.
        m_controller = std::make_unique<CAtPaneController>(
            CAtPaneController::Services{*m_channels, m_hub, CXMLAdapter::Instance(), m_notifier});
        m_window.controller = m_controller.get();
        m_sink = std::make_unique<zirktest::ManualEventSink>(&m_window);
        m_controller->Attach(m_sink.get(), m_steps.Poster());
    }
    // Waits for the controller's port steps and runs their done steps, as the window would.
    void Settle()
    {
        // Two stages are needed: the wait covers the work on the task thread, and RunAll then
        // carries the results back on the test's thread. Without RunAll no done callback is ever
        // called.
        ASSERT_TRUE(m_controller->WaitIdle(20s));
        m_steps.RunAll();
    }
    CAtPaneController::PortState Start()
    {
        CAtPaneController::PortState state;
        m_controller->Start([&state](const CAtPaneController::PortState& s) { state = s; });
        Settle();
        return state;
    }
    CAtPaneController::PortState Open(const std::string& port)
    {
        CAtPaneController::PortState state;
        m_controller->OnOpen(port, "115200", [&state](const CAtPaneController::PortState& s) { state = s; });
        Settle();
        return state;
    }
    std::string PortText() const { return m_sim.PortText(); }
    bool Connected() const
    {
        // The connected state, 1, can come later than the open step's result, so it is polled for
        // rather than read once.
        return zirktest::Eventually([&] { return m_observer->GetDeviceCS(CAtPaneController::kDevice) == 1; });
    }
    // Collects output lines until one holds the text; all collected so far.
    std::vector<CAtPaneController::Line> OutputUntil(const std::string& text)
    {
        // TakeOutput hands each line over only once, so the lines are gathered in m_lines, which
        // also keeps those of earlier calls. The poll's result is not checked: after a timeout the
        // caller gets what has come so far, and its own checks on the lines fail.
        zirktest::Eventually([&] {
            for (auto& line : m_controller->TakeOutput())
                m_lines.push_back(std::move(line));
            return std::any_of(m_lines.begin(), m_lines.end(),
                               [&](const auto& line) { return line.text.find(text) != std::string::npos; });
        });
        return m_lines;
    }
    void SendDeviceChanged(int device, int status)
    {
        // Plays a link change all the way: the hub hands it to the controller, which posts a
        // window message; Drain runs the window's handler, and Settle finishes the close that the
        // handler may have queued. DecRef gives up the creator's own reference.
        auto* changed = new CMsgDeviceChanged;
        changed->m_device = device;
        changed->m_status = status;
        m_hub.SendMessageW(changed);
        changed->DecRef();
        m_sink->Drain();
        Settle();
    }
    std::string StoredText(const std::string& key)
    {
        return CXMLAdapter::Instance().GetText(CCommProfile::Section(CAtPaneController::kDevice) + "\\" + key, "");
    }

    zirktest::SimulatedAtPort m_sim;
    std::string m_atPath;
    CMessageDispatcher m_dispatcher;
    std::unique_ptr<CDeviceObserver> m_observer;
    std::unique_ptr<CCommandChannels> m_channels;
    CMessageLoop m_hub;
    RecordingNotifier m_notifier;
    PostedSteps m_steps;
    PaneWindow m_window;
    std::unique_ptr<zirktest::ManualEventSink> m_sink;
    // Declared after the hub, notifier, steps, window and sink, so it is destroyed before them and
    // never outlives what it points to.
    std::unique_ptr<CAtPaneController> m_controller;
    std::vector<CAtPaneController::Line> m_lines;
};

TEST_F(AtPaneRoadTest, OpenSendAndCloseOnTheSimulatorsPort)
{
    const CAtPaneController::PortState started = Start();
    EXPECT_FALSE(started.opened);
    ASSERT_THAT(started.ports, Contains(PortText()));

    const CAtPaneController::PortState opened = Open(PortText());
    ASSERT_TRUE(opened.opened);
    EXPECT_THAT(m_notifier.Texts(), IsEmpty());
    ASSERT_TRUE(Connected());
    EXPECT_EQ(StoredText("COMName"), m_atPath);
    EXPECT_EQ(StoredText("Enabled"), "1");

    // The blanks and line end around the command test the trimming: "  AT \r\n" becomes "AT", and
    // one CR LF is added, giving the "AT\r\n" expected below.
    m_controller->OnSend("  AT \r\n");
    const auto lines = OutputUntil("OK");
    // One line is the command itself, which comes back as a message from the PC, and the other is
    // the port's reply; only the colour tells their sources apart.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Unstamped(lines[0].text), "AT\r\n");
    EXPECT_EQ(lines[0].color, CAtPaneController::kCommandColor);
    EXPECT_EQ(Unstamped(lines[1].text), "OK\r\n");
    EXPECT_EQ(lines[1].color, CAtPaneController::kReplyColor);

    CAtPaneController::PortState closed;
    m_controller->OnClose([&closed](const CAtPaneController::PortState& s) { closed = s; });
    Settle();
    EXPECT_FALSE(closed.opened);
    EXPECT_NE(m_observer->GetDeviceCS(CAtPaneController::kDevice), 1);
    // With the profile disabled, the next Start leaves the port closed.
    EXPECT_EQ(StoredText("Enabled"), "0");
}

TEST_F(AtPaneRoadTest, OnlyTheLeavingPaneDeviceClosesThePort)
{
    Start();
    ASSERT_TRUE(Open(PortText()).opened);
    // The done step is called even when there is nothing to open. A fresh PortState says closed,
    // so the check below passes only if the callback delivered the real state.
    m_window.state = Open(PortText()); // open already: nothing happens
    ASSERT_TRUE(m_window.state.opened);

    // Three changes that must not close the port: devices 0 and 1 leaving the connected state, and
    // the pane's own device 2 reporting status 1, still connected.
    SendDeviceChanged(0, 0);
    SendDeviceChanged(1, 0);
    SendDeviceChanged(CAtPaneController::kDevice, 1);
    EXPECT_TRUE(m_controller->IsOpened());
    EXPECT_EQ(m_observer->GetDeviceCS(CAtPaneController::kDevice), 1);

    // Device and status both match now. The window's state, set to opened above, turns to closed
    // only through the done step of the close.
    SendDeviceChanged(CAtPaneController::kDevice, 0);
    EXPECT_FALSE(m_controller->IsOpened());
    EXPECT_FALSE(m_window.state.opened);
    EXPECT_NE(m_observer->GetDeviceCS(CAtPaneController::kDevice), 1);
}

TEST_F(AtPaneRoadTest, StoredEnabledProfileReopensAtTheNextCreation)
{
    Start();
    ASSERT_TRUE(Open(PortText()).opened);
    // The program ends with the port open: the next start finds the profile enabled.
    m_controller.reset();
    // Closing at the observer ends the link without going through OnClose, so the stored profile
    // stays enabled, which the second controller depends on.
    m_observer->CloseDevice(CAtPaneController::kDevice);
    ASSERT_NE(m_observer->GetDeviceCS(CAtPaneController::kDevice), 1);

    MakeController();
    const CAtPaneController::PortState state = Start();
    EXPECT_TRUE(state.opened);
    EXPECT_EQ(state.comNumber, CAtPaneController::ComNumberOf(PortText()));
    EXPECT_EQ(state.baudRate, 115200);
    ASSERT_TRUE(Connected());
    CCommProfile applied;
    // Reads the profile the observer holds for the slot, which shows that the stored port name
    // reached the link and not just the pane's state.
    ASSERT_TRUE(m_observer->GetCommProfile(CAtPaneController::kDevice, applied));
    EXPECT_EQ(applied.GetComName(), m_atPath);
    EXPECT_THAT(m_notifier.Texts(), IsEmpty());
}

TEST_F(AtPaneRoadTest, PortThatCannotOpenLeavesThePaneClosed)
{
    Start();
    // The text is well formed: it gives COM number 1999 and, from two characters after the hyphen,
    // the name "/dev/pts/999". What fails is therefore the opening, not the reading of the text.
    EXPECT_FALSE(Open("(COM1999) - /dev/pts/999").opened);
    EXPECT_THAT(m_notifier.Texts(), ElementsAre(CAtPaneController::kOpenFailed));
    EXPECT_FALSE(m_controller->IsOpened());
}

TEST_F(AtPaneRoadTest, FontSizeMessageGivesTheSizeToShow)
{
    // 12 lies within 10 to 30 and is kept; 31 lies outside and becomes 16. As 16 is also the
    // starting size, 12 goes first, so that each round has to change the value.
    for (const auto& [size, shown] : {std::pair{12, 12}, std::pair{31, 16}}) {
        auto* message = new CMsgSetDispFontSize;
        message->m_size = size;
        m_hub.SendMessageW(message);
        message->DecRef();
        // Exactly one window message per hub message; draining it runs the handler that fetches
        // the waiting size.
        ASSERT_EQ(m_sink->Drain(), 1u);
        EXPECT_EQ(m_window.fontSize, shown);
        EXPECT_EQ(m_controller->FontSize(), shown);
    }
}

// A full-rate trace stream on the other slots while the pane is open: the pane keeps none of
// it, and shows only slot 2's text.
TEST_F(AtPaneRoadTest, TraceStreamOnOtherSlotsStaysOutOfTheQueue)
{
    Start();
    ASSERT_TRUE(Open(PortText()).opened);
    const auto push = [&](int device, int protocol, const std::string& text) {
        m_dispatcher.HandleMessage(CZIRKMessage::Create(protocol, CZIRKMessage::SOURCE_DEVICE, device,
                                                        reinterpret_cast<const unsigned char*>(text.data()),
                                                        static_cast<int>(text.size()), 0, 0));
    };
    size_t mostQueued = 0;
    for (int i = 0; i < 100000; ++i) {
        push(0, 1, std::string(40, static_cast<char>(i)));
        // Every thousandth round, 100 times in all, adds the near misses: text on slots 0 and 1,
        // and slot 2 with protocol 1 instead of text.
        if (i % 1000 == 0) {
            push(0, 0, "slot 0 text\r\n");
            push(1, 0, "slot 1 text\r\n");
            push(2, 1, "slot 2 trace\r\n");
            mostQueued = std::max(mostQueued, m_controller->QueuedCount());
        }
    }
    // The only pushed message that has both the pane's slot and the text protocol. Seeing it in
    // the output also shows that the line maker is past anything queued before it.
    push(2, 0, "END\r\n");
    const auto lines = OutputUntil("END");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Unstamped(lines[0].text), "END\r\n");
    // The count is of messages kept since the controller was made, so it proves the filtering even
    // if the line maker emptied the queue between two samples of its length.
    EXPECT_EQ(m_controller->KeptCount(), 1u);
    EXPECT_LE(mostQueued, 1u);
    EXPECT_EQ(m_controller->DroppedCount(), 0u);
}

// A library with a port list longer than the first array and none of the calls that open a
// port: every port is listed, and Open fails with its message instead of crashing.
TEST(AtPaneOnAPortListLibrary, ListsEveryPortAndFailsToOpen)
{
    CMessageDispatcher dispatcher;
    CDeviceObserver observer(ZIRK_PORT_LIST_LINK, dispatcher);
    ASSERT_NE(observer.GetLibraryHandle(), nullptr);
    CCommandChannels channels(observer, dispatcher, CSteadyClock::Instance());
    CMessageLoop hub;
    hub.Create();
    RecordingNotifier notifier;
    PostedSteps steps;
    CAtPaneController controller({channels, hub, CXMLAdapter::Instance(), notifier});
    // No sink is needed, as this test sends nothing through the hub; the poster alone brings the
    // results back.
    controller.Attach(nullptr, steps.Poster());

    CAtPaneController::PortState started;
    // Preset to opened, so that the closed state checked below can only come from the done step.
    CAtPaneController::PortState opened{{}, true, 0, 0};
    // The three steps are queued without waiting in between, and one wait covers them all. The
    // results land in the locals when RunAll is called.
    controller.Start([&started](const CAtPaneController::PortState& s) { started = s; });
    controller.OnOpen("(COM1) - /dev/ttyS0", "115200", [&opened](const CAtPaneController::PortState& s) { opened = s; });
    controller.OnSend("AT");
    ASSERT_TRUE(controller.WaitIdle(20s));
    steps.RunAll();
    ASSERT_EQ(started.ports.size(), 40u);
    EXPECT_EQ(started.ports.back(), "(COM40) - /dev/ttyS39");
    EXPECT_FALSE(started.opened);
    EXPECT_FALSE(opened.opened);
    // A single text: neither Start nor the send on the closed port raises a message of its own.
    EXPECT_THAT(notifier.Texts(), ElementsAre(CAtPaneController::kOpenFailed));
}

} // namespace
