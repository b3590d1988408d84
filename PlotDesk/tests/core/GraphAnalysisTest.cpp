// Message analysis through the container: which messages reach the plug-ins, what they are
// given (the time checked against Python's calendar.timegm in several zones), and throughput
// samples.
#include "GraphContainerFixture.h"

#include "storage/RWTSPt.h"
#include "trace/message/CZIRKMessage.h"

#include <GeneratedLogSupport.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace plotdesktest;

namespace {

// The second table maps this name to graph signal 1059, the value expected below as each point's y
// and as the cell's first value.
constexpr const char* kStatis = "PLAT_AP_PLA_DRIVER_apmApStatis_1";

// Seconds since 1970 of each time's fields taken as UTC, by Python (started once: it is slow).
std::vector<double> PythonTimegm(const std::vector<SYSTEMTIME>& times)
{
    // Puts all times into one list for a single Python run. Each tuple has nine fields; the three
    // zeros stand where weekday, day of the year and daylight saving go, which timegm does not
    // use.
    std::string tuples;
    for (const SYSTEMTIME& t : times)
        tuples += "(" + std::to_string(t.wYear) + "," + std::to_string(t.wMonth) + "," + std::to_string(t.wDay) + "," +
                  std::to_string(t.wHour) + "," + std::to_string(t.wMinute) + "," + std::to_string(t.wSecond) +
                  ",0,0,0),";
    // The line break is needed: Python does not accept a for statement on the same line after an
    // import. The comma left after the last tuple is allowed.
    const std::string command = std::string(ZIRK_PYTHON) +
                                " -c 'import calendar\nfor t in [" + tuples + "]: print(calendar.timegm(t))'";
    std::vector<double> seconds;
    FILE* pipe = popen(command.c_str(), "r");
    char line[64];
    // Python prints one line per time in the order given, so the results match the input by index.
    while (pipe && fgets(line, sizeof line, pipe))
        seconds.push_back(std::atof(line));
    if (pipe)
        pclose(pipe);
    EXPECT_EQ(seconds.size(), times.size()) << command;
    // If Python gave too few lines, the check above has already failed the test; the resize keeps
    // the indexing below within bounds.
    seconds.resize(times.size());
    for (size_t i = 0; i < times.size(); ++i)
        seconds[i] += times[i].wMilliseconds / 1000.0;
    return seconds;
}

// Runs a container on the loaded database and feeds it messages directly through HandleMessage,
// then reads what came out in the point and cell FIFOs.
class Analysis : public ContainerFixture {
protected:
    void SetUp() override
    {
        // The database has to be loaded before the start, because the container's thread builds
        // its tables from it. A layout that is not null shows that this has happened.
        LoadDatabase();
        Start(false);
        // The thread reloads the tables at its start: the database is loaded.
        ASSERT_TRUE(zirktest::Eventually([&] { return m_container->GetListLayout() != nullptr; }));
    }

    // Builds a trace message whose id comes from the database by name. The fixed 0xABCD and 4242
    // are there to be found again: the first as the cell's target time, the second as the message
    // index of points and cells.
    std::shared_ptr<CZIRKMessage> Message(const char* name, int source, int device, int protocol)
    {
        int report = 0;
        uint32_t id = 0;
        EXPECT_TRUE(m_database.OmnitraceNameToIDEx(name, report, id, 1)) << name;
        auto record = m_database.GetReportRecord(id);
        EXPECT_TRUE(record);
        std::string data = CTraceGenerator::Compose(CHIP_MV220, *record, std::string(16, '\x01'));
        auto message = CZIRKMessage::Create(protocol, source, device, reinterpret_cast<const unsigned char*>(data.data()),
                                            static_cast<int>(data.size()), 0xABCD, 0);
        message->SetMessageNumber(4242);
        return message;
    }
    // Returns only the points added since the previous call, so a test can check one message at a
    // time without emptying the FIFO. Reading stops at the first position that gives null.
    std::vector<std::shared_ptr<GxPtMessage>> Points()
    {
        std::vector<std::shared_ptr<GxPtMessage>> points;
        for (uint64_t position = m_read; auto point = m_points.GetAt(position); ++position, m_read = position)
            points.push_back(point);
        return points;
    }

    // The next position to read, kept between calls of Points.
    uint64_t m_read = 0;
};

TEST_F(Analysis, OnlyMappedDeviceTraceMessagesReachThePlugins)
{
    // The first row is the one that passes. Each of the others has one property that keeps it out:
    // source, device, protocol, or a name that is in neither fixed table.
    const struct {
        const char* name;
        const char* message;
        int source, device, protocol;
        bool analysed;
    } cases[] = {
        {"mapped, device 1", kStatis, 1, 1, 1, true},
        {"source 3", kStatis, 3, 0, 1, false},
        {"device 3", kStatis, 1, 3, 1, false},
        {"protocol 0", kStatis, 1, 0, 0, false},
        {"a message of no graph signal", "PLAT_AP_PLA_DRIVER_apmApStatis_9", 1, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int report = 0;
        uint32_t id = 0;
        if (!m_database.OmnitraceNameToIDEx(c.message, report, id, 1)) {
            EXPECT_FALSE(c.analysed) << "only the unmapped case may name a message the database lacks";
            continue;
        }
        // The count runs on through all cases, so the difference is compared, not the total.
        const uint64_t before = m_container->AnalysedCount();
        auto message = Message(c.message, c.source, c.device, c.protocol);
        m_container->HandleMessage(message);
        EXPECT_EQ(m_container->AnalysedCount() - before, c.analysed ? 1u : 0u);
        const auto points = Points();
        EXPECT_EQ(points.size(), c.analysed ? 2u : 0u);
        if (!c.analysed)
            continue;
        for (const auto& point : points) {
            EXPECT_EQ(point->m_device, 1);
            EXPECT_EQ(point->m_msgIndex, 4242u);
            EXPECT_DOUBLE_EQ(point->m_y, 1059);
        }
        // Unlike the points, cells are counted from the start of the test. Size 1 and position 0
        // hold because just one row of the table is analysed.
        ASSERT_EQ(m_cells.Size(), 1u);
        const auto cell = m_cells.GetAt(0);
        EXPECT_EQ(cell->m_device, 1);
        EXPECT_DOUBLE_EQ(cell->m_targetTs, 0xABCD);
        // The values are the graph signal, the data length and the message number, which shows
        // that all three reach the plug-in.
        EXPECT_EQ(cell->m_values, (std::vector<uint32_t>{1059, message->GetDataLen(), 4242}));
    }
}

TEST_F(Analysis, ThroughputSampleGoesAsKind2OfDevice0)
{
    // The third field of SYSTEMTIME is the day of the week, so this is 16 December 2026,
    // 10:20:30.456.
    SYSTEMTIME time{2026, 12, 3, 16, 10, 20, 30, 456};
    const double seconds = PythonTimegm({time})[0];
    m_container->HandleMessage(std::make_shared<RWTSPt>(CSystemTime(time), 4321u, 0));
    const auto points = Points();
    ASSERT_EQ(points.size(), 2u);
    for (const auto& point : points) {
        EXPECT_EQ(point->m_device, 0);
        // A throughput sample has no message number, so its index is 0; its value 4321 arrives as
        // y.
        EXPECT_EQ(point->m_msgIndex, 0u);
        EXPECT_DOUBLE_EQ(point->m_y, 4321);
        EXPECT_DOUBLE_EQ(point->m_x, seconds);
    }
    EXPECT_EQ(m_cells.Size(), 0u) << "no cells of throughput samples";
    EXPECT_EQ(m_container->ThroughputAnalysedCount(), 1u);
}

TEST_F(Analysis, TimeIsTheFieldsAsTheyStandInEveryZone)
{
    const char* saved = std::getenv("TZ");
    // Copied because setenv may invalidate the text getenv returned. The pointer itself is used
    // later only to tell a set variable from an unset one.
    const std::string previous = saved ? saved : "";
    // The second time is one millisecond before midnight in July, so a zone or daylight saving
    // shift would show in the result.
    const std::vector<SYSTEMTIME> times = {{2026, 12, 3, 16, 10, 20, 30, 456}, {2024, 7, 0, 1, 23, 59, 59, 999}};
    // The expected seconds are worked out once, before the zone changes, and serve all three
    // zones.
    const std::vector<double> seconds = PythonTimegm(times);
    for (const char* zone : {"UTC", "Asia/Shanghai", "America/New_York"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ value before the message is analysed.
        tzset();
        for (size_t i = 0; i < times.size(); ++i) {
            auto message = Message(kStatis, 1, 0, 1);
            message->SetPCTime(times[i]);
            m_container->HandleMessage(message);
            const auto points = Points();
            ASSERT_FALSE(points.empty());
            EXPECT_DOUBLE_EQ(points.front()->m_x, seconds[i]);
        }
    }
    // TZ belongs to the whole process, so it is put back for the tests that follow, and removed
    // again if it was not set before.
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
