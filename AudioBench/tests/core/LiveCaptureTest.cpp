// The simulated device playing a tone on a pseudo-terminal, through the program folder's
// device-link library, the device observer and the dispatcher: the capture keeps the audio
// messages, in number order, with the texts the column renderer gives the same records.
#include "AudioCaptureTestSupport.h"

#include "trace/decode/CMessageReaderEx.h"
#include "trace/road/CDeviceObserver.h"

#include <SimulatedDeviceSlot.h>

#include <map>

using namespace audiotest;

namespace {

// Every message the dispatcher hands out, by number.
class Collector {
public:
    // Registers last, when the callback is already set, so no message can arrive without a
    // receiver.
    explicit Collector(CMessageDispatcher& dispatcher)
    {
        m_looper.SetName("Collector");
        m_looper.SetCallback(&Collector::Take, this);
        m_looper.Register(true, dispatcher);
    }
    // The callback holds a bare pointer to this object, so it is taken off the dispatcher before
    // the members go.
    ~Collector() { m_looper.Unregister(); }

    // Returns a copy made under the lock, which the test can walk through while more messages
    // arrive.
    std::map<uint64_t, std::shared_ptr<CZIRKMessage>> Messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    static void Take(void* self, std::shared_ptr<CZIRKMessage> message)
    {
        auto* collector = static_cast<Collector*>(self);
        std::lock_guard lock(collector->m_mutex);
        // std::move is only a cast here: the number is read for the key before the assignment
        // empties the pointer. A number seen twice keeps the later message.
        collector->m_messages[message->GetMessageNumber()] = std::move(message);
    }

    std::mutex m_mutex;
    std::map<uint64_t, std::shared_ptr<CZIRKMessage>> m_messages;
    COmnitraceMessageLooper m_looper;
};

class LiveCaptureTest : public ::testing::Test {
protected:
    LiveCaptureTest()
    {
        EXPECT_EQ(CBankWrapper::Instance(0)->LoadDataBase(ZIRK_PROGRAM_DIR "/DB/reports.txt"), 1);
        // A filter set of an earlier test's database would judge these messages by its ids.
        CFilterMgr::Instance().DeleteOldFilter(0);
    }

    Services m_services;
    AnsweringFrame m_frame;
    FrameMessages m_messages;
    // Keeps the address of m_messages, so it is declared after it and destroyed before it.
    zirktest::ManualEventSink m_sink{&m_messages};
};

TEST_F(LiveCaptureTest, AToneOnTheLinkBecomesRowsOfTheAudioMessagesOnly)
{
    CAudioCaptureController controller(m_services.Get(), m_sink, m_frame);
    controller.LoadAudioMsgIds();
    ASSERT_EQ(controller.Ids().Ids().size(), 8u) << "the sample database holds the eight built-in names";
    // Collector and capture both listen before the device is opened, so neither misses the start
    // of the stream.
    Collector collector(m_services.Dispatcher());
    controller.Start();
    controller.RestartWorker();

    zirktest::SimulatedDeviceSlot sim;
    std::string error;
    ASSERT_TRUE(sim.Start(ZIRK_PROGRAM_DIR, 0, {"--rate", "400", "--audio-tone", "440"}, error)) << error;
    CDeviceObserver observer(ZIRK_PROGRAM_DIR "/libCommunications.so", m_services.Dispatcher());
    ASSERT_NE(observer.GetLibraryHandle(), nullptr);
    ASSERT_TRUE(observer.OpenDevice(0));
    ASSERT_TRUE(zirktest::Eventually([&] { return controller.Rows().Count() >= 40; }, std::chrono::seconds(60)));
    // Ends the stream, without which the two counts compared below might never come to rest.
    observer.CloseDevice(0);

    // Both receivers have everything the dispatcher handed out.
    CMessageReaderEx reader;
    std::vector<uint64_t> audio;
    // Works out anew which messages should have become rows, by device, protocol and id. The list
    // is rebuilt on each call because late messages may still come in.
    auto settled = [&] {
        audio.clear();
        for (const auto& [number, message] : collector.Messages()) {
            reader.SetMessage(message);
            if (message->GetStoredDevice() <= 1 && message->GetProtocol() == CZIRKMessage::PROTOCOL_OMNITRACE &&
                controller.Ids().Contains(reader.GetMsgId()))
                audio.push_back(number);
        }
        // An empty queue alone is not enough: a message in hand no longer counts as waiting but is
        // not a row yet. The equal sizes cover that gap.
        return controller.Worker().GetQueuedCount() == 0 && audio.size() == controller.Rows().Count();
    };
    ASSERT_TRUE(zirktest::Eventually(settled, std::chrono::seconds(30)));
    const auto messages = collector.Messages();
    EXPECT_GT(messages.size(), audio.size()) << "the stream carries other messages too";

    const auto rows = controller.Rows().Snapshot();
    ASSERT_EQ(rows.size(), audio.size());
    // The map yields its numbers in ascending order, so comparing by position also proves the
    // order of the rows.
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& message = messages.at(audio[i]);
        EXPECT_EQ(rows[i]->number, audio[i]) << "row " << i;
        reader.SetMessage(message);
        std::string text, ueTime;
        reader.GetDataStr(text);
        reader.GetCommTSStr(ueTime);
        EXPECT_EQ(rows[i]->message, text) << "row " << i;
        EXPECT_EQ(rows[i]->ueTime, ueTime) << "row " << i;
        EXPECT_EQ(rows[i]->id, reader.GetMsgId());
        EXPECT_EQ(message->GetArgLen(), 320u) << "160 samples of 16 bits";
    }
    controller.Worker().StopWorker();
}

} // namespace
