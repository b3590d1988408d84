// The series the plug-in offers, as the viewer reads them through the exports.
#include "PlotFeedTestSupport.h"

#include "CColorSchema.h"
#include "SeriesCatalogue.h"

#include <algorithm>
#include <cstring>

using namespace plotfeedtest;

namespace {

// What one series should look like. The axis title is also its colour group, so changing a title
// or adding a row can shift the palette index of other rows.
struct Row {
    const char* name;
    const char* yTitle;
    double yMin;
    double yMax;
    int type;
    bool throughput;
    // Position among the names with the same yTitle, in sorted order and modulo 16. With the title
    // " ", CELL_CHANGE is first and has 0; ta is the seventeenth, index 16, and has 0 again.
    int palette; // the colour's index in the palette
};

// RSRP as a database without cores gives it.
const Row kCatalogue[] = {
    {"RSRP", "RSRP", -130, -60, 3, false, 0},
    {"SNR", "SNR", -20, 40, 3, false, 0},
    {"PHY_PSM_STATE", " ", -16, 16, 3, false, 8},
    {"HW_TASK", " ", -5, 64, 3, false, 3},
    {"TXPOWER", " ", -50, 30, 3, false, 9},
    {"CELL_CHANGE", " ", -20, 0, 4, false, 0},
    {"DATA_THROUGHPUT", "Mbps", -0.5, 30, 3, true, 0},
    {"P-Hitrate1", " ", 0, 1, 3, false, 5},
    {"P-Hitrate2", " ", 0, 1, 3, false, 6},
    {"P-Hitrate3", " ", 0, 1, 3, false, 7},
    {"F-Hitrate", " ", 0, 1, 3, false, 2},
    {"I-Hitrate", " ", 0, 1, 3, false, 4},
    {"CP_I-Hitrate", " ", 0, 1, 3, false, 1},
    {"HIS-FREEMEM", "FREEMEM(KB)", 0, 2048, 3, false, 3},
    {"CUR-FREEMEM", "FREEMEM(KB)", 0, 2048, 3, false, 1},
    {"HIS-CUST-FREEMEM", "FREEMEM(KB)", 0, 2048, 3, false, 2},
    {"CUR-CUST-FREEMEM", "FREEMEM(KB)", 0, 2048, 3, false, 0},
    {"ApIdleTask", "IdleTask(%)", 0, 100, 3, false, 0},
    {"CpIdleTask", "IdleTask(%)", 0, 100, 3, false, 1},
    {"ulGrantNum", " ", 0, 10240, 3, false, 2},
    {"ulBler", " ", 0, 100, 3, false, 1},
    {"ulAvgPrb", " ", 0, 100, 3, false, 0},
    {"ulAvgMcs", " ", 0, 31, 3, false, 15},
    {"txTpt", " ", 0, 51024, 3, false, 13},
    {"ulPower", " ", -45, 26, 3, false, 4},
    {"ta", " ", -1000, 20480, 3, false, 0},
    {"ulAck2Dtx", " ", 0, 5120, 3, false, 14},
    {"ulNackAck", " ", 0, 5120, 3, false, 3},
    {"dlGrantNum", " ", 0, 10240, 3, false, 11},
    {"rxTptTotal", " ", 0, 150752, 3, false, 14},
    {"sinr", " ", -20, 40, 3, false, 15},
    {"dlAvgPrb", " ", 0, 100, 3, false, 10},
    {"riNum_RI1", " ", 0, 10240, 3, false, 12},
    {"riNum_RI2", " ", 0, 10240, 3, false, 13},
    {"tb0GrantNum", " ", 0, 10240, 3, false, 4},
    {"tb0Bler", " ", 0, 100, 3, false, 3},
    {"tb0WbCqi", " ", 0, 16, 3, false, 6},
    {"tb0AvgMcs", " ", 0, 31, 3, false, 2},
    {"tb0RxTpt", " ", 0, 75376, 3, false, 5},
    {"tb0Ack2Nack", " ", 0, 5120, 3, false, 1},
    {"tb1GrantNum", " ", 0, 10240, 3, false, 10},
    {"tb1Bler", " ", 0, 100, 3, false, 9},
    {"tb1WbCqi", " ", 0, 16, 3, false, 12},
    {"tb1AvgMcs", " ", 0, 31, 3, false, 8},
    {"tb1RxTpt", " ", 0, 75376, 3, false, 11},
    {"tb1Ack2Nack", " ", 0, 5120, 3, false, 7},
    {"macUlTpt", "UL(MB)", 0, 80, 3, false, 1},
    {"rlcUlTpt", "UL(MB)", 0, 80, 3, false, 3},
    {"pdcpUlTpt", "UL(MB)", 0, 80, 3, false, 2},
    {"drbUlTpt", "UL(MB)", 0, 80, 3, false, 0},
    {"macDlTpt", "DL(MB)", 0, 160, 3, false, 1},
    {"rlcDlTpt", "DL(MB)", 0, 160, 3, false, 3},
    {"pdcpDlTpt", "DL(MB)", 0, 160, 3, false, 2},
    {"drbDlTpt", "DL(MB)", 0, 160, 3, false, 0},
};

// A COLORREF has red in its lowest byte, so 0x000045FF is red 255, green 69, blue 0. The order
// matters, because series and value keys are mapped to these entries by index.
constexpr COLORREF kPalette[16] = {
    0x0000FF00, 0x00FFF500, 0x0000FFFF, 0x00228B22, 0x000045FF, 0x00B46EFF, 0x003EFFC0, 0x00007FFF,
    0x00FF3EBF, 0x0085E6EE, 0x00698CFF, 0x00FFBF00, 0x009BD3FF, 0x00FF00FF, 0x00C5B5FF, 0x00D4FF7F,
};

class Catalogue : public ::testing::Test {
protected:
    // Fixes the chip before a test builds its Instance, since the RSRP range depends on it and
    // another test here loads other chips. The tests create the Instance in their body for this
    // reason: a fixture member would be built before SetUp runs.
    void SetUp() override { LoadChipType(CHIP_MV210); }
};

TEST_F(Catalogue, NamesInCodeUnitOrder)
{
    Instance plugin;
    std::vector<std::string> expected;
    for (const Row& row : kCatalogue)
        expected.push_back(row.name);
    // The table is grouped by topic, so it is sorted here. Comparing the bytes of these plain
    // ASCII names gives the same order as comparing code units.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(plugin.Names(), expected);
    EXPECT_EQ(plugin.Names().front(), "ApIdleTask"); // capitals first
    EXPECT_EQ(plugin.Names().back(), "ulPower");
}

TEST_F(Catalogue, EverySeriesAsDefined)
{
    Instance plugin;
    for (const Row& row : kCatalogue) {
        SCOPED_TRACE(row.name);
        const SerieConfig s = plugin.Config(U16(row.name));
        // The spans, the fifth value and the reference all follow from the range. For SNR, -20 to
        // 40, it is 60, which gives spans of 0.06 and 60000, a fifth value of 6 and a reference of
        // 10.
        const double range = row.yMax - row.yMin;
        EXPECT_EQ(s.type, row.type);
        EXPECT_EQ(s.name, row.name);
        EXPECT_EQ(s.title, row.name);
        EXPECT_EQ(s.throughput, row.throughput);

        EXPECT_EQ(s.x.type, AXIS_SYSTEM_TIME);
        EXPECT_EQ(s.x.min, 1567296000.0);
        EXPECT_EQ(s.x.max, 1567296030.0);
        // The time axis follows the same ratios for its 30 s window: a thousandth and a thousand
        // times the width.
        EXPECT_EQ(s.x.minSpan, 0.03);
        EXPECT_EQ(s.x.maxSpan, 30000.0);
        EXPECT_EQ(s.x.fifthValue, 3e-5);
        EXPECT_EQ(s.x.title, " ");

        EXPECT_EQ(s.y.type, AXIS_STANDARD);
        EXPECT_EQ(s.y.min, row.yMin);
        EXPECT_EQ(s.y.max, row.yMax);
        EXPECT_DOUBLE_EQ(s.y.minSpan, range / 1000);
        EXPECT_DOUBLE_EQ(s.y.maxSpan, range * 1000);
        EXPECT_DOUBLE_EQ(s.y.fifthValue, range / 10);
        EXPECT_EQ(s.y.title, row.yTitle);
        for (const AxisConfig* axis : {&s.x, &s.y}) {
            EXPECT_FALSE(axis->gridHidden);
            EXPECT_EQ(axis->gridColor, 0x0040322Du);
            EXPECT_EQ(axis->gridSetting, 1);
        }

        EXPECT_DOUBLE_EQ(s.reference, row.yMin + range * 0.5);
        EXPECT_EQ(s.color, kPalette[row.palette]);
        EXPECT_EQ(s.lineWidth, 1);
        EXPECT_FALSE(s.flag);
        // The table's one other type, CELL_CHANGE, has no point style and is checked in a test of
        // its own.
        if (row.type == SERIE_POINTS_LINE) {
            EXPECT_EQ(s.pointShape, 3);
            EXPECT_EQ(s.pointWidth, 5);
            EXPECT_EQ(s.pointHeight, 5);
        }
    }
}

TEST_F(Catalogue, CellChangeIsAVerticalLine)
{
    Instance plugin;
    const SerieConfig s = plugin.Config(u"CELL_CHANGE");
    EXPECT_EQ(s.type, SERIE_VERTICAL_LINE);
    // The middle of -20 to 0.
    EXPECT_EQ(s.reference, -10);
    EXPECT_EQ(s.lineWidth, 1);
    EXPECT_EQ(s.color, 0x0000FF00u);
    EXPECT_FALSE(s.flag);
    EXPECT_EQ(s.pointShape, 0) << "a vertical line carries no point style";
}

TEST_F(Catalogue, RsrpRangeFollowsTheChipFamily)
{
    struct Case {
        int chip;
        double min, max;
    };
    for (const Case c : {Case{200, -157, 0}, Case{100, -157, 0}, Case{1, -130, -60}, Case{20, -130, -60}}) {
        // Must come before the Instance, whose series take their RSRP range from the chip loaded
        // at that time. The next test's SetUp loads its own chip again.
        LoadChipType(c.chip);
        Instance plugin;
        const SerieConfig s = plugin.Config(u"RSRP");
        EXPECT_EQ(s.y.min, c.min) << c.chip;
        EXPECT_EQ(s.y.max, c.max) << c.chip;
    }
}

TEST_F(Catalogue, NameMustMatchExactly)
{
    Instance plugin;
    // Wrong case, a trailing blank, an empty name and a lone surrogate, which is not valid UTF-16,
    // must all be treated as unknown names.
    for (const std::u16string name : {u"rsrp", u"Rsrp", u"RSRP ", u"", u"\xD800"}) {
        // The fill makes any write visible, even one of zeros.
        std::vector<uint8_t> block(256, 0xCC);
        EXPECT_EQ(plugin.Lib().getSerieConfig(plugin.Handle(), name.c_str(), reinterpret_cast<int*>(block.data()), 256),
                  0);
        EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0xCC; }))
            << "an unknown name leaves the block as it was";
    }
    // A null name gives 0 like an unknown one, here with no block to write to either.
    EXPECT_EQ(plugin.Lib().getSerieConfig(plugin.Handle(), nullptr, nullptr, 0), 0);
}

TEST_F(Catalogue, InstanceLifecycle)
{
    Library& lib = Library::Get();
    EXPECT_EQ(lib.term(nullptr), 1);

    // False leaves out Init, so the instance exists but has no series yet.
    Instance plugin(false);
    EXPECT_TRUE(plugin.Names().empty()) << "no series before Init";
    // Nothing is drawn before Init: every point needs a series.
    const Output before = plugin.Signal(GS_SCELL_RSRP_SNR, Words({static_cast<uint32_t>(-80), 10}));
    // The call still reports success; the pair is within the limits and would be drawn after Init.
    EXPECT_EQ(before.result, 1);
    EXPECT_TRUE(before.points.empty());
    EXPECT_TRUE(before.cells.empty());

    EXPECT_EQ(lib.init(plugin.Handle(), 0), 1);
    const auto names = plugin.Names();
    EXPECT_EQ(names.size(), std::size(kCatalogue));
    // A second Init must neither double the series nor drop one.
    EXPECT_EQ(lib.init(plugin.Handle(), 0), 1);
    EXPECT_EQ(plugin.Names(), names);
    // If the second Init went on counting instead of starting over, TXPOWER would move away from
    // index 9.
    EXPECT_EQ(plugin.Config(u"TXPOWER").color, kPalette[9]) << "colours assigned again, the same way";
}

// The rules of a series definition that the fixed catalogue never reaches.
TEST(SeriesDefinition, DegenerateRangeAndQualifiedName)
{
    SeriesMap series;
    // The part after the last backslash becomes the name. The range 5 to 5 is empty, so the
    // maximum becomes 6, and the spans and the reference of 5.5 follow from a width of 1. This
    // time title selects AXIS_TIME, where the catalogue's series have AXIS_SYSTEM_TIME.
    SeriesCatalogue::AddSerie(series, "Group\\Sub\\Flat", "UE Time Stamp", "y", 5, 5, false, SERIE_POINTS, 7);
    ASSERT_EQ(series.count("Flat"), 1u);
    const SerieConfig& s = series.at("Flat");
    EXPECT_EQ(s.title, "Flat");
    EXPECT_EQ(s.y.max, 6);
    EXPECT_DOUBLE_EQ(s.y.minSpan, 0.001);
    EXPECT_DOUBLE_EQ(s.y.maxSpan, 1000);
    EXPECT_EQ(s.reference, 5.5);
    EXPECT_EQ(s.pointShape, 7);
    EXPECT_EQ(s.x.type, AXIS_TIME);
    EXPECT_EQ(s.x.max, 30);
    EXPECT_EQ(s.x.maxSpan, 172800);
    EXPECT_EQ(s.x.fifthValue, 1e-6);

    // A bar starts at the bottom; an existing name keeps its definition.
    SeriesCatalogue::AddSerie(series, "Bars", "", "", 2, 1, true, SERIE_BAR, 0);
    // The path also ends in Bars, so this call changes nothing; otherwise the type would be a line
    // and the maximum 100.
    SeriesCatalogue::AddSerie(series, "Other\\Bars", "", "", 0, 100, false, SERIE_LINE, 0);
    const SerieConfig& bar = series.at("Bars");
    EXPECT_EQ(bar.type, SERIE_BAR);
    // The minimum of 2, not the middle of the range, which would be 2.5.
    EXPECT_EQ(bar.reference, 2);
    // A maximum below the minimum is treated like an empty range and becomes the minimum plus 1.
    EXPECT_EQ(bar.y.max, 3);
    EXPECT_EQ(bar.barParam, 1);
    EXPECT_TRUE(bar.throughput);
}

TEST(SeriesDefinition, ColourSchemaNumbersSeriesAndValuesPerGroup)
{
    CColorSchema colors;
    // Registered out of name order on purpose of the check: the index follows the order of
    // registration, so b gets 0 and a gets 1.
    colors.Register("b", "g");
    colors.Register("a", "g");
    colors.Register("c", "other");
    EXPECT_EQ(colors.SeriesColor("b"), kPalette[0]);
    EXPECT_EQ(colors.SeriesColor("a"), kPalette[1]);
    EXPECT_EQ(colors.SeriesColor("c"), kPalette[0]);
    // A series that was not registered has colour 0 for itself and for its values.
    EXPECT_EQ(colors.SeriesColor("unknown"), 0u);
    EXPECT_EQ(colors.ValueColor("unknown", 1), 0u);
    // The group's first key takes its series' colour, later keys the group's next index.
    EXPECT_EQ(colors.ValueColor("a", 70), kPalette[1]);
    // The two series of the group hold indexes 0 and 1, so its second key gets 2.
    EXPECT_EQ(colors.ValueColor("b", 71), kPalette[2]);
    // Keys belong to the group and not to the series: 70 was first used through a, and b gets the
    // same colour for it.
    EXPECT_EQ(colors.ValueColor("b", 70), kPalette[1]);
    // Thirteen new keys take the indexes 3 to 15, so key 12 has the last palette entry and the
    // next new key, 99, gets 16 and wraps to 0.
    for (int key = 0; key < 13; ++key)
        colors.ValueColor("a", key);
    EXPECT_EQ(colors.ValueColor("a", 12), kPalette[15]);
    EXPECT_EQ(colors.ValueColor("a", 99), kPalette[0]) << "indexes wrap around the palette";
}

} // namespace
