// libFuzzer target: the input is what a client of the remote command service sends on one
// connection (its first byte picks the capture state the program is in). The service reads it
// as it reads a received chunk and carries out its commands on its worker, without sockets:
// the IMC port answers every posted request at once and the clock never lets a wait run.
#include "FuzzSupport.h"

#include "CNetworkServices.h"
#include "IRelayImcPort.h"
#include "ITcpEndpoint.h"
#include "ManualClock.h"
#include "core/ImcMessages.h"

#include <condition_variable>
#include <mutex>
#include <string>

namespace {

constexpr size_t kMaxInput = 64 * 1024;

// A request on a connection of its own, answered at once and posting nothing: once its
// answer is sent, every command of the input before it has been carried out.
constexpr uint64_t kInputConnection = 1;
constexpr uint64_t kMarkerConnection = 2;
const char* const kMarker = R"({"settings":[{"action":"savepcapdata","option":""}]})";

// Keeps the capture state the service asks for and answers each posted request inside Post,
// before the service begins to wait (a 6066 with an empty text means OK).
class AnsweringImcPort final : public IRelayImcPort {
public:
    explicit AnsweringImcPort(ECaptureAction state) : m_state(state) {}
    void SetServices(CNetworkServices* services) { m_services = services; }

    ECaptureAction GetPlayState() override { return m_state; }
    void Start(const std::string&) override { m_state = CAPTURE_START; }
    void Pause(const std::string&) override { m_state = CAPTURE_PAUSE; }
    void Stop(const std::string&) override { m_state = CAPTURE_STOP; }
    void Post(CMessageRef<CMessage>) override
    {
        CMsgIpcActionDone done;
        done.m_action = "fuzz";
        m_services->OnMsgReceived(&done);
    }

private:
    ECaptureAction m_state;
    CNetworkServices* m_services = nullptr;
};

// Drops every answer but the marker's, whose arrival it tells.
class MarkerEndpoint final : public ITcpEndpoint {
public:
    void SetReceiver(ITcpReceiver*) override {}
    bool Listen(const std::string&, int) override { return false; }
    void Stop() override {}
    bool IsListening() const override { return false; }
    int Port() const override { return 0; }
    bool Send(uint64_t connection, std::string_view) override
    {
        if (connection == kMarkerConnection) {
            std::lock_guard lock(m_mutex);
            m_marked = true;
            m_cond.notify_all();
        }
        return true;
    }
    void WaitForMarker()
    {
        std::unique_lock lock(m_mutex);
        m_cond.wait(lock, [this] { return m_marked; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_marked = false;
};

constexpr ECaptureAction kStates[] = {CAPTURE_STOP, CAPTURE_START, CAPTURE_PAUSE, CAPTURE_UNKNOWN};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInput)
        return 0;
    AnsweringImcPort imc(kStates[data[0] % std::size(kStates)]);
    MarkerEndpoint server;
    zirktest::ManualClock clock;
    CNetworkServices service(imc, server, clock);
    imc.SetServices(&service);
    service.Start(CNetworkServices::Settings{});
    service.OnReceive(kInputConnection, fuzzsupport::View(data + 1, size - 1));
    service.OnReceive(kMarkerConnection, kMarker);
    server.WaitForMarker();
    service.Stop();
    return 0;
}
