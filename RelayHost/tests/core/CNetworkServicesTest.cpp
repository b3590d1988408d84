// The service without sockets: requests in, answers and IMC requests out.
#include "CNetworkServices.h"
#include "ManualClock.h"
#include "RelayHostTestSupport.h"
#include "core/ImcMessages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using relaytest::FakeEndpoint;
using relaytest::QueueImcPort;

// Answered with a known text and no post: once its answer is sent, every command before it ran.
const std::string kMarker = R"({"settings":[{"action":"savepcapdata","option":""}]})";
// WaitFor compares whole texts, so this must equal the service's reply to an empty savepcapdata
// path letter for letter, spelling included. Any difference makes each Run wait its full ten
// seconds and fail.
const std::string kMarkerAnswer = "Response:Pcap file path is null, confim and try it please.";

// The service holds the three doubles above it, so it is declared last: members are destroyed in
// reverse order, and the doubles outlive it.
struct Service {
    QueueImcPort imc;
    FakeEndpoint server;
    zirktest::ManualClock clock;
    CNetworkServices services{imc, server, clock};

    explicit Service(ECaptureAction state = CAPTURE_STOP, bool enabled = false)
    {
        // The play state and the back pointer are set before Start, so the first command already
        // finds them. Without the pointer the port's AtOnce mode would fall back to posting
        // through the hub.
        imc.SetPlayState(state);
        imc.SetServices(&services);
        CNetworkServices::Settings settings;
        settings.enabled = enabled;
        services.Start(settings);
    }

    // The answers to the request (the marker's left out), once it was carried out.
    std::vector<std::string> Run(const std::string& request)
    {
        // Marks where this request's answers begin; the marker's answer marks where they end. Call
        // Run once per Service: WaitFor is also content with a marker answer left by an earlier
        // call.
        const size_t before = server.Sent().size();
        services.OnReceive(1, request);
        services.OnReceive(1, kMarker);
        const std::optional<size_t> end = server.WaitFor(kMarkerAnswer);
        EXPECT_TRUE(end.has_value()) << "the marker was not answered: " << request;
        const std::vector<std::string> sent = server.Sent();
        // When the marker timed out, value_or(before) makes the range empty, so the test fails on
        // the expectation above and not on a bad iterator.
        return {sent.begin() + static_cast<long>(before), sent.begin() + static_cast<long>(end.value_or(before))};
    }
};

// Nothing is escaped: a quote or backslash in either text goes into the JSON as it stands.
// Setting("save", "a.zip") gives {"action":"save","option":"a.zip"}, and a missing option becomes
// an empty string, not an absent member.
std::string Setting(const std::string& action, const std::string& option = {})
{
    return R"({"action":")" + action + R"(","option":")" + option + R"("})";
}
std::string Request(const std::vector<std::string>& settings)
{
    std::string text = R"({"settings":[)";
    for (size_t i = 0; i < settings.size(); ++i)
        text += (i ? "," : "") + settings[i];
    return text + "]}";
}
std::string Response(const std::string& answer)
{
    return "Response:" + answer;
}

// One row of the request table. The play state is the one before the first command; the port
// double changes it as start, pause and stop are carried out. The one answer text serves every
// posted request of the row, and an empty requests list means that nothing may reach the program.
struct Case {
    const char* name;
    ECaptureAction state;
    std::string request;
    std::string answer; // the 6066 text the modules answer with
    std::vector<std::string> replies;
    std::vector<std::string> requests; // what reached the program
};

std::string ExistingFile()
{
    // Static, so the file is written once and each call in the table gives the same path. The
    // process id keeps test programs running side by side from sharing it.
    static const std::string path = [] {
        const fs::path file = fs::temp_directory_path() / ("relayhost-existing-" + std::to_string(getpid()) + ".pcap");
        std::ofstream(file) << "x";
        return file.string();
    }();
    return path;
}

std::vector<Case> Cases()
{
    // What follows this prefix is the command word as the client wrote it, not the play state:
    // "Stop" sent while stopped is answered with "current state is Stop".
    const std::string invalid = "Invalid operation. current state is ";
    // The port double never answers a 6064, so this reply has to come without a wait. A service
    // that waited for one would hang here, as the clock stands still.
    const std::string uart = "Setting the serial link is not supported: no module carries out IMC_SET_UART_PARAMETER.";
    // Both ends belong to the range: the rows below expect 20 and 1000 to be posted, 19 and 1001
    // to be refused.
    const std::string size = "Invalid size value, the ranges from 20~1000";
    // Sent once for each member of "settings" that cannot be read; the members after it are still
    // carried out.
    const std::string parse = "Unknown error when parsering Json String.";
    // A path with spaces and two-byte UTF-8 characters. The letters d and e are written as
    // \x64\x65 because a hex escape takes in every hex digit after it: "\xb3de" would be one
    // escape too large for a char.
    const std::string odd = "rel dir/\xc3\xbcn\xc3\xaf c\xc3\xb3\x64\x65/log 1.otr";
    // Repetition goes by the command word alone: a second save is refused even with another path,
    // and a second updatedb even though the first failed. An unknown command between them sends no
    // answer but ends the repetition. The opensavecsv text is cut at its first "||", so "/l/a
    // b.otr||out/x||y.csv" gives the log "/l/a b.otr" and the CSV path "out/x||y.csv"; with an
    // empty log part or no separator it is dropped without an answer.
    return {
        {"START twice while stopped", CAPTURE_STOP, Request({Setting("START"), Setting("START")}), "",
         {Response("OK"), Response(invalid + "START")}, {"start"}},
        {"start while capturing", CAPTURE_START, Request({Setting("start")}), "", {Response(invalid + "start")}, {}},
        {"two stops while capturing", CAPTURE_START, Request({Setting("stop"), Setting("stop")}), "",
         {Response("OK"), Response(invalid + "stop")}, {"stop"}},
        {"stop while stopped", CAPTURE_STOP, Request({Setting("Stop")}), "", {Response(invalid + "Stop")}, {}},
        {"pause, pause again, then stop", CAPTURE_START,
         Request({Setting("pause"), Setting("pause"), Setting("stop")}), "",
         {Response("OK"), Response(invalid + "pause"), Response("OK")}, {"pause", "stop"}},
        {"save posts the path byte for byte, an empty answer is OK", CAPTURE_START, Request({Setting("save", odd)}), "",
         {Response("OK")}, {"6053 " + odd}},
        {"save twice is repeated, another command between clears it", CAPTURE_START,
         Request({Setting("save", "a.zip"), Setting("save", "b.zip"), Setting("nothing"), Setting("save", "c.zip")}),
         "", {Response("OK"), Response("Repeated operation."), Response("OK")}, {"6053 a.zip", "6053 c.zip"}},
        {"updatedb answers the updater's text", CAPTURE_STOP,
         Request({Setting("updatedb", "/db/reports.txt"), Setting("updatedb", "/db/reports.txt")}),
         "Update database failed", {Response("Update database failed"), Response("Repeated operation.")},
         {"6054 /db/reports.txt"}},
        {"opensavecsv posts both paths", CAPTURE_STOP, Request({Setting("opensavecsv", "/l/a b.otr||out/x||y.csv")}),
         "", {Response("OK")}, {"6059 /l/a b.otr|out/x||y.csv"}},
        {"opensavecsv with a leading separator or none", CAPTURE_STOP,
         Request({Setting("opensavecsv", "||out.csv"), Setting("opensavecsv", "a.otr out.csv")}), "", {}, {}},
        {"setuart is posted and refused at once", CAPTURE_STOP,
         R"({"settings":[{"action":"setuart","option":{"com":"3","baudrate":115200}},)"
         R"({"action":"setuart","option":"COM3"}]})",
         "", {Response(uart)}, {"6064 3 115200"}},
        {"sizes 19, 20, 1000, 1001; an empty folder; a text option", CAPTURE_STOP,
         R"({"settings":[{"action":"setsavesizeanddir","option":{"size":19,"dir":"/s"}},)"
         R"({"action":"setsavesizeanddir","option":{"size":"20","dir":"/s 20"}},)"
         R"({"action":"setsavesizeanddir","option":{"size":1000,"dir":"rel"}},)"
         R"({"action":"setsavesizeanddir","option":{"size":"1001MB","dir":"/s"}},)"
         R"({"action":"setsavesizeanddir","option":{"size":500}},)"
         R"({"action":"setsavesizeanddir","option":"500"}]})",
         "", {Response(size), Response("OK"), Response("OK"), Response(size), Response("The dir is empty.")},
         {"6065 20 /s 20", "6065 1000 rel"}},
        {"savecallflowtotxt while capturing is refused whatever the path", CAPTURE_START,
         Request({Setting("savecallflowtotxt", "/t/flow.txt")}), "",
         {Response("Invalid operation. current state is start, switch to pause or stop and try it again.")}, {}},
        {"savecallflowtotxt while paused", CAPTURE_PAUSE,
         Request({Setting("savecallflowtotxt"), Setting("savecallflowtotxt", "flow.txt")}), "",
         {Response("Text file path is null, confim and try it please."), Response("OK")}, {"6068 flow.txt"}},
        {"savepcapdata on an existing file posts nothing", CAPTURE_START,
         Request({Setting("savepcapdata", ExistingFile()), Setting("savepcapdata", "/new/x.pcap")}),
         "module callflowdesk dont loaded!",
         {Response("Pcap file " + ExistingFile() + " already exists, check it please."),
          Response("module callflowdesk dont loaded!")},
         {"6074 /new/x.pcap"}},
        {"an unknown command has no answer", CAPTURE_STOP, Request({Setting("format-disk", "/")}), "", {}, {}},
        {"not JSON", CAPTURE_STOP, R"({"settings":[{"action":"start")", "", {Response("Unknown JSON format")}, {}},
        {"an array", CAPTURE_STOP, R"([{"action":"start"}])", "", {Response("Unexpected JSON format")}, {}},
        {"no settings", CAPTURE_STOP, R"({"action":"start"})", "", {}, {}},
        {"an action that is an object, then a command that still runs", CAPTURE_STOP,
         R"({"settings":[{"action":{"word":"stop"}},{"action":"start"}]})", "", {Response(parse), Response("OK")},
         {"start"}},
        {"settings as an object: each member fails", CAPTURE_STOP, R"({"settings":{"a":{"action":"start"},"b":1}})", "",
         {Response(parse), Response(parse)}, {}},
        {"nested far beyond the stack limit", CAPTURE_STOP, std::string(100000, '[') + std::string(100000, ']'), "",
         {Response("Unknown JSON format")}, {}},
        {"bytes that are no UTF-8 pass on as they are", CAPTURE_STOP, Request({Setting("save", "a\xff\xc3.zip")}), "",
         {Response("OK")}, {"6053 a\xff\xc3.zip"}},
    };
}

class ServiceRequests : public testing::TestWithParam<Case> {};

TEST_P(ServiceRequests, AnswersAndRequests)
{
    const Case& c = GetParam();
    // A new service for each row, so neither the play state nor the last command carries over from
    // another row.
    Service service(c.state);
    service.imc.SetAnswer(QueueImcPort::Answer::Posted, c.answer);
    // Run comes first: it returns after the marker's answer, and by then every request of the row
    // has been recorded.
    EXPECT_EQ(service.Run(c.request), c.replies);
    EXPECT_EQ(service.imc.Requests(), c.requests);
}

// GoogleTest takes only letters, digits and underscores in these names and wants them unique. "not
// JSON" becomes not_JSON, so two rows must differ in more than their punctuation.
INSTANTIATE_TEST_SUITE_P(Table, ServiceRequests, testing::ValuesIn(Cases()), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(ServiceAnswers, AnAnswerBeforeTheWaitStillEndsIt)
{
    Service service;
    // The 6066 comes in before Post returns, so the service must remember it for the wait that
    // follows. Two different commands are used because a second save would be refused as repeated.
    service.imc.SetAnswer(QueueImcPort::Answer::AtOnce, "");
    // The clock never moves: a wait that missed the answer would never end.
    EXPECT_EQ(service.Run(Request({Setting("save", "a.zip"), Setting("updatedb", "d.txt")})),
              (std::vector<std::string>{Response("OK"), Response("OK")}));
}

TEST(ServiceAnswers, AnUnansweredRequestIsGivenUpAfterTenMinutesSilently)
{
    Service service;
    service.imc.SetAnswer(QueueImcPort::Answer::Never);
    service.services.OnReceive(1, Request({Setting("save", "a.zip")}));
    service.services.OnReceive(1, kMarker);
    // The clock may move only once the worker waits; time advanced earlier would pass before the
    // wait began.
    while (service.clock.Waits() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    service.clock.Advance(CNetworkServices::kAnswerWaitMs - 1);
    // Real time, to give a worker that wakes one millisecond too early the chance to show it. The
    // save has already left the queue, so the one command counted below is the marker.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(service.services.Queued(), 1u) << "still waiting for the save";
    service.clock.Advance(1);
    ASSERT_TRUE(service.server.WaitFor(kMarkerAnswer));
    EXPECT_EQ(service.server.Sent(), std::vector<std::string>{kMarkerAnswer});
}

TEST(ServiceAnswers, AnAnswerNoCommandWaitsForIsDropped)
{
    Service service;
    service.imc.SetAnswer(QueueImcPort::Answer::Never);
    // Arrives before any command was sent. Were it kept, the save below would be answered with
    // "stray" and not "OK".
    CMsgIpcActionDone early;
    early.m_result = "stray";
    service.services.OnMsgReceived(&early);
    service.services.OnReceive(1, Request({Setting("save", "a.zip")}));
    while (service.clock.Waits() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CMsgIpcActionDone answer;
    service.services.OnMsgReceived(&answer);
    // The same answer again finds nothing waiting.
    service.services.OnMsgReceived(&answer);
    // A request without settings has no answer of its own; the marker sent with it shows that the
    // worker has finished, so an extra reply to the doubled answer would be seen below.
    EXPECT_EQ(service.Run("{}"), std::vector<std::string>{});
    EXPECT_EQ(service.server.Sent(), (std::vector<std::string>{Response("OK"), kMarkerAnswer}));
}

TEST(ServiceQueue, CommandsBeyondTheBoundAreRefusedWhileTheWorkerWaits)
{
    Service service;
    service.imc.SetAnswer(QueueImcPort::Answer::Never);
    service.services.OnReceive(1, Request({Setting("save", "a.zip")}));
    while (service.clock.Waits() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The worker has taken the save, so the queue is empty: the first kQueueBound commands fit and
    // the last two are refused.
    std::vector<std::string> many(CNetworkServices::kQueueBound + 2, Setting("noop"));
    // Receiving goes on while the worker waits: this returns at once.
    service.services.OnReceive(1, Request(many));
    EXPECT_EQ(service.services.Queued(), CNetworkServices::kQueueBound);
    const std::string refused =
        Response("Too many commands waiting (at most " + std::to_string(CNetworkServices::kQueueBound) +
                 "): noop was refused, send it again later.");
    // Read without waiting, so the refusals must have gone out before OnReceive returned.
    EXPECT_EQ(service.server.Sent(), (std::vector<std::string>{refused, refused}));
}

TEST(ServiceQueue, AClosedConnectionLosesOnlyItsOwnCommands)
{
    Service service;
    service.imc.SetAnswer(QueueImcPort::Answer::Never);
    service.services.OnReceive(1, Request({Setting("save", "a.zip"), Setting("start"), Setting("start")}));
    service.services.OnReceive(2, Request({Setting("start")}));
    while (service.clock.Waits() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The save is in the worker's hands and three starts are queued, two from connection 1 and one
    // from connection 2. Only the last may remain.
    service.services.OnClosed(1);
    EXPECT_EQ(service.services.Queued(), 1u);
}

TEST(ServiceLifecycle, StopEndsAWaitAndJoinsTheWorker)
{
    auto service = std::make_unique<Service>();
    service->imc.SetAnswer(QueueImcPort::Answer::Never);
    service->services.OnReceive(1, Request({Setting("save", "a.zip"), Setting("start")}));
    while (service->clock.Waits() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The clock is never advanced, so Stop can return only if it ends the wait itself.
    service->services.Stop();
    EXPECT_FALSE(service->services.IsRunning());
    EXPECT_EQ(service->imc.Requests(), std::vector<std::string>{"6053 a.zip"}) << "the next command did not start";
}

// One row of the port table: whether the setting turns the server on at Start, the port messages
// in order, and the calls the endpoint must have recorded.
struct PortCase {
    const char* name;
    bool enabled;
    std::vector<std::pair<bool, int>> messages; // 6067: enable, port
    std::vector<std::string> calls;
};

class ServicePorts : public testing::TestWithParam<PortCase> {};

TEST_P(ServicePorts, ServerFollowsTheSettingAndPortMessages)
{
    const PortCase& c = GetParam();
    Service service(CAPTURE_STOP, c.enabled);
    for (const auto& [enable, port] : c.messages) {
        CMsgTcpServerPort message;
        message.m_enable = enable;
        message.m_port = port;
        service.services.OnMsgReceived(&message);
    }
    // Read right after the last message, so the server must be moved or stopped inside
    // OnMsgReceived, not later on the worker.
    EXPECT_EQ(service.server.Calls(), c.calls);
}

// The fake's Listen does not stop a running server, so the "stop" in the row that changes the port
// is the service's own call. The fake records a stop only while listening, so the second disable
// adds no line.
INSTANTIATE_TEST_SUITE_P(
    Table, ServicePorts,
    testing::Values(PortCase{"off_until_enabled", false, {{true, 10565}}, {"listen 127.0.0.1:10565"}},
                    PortCase{"on_by_setting_same_port_changes_nothing", true, {{true, 10565}}, {"listen 127.0.0.1:10565"}},
                    PortCase{"another_port_moves_it",
                             true,
                             {{true, 10566}},
                             {"listen 127.0.0.1:10565", "stop", "listen 127.0.0.1:10566"}},
                    PortCase{"disabled_stops_it_and_stays_off", true, {{false, 10565}, {false, 10565}},
                             {"listen 127.0.0.1:10565", "stop"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
