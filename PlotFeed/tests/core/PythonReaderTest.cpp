// The blocks the library writes, decoded by a reader of its own in Python (struct only):
// the layout holds for a reader that shares no code with the writer.
#include "PlotFeedTestSupport.h"

#include "platform/CProcessRunner.h"

#include <json/json.h>

#include <memory>
#include <sstream>

using namespace plotfeedtest;

namespace {

// Each saved block becomes a file in m_dir and an argument in m_args. The reader process gets the
// arguments in the order of the Save calls, and its output is parsed as one JSON array with an
// element for each argument. That order is the only link between a block and its decoded element,
// so a test has to walk the array in the order in which it saved.
class PythonReader : public ::testing::Test {
protected:
    // Saves a block as far as its record reaches (the padding of a closing odd string too).
    std::string Save(const std::string& kind, const std::vector<uint8_t>& block)
    {
        // The block must hold a complete record, since the size worked out from this count is not
        // compared with block.size().
        uint32_t used = 0;
        std::memcpy(&used, block.data(), 4);
        // The count leaves out its own four bytes and the padding of a closing odd string. A names
        // record with the single name "abc" has used 14, rounded up to 16, so 20 bytes go to the
        // file.
        const size_t size = 4 + ((used + 3u) & ~3u);
        // The number of blocks saved so far starts the file name ("0.names", "1.config"), so two
        // blocks of one kind never share a file.
        const std::string path = m_dir / (std::to_string(m_args.size()) + "." + kind);
        zirktest::WriteFile(path, std::string(block.begin(), block.begin() + static_cast<long>(size)));
        m_args.push_back(kind + ":" + path);
        return path;
    }

    // Leaves the result unjudged, because the tests want different things from it: Decode expects
    // success, while RefusesABrokenBlock expects exit code 1 and a certain error text.
    ProcessResult RunReader() const
    {
        ProcessRequest request;
        request.argv = {ZIRK_PYTHON, PLOTFEED_READER};
        request.argv.insert(request.argv.end(), m_args.begin(), m_args.end());
        request.timeout = std::chrono::minutes(2); // an interpreter start on a busy machine
        return CProcessRunner::Run(request);
    }

    // Uses EXPECT and not ASSERT, since a fatal assertion cannot return from a function with a
    // value. After a failed run the caller still gets a root, possibly null with size 0, so it has
    // to check the size before it indexes.
    Json::Value Decode()
    {
        const ProcessResult result = RunReader();
        EXPECT_TRUE(result.Succeeded()) << result.error << result.err;
        Json::Value root;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream in(result.out);
        EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << errors;
        EXPECT_EQ(root.size(), m_args.size());
        return root;
    }

    // The doubles are compared without a tolerance, so the JSON text must carry enough digits to
    // restore each value exactly.
    static void ExpectAxis(const Json::Value& j, const AxisConfig& a)
    {
        EXPECT_EQ(j["type"].asInt(), a.type);
        EXPECT_EQ(j["min"].asDouble(), a.min);
        EXPECT_EQ(j["max"].asDouble(), a.max);
        EXPECT_EQ(j["minSpan"].asDouble(), a.minSpan);
        EXPECT_EQ(j["maxSpan"].asDouble(), a.maxSpan);
        EXPECT_EQ(j["fifth"].asDouble(), a.fifthValue);
        EXPECT_EQ(j["title"].asString(), a.title);
        EXPECT_EQ(j["gridHidden"].asBool(), a.gridHidden);
        EXPECT_EQ(j["gridColor"].asUInt(), a.gridColor);
        EXPECT_EQ(j["gridSetting"].asInt(), a.gridSetting);
    }

    // GoogleTest builds a new fixture for each test, so the directory and the argument list start
    // fresh and the numbering begins at 0 again.
    zirktest::TempDir m_dir;
    std::vector<std::string> m_args;
};

// Saves the names, then a config per name, then a points and a cells block per message, and walks
// the decoded array in the same order with one running index. What it expects comes from the C++
// side, with a few literal checks that do not depend on it.
TEST_F(PythonReader, DecodesEveryRecordTheLibraryWrites)
{
    Instance plugin;
    const Library& lib = plugin.Lib();

    std::vector<uint8_t> namesBlock(kSerieBlockSize);
    ASSERT_EQ(lib.getAllSerieName(plugin.Handle(), reinterpret_cast<int*>(namesBlock.data()), kSerieBlockSize), 1);
    Save("names", namesBlock);
    const std::vector<std::string> names = plugin.Names();
    std::vector<SerieConfig> configs;
    for (const std::string& name : names) {
        std::vector<uint8_t> block(kSerieBlockSize);
        ASSERT_EQ(lib.getSerieConfig(plugin.Handle(), U16(name).c_str(), reinterpret_cast<int*>(block.data()),
                                     kSerieBlockSize),
                  1);
        Save("config", block);
        configs.push_back(plugin.Config(U16(name)));
    }

    // Points with labels and colours of their own, and a list value.
    struct Message {
        uint32_t id;
        std::vector<uint8_t> payload;
    };
    // The order matters to the literal checks at the end: they find the points of the first
    // message right behind the configs and the cells of the last message at the end of the array.
    const Message messages[] = {
        {GS_HW_TASK, Words({15})},
        {GS_PSM_STATE, Words({4})},
        {GS_LTE_TX_STATIS_0, Words({1, 2, 3, 4, 5, 0xFFFFFFFA, 7, 0x00030002})},
        {GS_APM_CP_STATIS_1, Words({1, 0xFFFFFFFF, 3})},
    };
    std::vector<Output> outputs;
    for (const Message& m : messages) {
        AnalizeInput in{};
        in.msgIndex = 77;
        in.time = T0 + 0.125;
        // Above the signed 32-bit range on purpose of the check below: it must come back as
        // 2309737967, where a signed reading would give -1985229329.
        in.targetTs = 0x89ABCDEF;
        in.signalId = m.id;
        in.dataLen = static_cast<int32_t>(m.payload.size());
        in.data = m.payload.data();
        std::vector<uint8_t> points(kAnalyzeBlockSize), cells(kAnalyzeBlockSize);
        ASSERT_EQ(lib.analizeMessage(plugin.Handle(), 0, &in, reinterpret_cast<int*>(points.data()), kAnalyzeBlockSize,
                                     reinterpret_cast<int*>(cells.data()), kAnalyzeBlockSize),
                  1);
        Save("points", points);
        Save("cells", cells);
        Output out;
        // The C++ readers take the very bytes that were saved, so the comparison sets two decoders
        // against each other and not two runs of the analysis.
        CBufferReader pr(points.data(), kAnalyzeBlockSize), cr(cells.data(), kAnalyzeBlockSize);
        ASSERT_TRUE(ReadPoints(pr, out.points));
        ASSERT_TRUE(ReadCells(cr, out.cells));
        outputs.push_back(out);
    }

    const Json::Value decoded = Decode();
    // One names record, one config per name and two blocks for each of the four messages, so
    // names.size() + 9 elements. It is fatal because all later indexing relies on it.
    ASSERT_EQ(decoded.size(), 1 + names.size() + 2 * std::size(messages));
    Json::ArrayIndex at = 0;

    const Json::Value& jnames = decoded[at++];
    ASSERT_EQ(jnames.size(), names.size());
    for (Json::ArrayIndex i = 0; i < jnames.size(); ++i)
        EXPECT_EQ(jnames[i].asString(), names[i]);

    for (const SerieConfig& c : configs) {
        const Json::Value& j = decoded[at++];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(j["type"].asInt(), c.type);
        EXPECT_EQ(j["name"].asString(), c.name);
        ExpectAxis(j["x"], c.x);
        ExpectAxis(j["y"], c.y);
        EXPECT_EQ(j["title"].asString(), c.title);
        EXPECT_EQ(j["reference"].asDouble(), c.reference);
        EXPECT_EQ(j["color"].asUInt(), c.color);
        EXPECT_EQ(j["lineWidth"].asInt(), c.lineWidth);
        EXPECT_EQ(j["flag"].asBool(), c.flag);
        // The key must be missing for every other type, so a reader that always reported a point
        // shape would fail here.
        EXPECT_EQ(j.isMember("pointShape"), c.type == SERIE_POINTS_LINE);
        EXPECT_EQ(j["throughput"].asInt(), c.throughput ? 1 : 0);
    }
    // Spot checks against the catalogue, independent of the C++ reader.
    EXPECT_EQ(decoded[1]["name"].asString(), "ApIdleTask");
    EXPECT_EQ(decoded[1]["y"]["title"].asString(), "IdleTask(%)");

    for (const Output& out : outputs) {
        // Points before cells, as they were saved; the two increments stand in separate statements
        // to keep that order certain.
        const Json::Value& jp = decoded[at++];
        const Json::Value& jc = decoded[at++];
        ASSERT_EQ(jp.size(), out.points.size());
        for (Json::ArrayIndex i = 0; i < jp.size(); ++i) {
            const GraphPoint_& p = out.points[i];
            EXPECT_EQ(jp[i]["x"].asDouble(), p.x);
            EXPECT_EQ(jp[i]["y"].asDouble(), p.y);
            EXPECT_EQ(jp[i]["color"].asUInt(), p.color);
            EXPECT_EQ(jp[i]["color2"].asUInt(), p.color2);
            EXPECT_EQ(jp[i]["series"].asString(), p.series);
            EXPECT_EQ(jp[i]["label"].asString(), p.label);
            EXPECT_EQ(jp[i]["tooltip"].asString(), "");
            EXPECT_EQ(jp[i]["extra"].asString(), "");
        }
        ASSERT_EQ(jc.size(), out.cells.size());
        for (Json::ArrayIndex i = 0; i < jc.size(); ++i) {
            EXPECT_EQ(jc[i]["id"].asUInt(), out.cells[i].id);
            EXPECT_EQ(jc[i]["name"].asString(), out.cells[i].name);
            EXPECT_EQ(jc[i]["targetTs"].asDouble(), out.cells[i].targetTs);
            EXPECT_EQ(jc[i]["time"].asDouble(), out.cells[i].time);
            ASSERT_EQ(jc[i]["values"].size(), out.cells[i].values.size());
            for (Json::ArrayIndex k = 0; k < jc[i]["values"].size(); ++k)
                EXPECT_EQ(jc[i]["values"][k].asUInt(), out.cells[i].values[k]);
        }
    }
    // Skips the names record and the configs, which leads to the points of the GS_HW_TASK message.
    const Json::Value& task = decoded[1 + static_cast<Json::ArrayIndex>(names.size())];
    EXPECT_EQ(task[1]["label"].asString(), "SCELL_SIBl");
    EXPECT_EQ(task[1]["y"].asDouble(), 15);
    // The index now stands one past the end: at - 1 is the cells block of the last message and at
    // - 2 its points block.
    const Json::Value& apm = decoded[at - 1][0];
    EXPECT_EQ(apm["id"].asUInt(), 1064u);
    EXPECT_EQ(apm["targetTs"].asDouble(), 2309737967.0);
    EXPECT_EQ(apm["values"][1].asUInt(), 0xFFFFFFFFu);
    EXPECT_EQ(decoded[at - 2].size(), 0u) << "the list value's message adds no point";
}

// The reader refuses what a sound block never holds.
TEST_F(PythonReader, RefusesABrokenBlock)
{
    std::vector<uint8_t> block(32, 0);
    const uint32_t used = 12;
    // Of the 12 used bytes, the record count and the unit count take four each. The remaining four
    // hold two UTF-16 units, while five would need ten bytes.
    const int32_t count = 1, units = 5; // five units where the data holds two
    std::memcpy(block.data(), &used, 4);
    std::memcpy(block.data() + 4, &count, 4);
    std::memcpy(block.data() + 8, &units, 4);
    Save("names", block);
    const ProcessResult result = RunReader();
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 1);
    // The text matters as much as the code: Python also exits with 1 on an uncaught exception, so
    // only the message shows that the bounds check refused the block.
    EXPECT_NE(result.err.find("beyond the data"), std::string::npos) << result.err;
}

} // namespace
