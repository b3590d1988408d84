// Which messages become rows, with what texts, and the ids the audio message names give.
#include "AudioCaptureTestSupport.h"

#include "core/CAudioMessageNames.h"
#include "trace/decode/CMessageReaderEx.h"

#include <TraceLogCapture.h>
#include <TraceTestSupport.h>

#include <atomic>
#include <thread>

using namespace audiotest;

namespace {

// Captures kOwn and kEmpty through the name file, beside the ids kBf, kRef and kTxCcio that the
// built-in names give. Tests that need another set of names rewrite the file and load again.
class CaptureTest : public ControllerFixture {
protected:
    CaptureTest()
    {
        // The file has to be there before LoadAudioMsgIds, which reads it at the time of the call.
        // One line ends in CR LF and the other in LF, and both names must still find their
        // message.
        m_services.WriteAudioMsgFile(std::string(kOwnName) + "\r\n" + kEmptyName + "\n");
        m_controller.LoadAudioMsgIds();
    }
    CAudioCaptureWorker& Worker() { return m_controller.Worker(); }
};

TEST_F(CaptureTest, OnlyAudioMessagesOfDevicesZeroAndOneWithTextMakeRows)
{
    // Everything passes at first and then kRef alone is closed. As kRef is a captured id, its case
    // below can fail only through the filter and not through the id check.
    CFilterMgr::Instance().AddNewDefaultFilter(0);
    CFilterMgr::Instance().OpenEntireFilter();
    CFilterMgr::Instance().SetFilterPass(0, 0, kRef, 0);
    struct Case {
        const char* what;
        std::shared_ptr<CZIRKMessage> message;
        bool row;
    } cases[] = {
        {"built-in name, device 0", Live(kBf, 1, 0), true},
        {"built-in name, device 1", Live(kTxCcio, 2, 1), true},
        {"named by the file", Live(kOwn, 3), true},
        {"device 2", Live(kBf, 4, 2), false},
        {"filtered out", Live(kRef, 5), false},
        {"empty text", Live(kEmpty, 6), false},
        {"no audio message", Live(kOther, 7), false},
        {"protocol 0", tracetest::Message(CZIRKMessage::PROTOCOL_TEXT, "AT+CSQ"), false},
    };
    for (const Case& c : cases) {
        // Rows pile up from case to case, so each case is judged by the growth it causes, 1 or 0,
        // and not by the total.
        const size_t before = m_controller.Rows().Count();
        // Handled directly in the test's thread, past the live queue, so the row is there or
        // refused when the call returns.
        Worker().HandleMessage(c.message);
        EXPECT_EQ(m_controller.Rows().Count(), before + (c.row ? 1 : 0)) << c.what;
    }
    // The set was built over this test's database: the tests after it go without one.
    CFilterMgr::Instance().DeleteOldFilter(0);
    // An index is the message's number: 1, 2 and 3 are the three accepted cases. A row made from
    // the wrong message would show here even where the counts fit.
    EXPECT_EQ(Indexes(), (std::vector<std::string>{"1", "2", "3"}));
}

// The live queue holds what may become a row; the filter and the text wait for the handler.
TEST_F(CaptureTest, OnlyCapturedIdsOfDevicesZeroAndOneWaitInTheLiveQueue)
{
    // With the thread stopped nothing takes messages out, so the count after the loop is exactly
    // what PushLiveMessage let in.
    Worker().StopWorker();
    for (const auto& message : {Live(kOther, 1), Live(kBf, 2, 2), Live(kBf, 3, 1), Live(kRef, 4), Live(kEmpty, 5),
                                tracetest::Message(CZIRKMessage::PROTOCOL_TEXT, "AT+CSQ")})
        Worker().PushLiveMessage(message);
    // Six are pushed and three refused on arrival: the uncaptured kOther, the message of device 2
    // and the one of the text protocol. kRef and kEmpty get in although HandleMessage would make
    // no row of them.
    EXPECT_EQ(Worker().GetQueuedCount(), 3u) << "device 1's bf, the reference and the empty text";
    EXPECT_EQ(Worker().GetDroppedCount(), 0u) << "only the bound's drops are counted";
}

// A row's texts are those the column renderer gives the message, made once at capture.
TEST_F(CaptureTest, ARowHoldsTheRenderedTexts)
{
    // The number is 2^40 + 3 = 1099511627779; held in 32 bits anywhere on the way it would come
    // out as 3. The 42 is the value that has to turn up in the rendered text.
    auto message = Live(kBf, (uint64_t{1} << 40) + 3, 0, 42);
    Worker().HandleMessage(message);
    ASSERT_EQ(m_controller.Rows().Count(), 1u);
    const auto row = m_controller.Rows().At(0);
    CMessageReaderEx reader;
    reader.SetMessage(message);
    std::string text, ueTime;
    reader.GetDataStr(text);
    reader.GetCommTSStr(ueTime);
    EXPECT_EQ(row->index, "1099511627779");
    EXPECT_EQ(row->number, (uint64_t{1} << 40) + 3);
    EXPECT_EQ(row->message, text);
    // Equality with the reader's text would also hold if both were empty, so the content is
    // checked once on its own.
    EXPECT_NE(text.find("bf 42"), std::string::npos) << text;
    EXPECT_EQ(row->ueTime, ueTime);
    EXPECT_EQ(row->id, kBf);
    const CSystemTime& t = message->GetPCTime();
    EXPECT_EQ(row->pcTime, CMediaPacket::PcTimeText(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                                                    t.wMilliseconds));
    // Fixed numbers show the padding, which the comparison above cannot: two digits for month to
    // second, three for the milliseconds.
    EXPECT_EQ(CMediaPacket::PcTimeText(2026, 1, 2, 3, 4, 5, 6), "2026-01-02 03:04:05.006");
}

// The file's names come first, each message once, whatever names it; lines that name no
// message are logged with their line number.
TEST_F(CaptureTest, NamesGiveOneIdEachInTheirOrder)
{
    // Must exist before the load, or the line about the refused name is not caught.
    TraceLogCapture log;
    m_services.WriteAudioMsgFile(std::string(" PLAT_CP , AMR , ownAudio \n") + // trimmed
                                 "PLAT_CP,AMR,audioData_bf\n" +                   // also built in
                                 "\n" +                                           // empty
                                 "PLAT_CP,AMR\n" +                                // two fields
                                 "PLAT_CP,AMR,audioData_bf\n" +                   // repeated
                                 "PLAT_CP,,AMR,,audioData_ref\n");                // empty fields skipped
    m_controller.LoadAudioMsgIds();
    // kBf is named twice in the file and once more among the built-in names, yet stands once, at
    // its first place. kTxCcio comes last because only the built-in names give it.
    EXPECT_EQ(m_controller.Ids().Ids(), (std::vector<uint32_t>{kOwn, kBf, kRef, kTxCcio}));
    using Signal = CAudioMessageIds::Signal;
    // A signal's name is the second and third field joined by two underscores, after trimming and
    // without empty fields: " PLAT_CP , AMR , ownAudio " gives AMR__ownAudio.
    EXPECT_EQ(m_controller.Ids().Signals(),
              (std::vector<Signal>{{"AMR__ownAudio", kOwn}, {"AMR__audioData_bf", kBf}, {"AMR__audioData_ref", kRef},
                                   {"CCIO__POINT_TX_AFTER_CCIO", kTxCcio}}));
    // The empty third line is counted too, which makes the two-field line number 4.
    EXPECT_NE(log.Text().find("audiomsg.txt line 4: \"PLAT_CP,AMR\" is no audio message name"), std::string::npos);
    // A bad line goes to the log only; the user gets no message box for it.
    EXPECT_TRUE(m_services.Notifier().Take().empty());

    // The export offers the file's lines, then the built-in names not among them.
    std::vector<std::string> expected = {" PLAT_CP , AMR , ownAudio ", "PLAT_CP,AMR,audioData_bf",
                                         "PLAT_CP,,AMR,,audioData_ref"};
    // Names are compared as written. The file's audioData_ref line has doubled commas, so it does
    // not stand for the built-in spelling and that one is offered as well.
    for (const std::string& name : CAudioMessageNames::BuiltIn())
        if (name != "PLAT_CP,AMR,audioData_bf")
            expected.push_back(name);
    EXPECT_EQ(CAudioMessageNames::ExportNames(m_controller.ModuleNames()), expected);
}

TEST_F(CaptureTest, AnUnreadableNameFileIsToldAndTheBuiltInNamesStay)
{
    // A folder takes the file's name: it exists but cannot be read as a file, even by a user whom
    // file permissions would not stop.
    std::filesystem::remove(m_services.Dir() / "config/audiomsg.txt");
    std::filesystem::create_directories(m_services.Dir() / "config/audiomsg.txt");
    m_controller.LoadAudioMsgIds();
    const auto boxes = m_services.Notifier().Take();
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 only tests the beginning, so whatever follows "failed!" in the box is
    // left open.
    EXPECT_EQ(boxes[0].rfind("Open audio message file " + m_services.Dir() / "config/audiomsg.txt" + " failed!", 0), 0u)
        << boxes[0];
    // kOwn and kEmpty from the constructor's load are gone: a load replaces the ids and does not
    // add to them.
    EXPECT_EQ(m_controller.Ids().Ids(), (std::vector<uint32_t>{kBf, kRef, kTxCcio}));

    std::filesystem::remove(m_services.Dir() / "config/audiomsg.txt");
    m_controller.LoadAudioMsgIds();
    EXPECT_TRUE(m_services.Notifier().Take().empty()) << "a missing file is no fault";
}

// A worker whose rendering fails for one message.
class FailingWorker : public CAudioCaptureWorker {
public:
    using CAudioCaptureWorker::CAudioCaptureWorker;

protected:
    bool RenderRow(CMessageReaderEx& reader, const CZIRKMessage& message, CMediaPacket& row) override
    {
        if (message.GetMessageNumber() == 13)
            throw std::runtime_error("render failed");
        return CAudioCaptureWorker::RenderRow(reader, message, row);
    }
};

// Hands the fixture a factory, so the controller runs a FailingWorker in place of its usual worker
// while ids, rows and services stay the ordinary ones.
class FailingCaptureTest : public ControllerFixture {
protected:
    FailingCaptureTest()
        : ControllerFixture([](const AudioBenchServices& s, const CAudioMessageIds& ids, CAudioRows& rows) {
              return std::make_unique<FailingWorker>(s, ids, rows);
          })
    {
        m_controller.LoadAudioMsgIds();
    }
};

TEST_F(FailingCaptureTest, AFailingMessageGivesItsFailureRow)
{
    // The failing message stands between two good ones, to show that the exception stays inside
    // HandleMessage and the next message is handled as usual.
    for (uint64_t number : {12, 13, 14})
        m_controller.Worker().HandleMessage(Live(kBf, number));
    ASSERT_EQ(m_controller.Rows().Count(), 3u);
    const auto failed = m_controller.Rows().At(1);
    // The failure row keeps its place and its message number, but carries kFailureId in place of
    // the message's id, and both times stay empty.
    EXPECT_EQ(failed->id, CMediaPacket::kFailureId);
    EXPECT_EQ(failed->index, "13");
    EXPECT_EQ(failed->message, "Failed to handle message. Index:13");
    EXPECT_EQ(failed->ueTime, "");
    EXPECT_EQ(failed->pcTime, "");
    EXPECT_EQ(m_controller.Rows().At(2)->id, kBf);
}

} // namespace

// A worker whose rendering of message 1 waits until the test lets it go.
class HeldWorker : public CAudioCaptureWorker {
public:
    using CAudioCaptureWorker::CAudioCaptureWorker;
    using CAudioCaptureWorker::Create;

    // Set by the worker's thread once message 1 is in hand; the test waits for it before touching
    // the queue.
    std::atomic<bool> holding{false};
    // Set by the test and never reset, so message 1 is the only one that can be held.
    std::atomic<bool> release{false};

protected:
    bool RenderRow(CMessageReaderEx& reader, const CZIRKMessage& message, CMediaPacket& row) override
    {
        if (message.GetMessageNumber() == 1) {
            holding = true;
            while (!release.load())
                std::this_thread::yield();
        }
        return CAudioCaptureWorker::RenderRow(reader, message, row);
    }
};

class HeldCaptureTest : public ControllerFixture {
protected:
    HeldCaptureTest()
        : ControllerFixture([](const AudioBenchServices& s, const CAudioMessageIds& ids, CAudioRows& rows) {
              return std::make_unique<HeldWorker>(s, ids, rows);
          }),
          m_held(&dynamic_cast<HeldWorker&>(m_controller.Worker()))
    {
        m_controller.LoadAudioMsgIds();
    }
    // Also runs when an ASSERT has left the test early; without it the worker's thread would spin
    // in RenderRow for good. The controller belongs to the base class and is still alive here.
    ~HeldCaptureTest() override { m_held->release = true; }
    // Not owned: the controller holds the worker. The dynamic_cast to a reference throws if the
    // factory made another type.
    HeldWorker* const m_held;
};

// The thread takes what waits all at once: emptying the queue (as Pause does) also drops the
// messages it took and has not handled yet.
TEST_F(HeldCaptureTest, EmptyingTheQueueDropsWhatTheThreadTookButHasNotHandled)
{
    // All three are queued before Create starts the thread, so that it finds them together and
    // takes them in one go.
    for (uint64_t number : {1, 2, 3})
        m_held->PushLiveMessage(Live(kBf, number));
    m_held->Create();
    ASSERT_TRUE(zirktest::Eventually([&] { return m_held->holding.load(); }));
    EXPECT_EQ(m_held->GetQueuedCount(), 2u) << "taken, not in hand: they still count as waiting";
    // Has to happen while message 1 is still held; after the release the thread could already have
    // handled 2 and 3.
    m_held->ClearLiveQueue();
    m_held->release = true;
    m_held->PushLiveMessage(Live(kBf, 4));
    ASSERT_TRUE(zirktest::Eventually([&] { return m_controller.Rows().Count() >= 2; }));
    // Had 2 and 3 survived the clearing, they would come before 4. Message 1 was in hand and still
    // becomes a row.
    EXPECT_EQ(Indexes(), (std::vector<std::string>{"1", "4"}));
    EXPECT_EQ(m_held->GetHandledCount(), 2u);
}
