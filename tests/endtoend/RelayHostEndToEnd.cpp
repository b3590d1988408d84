// The remote command service in ZIRK as a test tool uses it: ZIRK offline from a scratch program
// folder on a virtual display, the server on (a free port set in the data folder's
// configuration), and a client on 127.0.0.1 asking for the CSV export of a generated log.
#include "EndToEndSupport.h"
#include "GeneratedLogSupport.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

// One connection to the service; Ask sends a request and reads one answer.
class ToolClient {
public:
    explicit ToolClient(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~ToolClient()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Connected() const { return m_fd >= 0; }

    // The answer, or "" when none came within the time; `during` runs while it waits.
    template <class During>
    std::string Ask(const std::string& request, std::chrono::seconds timeout, During during)
    {
        if (send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            return {};
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            during();
            pollfd fd{m_fd, POLLIN, 0};
            if (poll(&fd, 1, 5) == 1) {
                char buffer[4096];
                const ssize_t got = recv(m_fd, buffer, sizeof buffer, 0);
                return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
            }
        }
        return {};
    }

private:
    int m_fd = -1;
};

std::string OpenSaveCsv(const std::string& log, const std::string& csv)
{
    return R"({"settings":[{"action":"opensavecsv","option":")" + log + "||" + csv + R"("}]})";
}

TEST(RelayHostEndToEnd, AToolGetsTheCsvOfALogAndTheWritersAnswers)
{
    const fs::path program = ZIRK_PROGRAM_DIR;
    const zirktest::TempDir scratch;
    const fs::path root = scratch.Path();
    const fs::path data = root / "data";
    const fs::path zirkFolder = root / "program";
    fs::create_directories(data);
    ASSERT_TRUE(endtoend::MakeProgramFolder(program, {}, zirkFolder));
    setenv("ZIRK_DATA_DIR", data.c_str(), 1);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "userconfig").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const fs::path log = root / "logs" / "remote log.otr";
    fs::create_directories(log.parent_path());
    genlog::WriteLog(log.string(), genlog::Count(300));
    const int port = FreePort();
    ASSERT_TRUE(endtoend::SetConfig(program, data,
                                    {{"Common\\CommandServer", "true"}, {"Common\\port", std::to_string(port)}}));

    endtoend::ZirkChild zirk(zirkFolder, data, {"-b", "-s"}, "relayhost");
    ASSERT_TRUE(zirk.Started());
    const auto report = [&] { return "--- trace log\n" + zirk.Log() + "\n--- output\n" + zirk.Output(); };
    ASSERT_TRUE(zirk.WaitForLine("Start-up done: offline", 60s)) << report();
    std::unique_ptr<ToolClient> client;
    ASSERT_TRUE(zirktest::Eventually(
        [&] {
            client = std::make_unique<ToolClient>(port);
            return client->Connected();
        },
        20s, 100ms))
        << "nothing listens on " << port << "\n" << report();

    // Into a folder that does not exist yet.
    const fs::path csv = root / "exports" / "new folder" / "remote log.csv";
    EXPECT_EQ(client->Ask(OpenSaveCsv(log.string(), csv.string()), 90s, [] {}), "Response:OK") << report();
    const std::string first = endtoend::ReadFile(csv);
    ASSERT_FALSE(first.empty()) << report();
    // The log viewer's CSV: its header, then a row per message, numbered from 0.
    EXPECT_EQ(first.rfind("Index,", 0), 0u) << first.substr(0, 200);
    EXPECT_NE(first.find("\n0,"), std::string::npos);
    EXPECT_NE(first.find("\n299,"), std::string::npos);
    EXPECT_EQ(first.find("\n300,"), std::string::npos);

    // Again over the file: at every look it is the old file or the new one, whole.
    std::string seen;
    bool whole = true;
    const std::string again = client->Ask(OpenSaveCsv(log.string(), csv.string()), 90s, [&] {
        seen = endtoend::ReadFile(csv);
        whole = whole && seen == first;
    });
    EXPECT_EQ(again, "Response:OK") << report();
    EXPECT_TRUE(whole) << "the CSV was seen part-written";
    EXPECT_EQ(endtoend::ReadFile(csv), first);

    EXPECT_EQ(client->Ask(OpenSaveCsv(log.string(), ""), 30s, [] {}), "Response:cannot save csv: no path given")
        << report();
    client.reset();
    EXPECT_EQ(zirk.Terminate(SIGTERM, 60s), 0) << report();
    std::string relayLog;
    for (const fs::path& folder : endtoend::RunFolders(data))
        relayLog += CTextCodec::Utf16LEBytesToUtf8(endtoend::ReadFile(folder / "RelayHost.log"));
    EXPECT_NE(relayLog.find("TCP Server: Listening to 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << relayLog;
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new genlog::Environment);
    return RUN_ALL_TESTS();
}
