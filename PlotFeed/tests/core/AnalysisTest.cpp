// Trace messages and throughput samples into points and list values, through the
// library's AnalizeMessage as the viewer calls it.
#include "PlotFeedTestSupport.h"

using namespace plotfeedtest;

namespace {

// Seconds added to a time group's last time when the next input is not clearly later, so that x
// keeps rising within the group.
constexpr double kStep = 0.002;

// Carries a signed value as its 32-bit pattern, so that -60 goes into a payload word as
// 0xFFFFFFC4.
uint32_t U(int32_t v)
{
    return static_cast<uint32_t>(v);
}

// One point as a test expects it. A row that leaves the label out still asserts something: the
// point must have an empty one.
struct Expected {
    const char* series;
    double y;
    const char* label = "";
};

// Compares the points in order, with one x for them all. An empty list checks the result and the
// count but never x, so a test that cares about the group's time has to send a further input that
// draws. The ASSERT on the count ends this helper before the loop could index past the points; the
// calling test goes on.
void ExpectPoints(const Output& out, double x, std::initializer_list<Expected> expected)
{
    EXPECT_EQ(out.result, 1);
    ASSERT_EQ(out.points.size(), expected.size());
    size_t i = 0;
    for (const Expected& e : expected) {
        const GraphPoint_& p = out.points[i++];
        SCOPED_TRACE(e.series);
        EXPECT_EQ(p.series, e.series);
        // The tolerance is far below the 0.002 s step, so a step too many or too few still fails.
        EXPECT_NEAR(p.x, x, 1e-5); // times near 1.6e9 s carry about 0.2 us
        EXPECT_DOUBLE_EQ(p.y, e.y);
        EXPECT_EQ(p.label, e.label);
        EXPECT_EQ(p.color, p.color2);
        EXPECT_TRUE(p.tooltip.empty());
        EXPECT_TRUE(p.extra.empty());
    }
}

// The test framework builds a new fixture for each test, so a test starts with its own instance
// and can begin at T0 whatever ran before it.
class Analysis : public ::testing::Test {
protected:
    Instance plugin;
};

TEST_F(Analysis, RsrpAndSnrWithinTheirRanges)
{
    // Both upper limits are still inside: -60 and 40 give points, while -59 or 41 below drops the
    // pair.
    ExpectPoints(plugin.Signal(GS_SCELL_RSRP_SNR, Words({U(-60), 40}), T0), T0, {{"RSRP", -60}, {"SNR", 40}});
    // The value differs from the -60 above but the point keeps the RSRP series' own colour.
    EXPECT_EQ(plugin.Signal(GS_SCELL_RSRP_SNR, Words({U(-80), 5})).points.front().color, 0x0000FF00u);
    // Out of range: no point, but the radio group's time moves on.
    ExpectPoints(plugin.Signal(GS_SCELL_RSRP_SNR, Words({U(-59), 40}), T0 + 1), T0 + 1, {});
    // One value out of range drops both points, even when the other is fine, as the SNR of 0 is
    // here.
    ExpectPoints(plugin.Signal(GS_SCELL_RSRP_SNR, Words({U(-131), 0}), T0 + 1), T0 + 1, {});
    ExpectPoints(plugin.Signal(GS_SCELL_RSRP_SNR, Words({U(-100), 41}), T0 + 1), T0 + 1, {});
    // The three dropped pairs took T0 + 1, then one and two steps after it, so this fourth input
    // of the same time lands three steps after T0 + 1.
    ExpectPoints(plugin.Signal(GS_SCELL_RSRP_SNR, Words({U(-100), U(-20)}), T0 + 1), T0 + 1 + 3 * kStep,
                 {{"RSRP", -100}, {"SNR", -20}});
    // Too short: nothing at all, the time included.
    ExpectPoints(plugin.Signal(GS_SCELL_RSRP_SNR, Words({U(-100)}), T0 + 2), T0 + 2, {});
    // Landing exactly on T0 + 2 shows that the short payload before it left the group's time
    // alone; otherwise this would be one step later.
    ExpectPoints(plugin.Signal(GS_SCELL_RSRP_SNR, Words({U(-100), 0}), T0 + 2), T0 + 2, {{"RSRP", -100}, {"SNR", 0}});
}

TEST_F(Analysis, ServingCellOfTheFamiliesWithCores)
{
    // In these messages the third word gives RSRP and the fifth SNR. The RSRP limits are wider
    // than above, -157 to 0, and both ends are drawn.
    ExpectPoints(plugin.Signal(GS_SERV_CELL_MEAS_CONN, Words({100, 7, U(-157), 0, 40}), T0), T0,
                 {{"RSRP", -157}, {"SNR", 40}});
    // The idle message comes one step later at the same time, so it shares its time group with the
    // connected one.
    ExpectPoints(plugin.Signal(GS_SERV_CELL_MEAS_IDLE, Words({100, 7, 0, 0, U(-20)}), T0), T0 + kStep,
                 {{"RSRP", 0}, {"SNR", -20}});
    // An RSRP of 1 is just above the limit of 0, which drops the SNR point as well.
    ExpectPoints(plugin.Signal(GS_SERV_CELL_MEAS_IDLE, Words({100, 7, 1, 0, 0}), T0 + 1), T0 + 1, {});
    // 16 bytes are too few: not even the time moves.
    ExpectPoints(plugin.Signal(GS_SERV_CELL_MEAS_CONN, Words({100, 7, U(-90), 0}), T0 + 2), T0 + 2, {});
    // Five words, 20 bytes, are the least that is read, and the time is still exactly T0 + 2.
    ExpectPoints(plugin.Signal(GS_SERV_CELL_MEAS_CONN, Words({100, 7, U(-90), 0, 3}), T0 + 2), T0 + 2,
                 {{"RSRP", -90}, {"SNR", 3}});
}

TEST_F(Analysis, TimeGroupsKeepTheirPointsApart)
{
    const double t = T0;
    // A raw 40 is 10 dBm, as the raw unit is a quarter of a decibel.
    ExpectPoints(plugin.Signal(GS_TX_POWER, Words({40}), t), t, {{"TXPOWER", 10}});
    ExpectPoints(plugin.Signal(GS_TX_POWER, Words({40}), t), t + kStep, {{"TXPOWER", 10}});
    // Less than a microsecond later counts as the same time; earlier ones follow the last.
    ExpectPoints(plugin.Signal(GS_TX_POWER, Words({40}), t + kStep + 0.0000005), t + 2 * kStep, {{"TXPOWER", 10}});
    // An input five seconds back does not draw backwards: it goes one step after the last time, t
    // + 2 steps, and so to t + 3 steps.
    ExpectPoints(plugin.Signal(GS_TX_POWER, Words({40}), t - 5), t + 3 * kStep, {{"TXPOWER", 10}});
    // Another group has its own last time; a signal of no group uses the input's time.
    ExpectPoints(plugin.Throughput(131072, t), t, {{"DATA_THROUGHPUT", 1.0}});
    // The heap signal belongs to no group, so its points go back to t - 5 although later times
    // have been seen.
    ExpectPoints(plugin.Signal(GS_AP_HEAP, Words({1024, 2048}), t - 5), t - 5,
                 {{"HIS-FREEMEM", 1}, {"CUR-FREEMEM", 2}});
    // The tx statistics share the radio group, and move it even without a point.
    ExpectPoints(plugin.Signal(GS_PHY_TX_STATIS, Words({0, 0, 0, 0, 0}), t), t + 4 * kStep, {});
    // The sixth word holds the power in whole dBm, unlike the quarters of GS_TX_POWER. The
    // five-word message before it drew nothing but used up step four, which puts this point at
    // step five.
    ExpectPoints(plugin.Signal(GS_PHY_TX_STATIS, Words({0, 0, 0, 0, 0, U(-7)}), t), t + 5 * kStep, {{"TXPOWER", -7}});
}

// The rows fit raw * 2.5 + 0.5 cut towards zero, giving tenths: 121 makes 303, or 30.3 dBm, -3
// makes -7, and -200 makes -499.5, cut to -499, or -49.9 dBm. The result has to lie within -50 to
// 30, so -201 with -50.2 is dropped.
TEST_F(Analysis, TransmitPowerInTenthsOfADecibel)
{
    struct Case {
        int32_t raw;
        bool kept;
        // A float, because the expected value is a float widened to double; the double 30.3
        // differs from 30.3f by far more than EXPECT_DOUBLE_EQ allows. Rows that are not kept
        // never compare it.
        float dbm;
    };
    const Case cases[] = {
        {120, true, 30.0f}, {121, false, 30.3f}, {-3, true, -0.7f}, {-200, true, -49.9f}, {-201, false, 0},
        {1, true, 0.3f},   {0, true, 0.0f},
        // Far out of range: dropped without converting a value no int holds.
        {INT32_MAX, false, 0}, {INT32_MIN, false, 0}, {1 << 30, false, 0}, {-(1 << 30), false, 0},
    };
    double t = T0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        // A whole second between cases keeps x equal to t, whether or not the previous case drew a
        // point.
        t += 1;
        const Output out = plugin.Signal(GS_TX_POWER, Words({U(c.raw)}), t);
        if (c.kept)
            ExpectPoints(out, t, {{"TXPOWER", static_cast<double>(c.dbm)}});
        else
            ExpectPoints(out, t, {});
    }
}

// A state message draws two points at one time, the old level and then the new one, so that the
// line rises or falls as a step. The label sits on the second point.
TEST_F(Analysis, PowerStateSteps)
{
    const double t = T0;
    // The first state after a reset is the old level too, and is not named.
    ExpectPoints(plugin.Signal(GS_PSM_STATE, Words({3}), t), t, {{"PHY_PSM_STATE", 3}, {"PHY_PSM_STATE", 3}});
    // This id stands for a fixed state and ignores the payload's value: the same word 0 gives
    // ACTIVE here but HIBERNATE, SLEEP2 and SLEEP1 with the ids below.
    ExpectPoints(plugin.Signal(GS_EXIT_HIBERNATE, Words({0}), t + 1), t + 1,
                 {{"PHY_PSM_STATE", 3}, {"PHY_PSM_STATE", 0, "ACTIVE"}});
    ExpectPoints(plugin.Signal(GS_ENTER_HIBERNATE, Words({0}), t + 2), t + 2,
                 {{"PHY_PSM_STATE", 0}, {"PHY_PSM_STATE", -6, "HIBERNATE"}});
    ExpectPoints(plugin.Signal(GS_ENTER_SLEEP2, Words({0}), t + 3), t + 3,
                 {{"PHY_PSM_STATE", -6}, {"PHY_PSM_STATE", -4, "SLEEP2"}});
    ExpectPoints(plugin.Signal(GS_ENTER_SLEEP1, Words({0}), t + 4), t + 4,
                 {{"PHY_PSM_STATE", -4}, {"PHY_PSM_STATE", -2, "SLEEP1"}});
    for (uint32_t id : {GS_ENTER_ACTIVE_3, GS_EXIT_SLEEP2, GS_ENTER_ACTIVE_1, GS_ENTER_ACTIVE_2}) {
        // Going back to sleep first makes each wake-up a real change from -2 to 0; without it the
        // later ids would step from 0 to 0.
        plugin.Signal(GS_ENTER_SLEEP1, Words({0}), t + 5);
        const Output out = plugin.Signal(id, Words({0}), t + 5);
        ASSERT_EQ(out.points.size(), 2u) << id;
        EXPECT_EQ(out.points[1].y, 0) << id;
        EXPECT_EQ(out.points[1].label, "ACTIVE") << id;
    }
    // States the table does not name.
    const Output other = plugin.Signal(GS_PSM_STATE, Words({7}), t + 6);
    // Stops the test before the second point is read, should it not be there.
    ASSERT_EQ(other.points.size(), 2u);
    EXPECT_EQ(other.points[1].label, "INVALID");
    // The state messages need a payload, even those that do not read it.
    ExpectPoints(plugin.Signal(GS_ENTER_HIBERNATE, {}, t + 7), t + 7, {});
    ExpectPoints(plugin.Signal(GS_PSM_STATE, Words({}), t + 7), t + 7, {});
}

TEST_F(Analysis, PowerStateNames)
{
    const std::pair<int32_t, const char*> names[] = {{-6, "HIBERNATE"}, {-4, "SLEEP2"}, {-2, "SLEEP1"},
                                                     {0, "ACTIVE"},     {1, "INIT"},     {2, "IDLE"},
                                                     {3, "ICS"},        {4, "CONNECT"},  {-1, "INVALID"}};
    double t = T0;
    // Uses up the first state, which is drawn without a name. Sent as the first message, -6 would
    // come back with an empty label and fail the loop.
    plugin.Signal(GS_PSM_STATE, Words({100}), t);
    for (const auto& [state, name] : names) {
        // Neighbouring rows differ in state, so each message is a change and gets its name. The
        // step of one second keeps the inputs clearly apart in time.
        const Output out = plugin.Signal(GS_PSM_STATE, Words({U(state)}), t += 1);
        ASSERT_EQ(out.points.size(), 2u);
        EXPECT_EQ(out.points[1].label, name) << state;
    }
}

TEST_F(Analysis, HardwareTaskSteps)
{
    const double t = T0;
    // The level before any task is -1, so unlike the first power state the first task is already a
    // change and is named.
    ExpectPoints(plugin.Signal(GS_HW_TASK, Words({5}), t), t, {{"HW_TASK", -1}, {"HW_TASK", 5, "NPSS_LRS"}});
    // The raw value 255 is drawn as -1 and named INVALID; it is the one value here that is not
    // drawn as sent.
    ExpectPoints(plugin.Signal(GS_HW_TASK, Words({255}), t), t + kStep, {{"HW_TASK", 5}, {"HW_TASK", -1, "INVALID"}});
    // Nothing changes from -1 to -1, so the new point has no label either.
    ExpectPoints(plugin.Signal(GS_HW_TASK, Words({255}), t + 1), t + 1, {{"HW_TASK", -1}, {"HW_TASK", -1}});
    // 34 and 35 still have names, 36 and above do not. 256 stays 256 and is not cut to a byte,
    // which would make it NRS_MEAS. Names are compared to the letter, the small l in SCELL_SIBl
    // included.
    const std::pair<int32_t, const char*> names[] = {
        {0, "NRS_MEAS"}, {15, "SCELL_SIBl"}, {19, "NXSS_LRS_IN_TXGAP"}, {33, "PRACH"}, {34, "MAX_NUM"},
        {35, "ALL"},     {36, "UNKNOWN"},    {-3, "UNKNOWN"},           {256, "UNKNOWN"}};
    double x = t + 2;
    for (const auto& [task, name] : names) {
        const Output out = plugin.Signal(GS_HW_TASK, Words({U(task)}), x += 1);
        ASSERT_EQ(out.points.size(), 2u);
        // A task without a name is still drawn at its raw value.
        EXPECT_EQ(out.points[1].y, task);
        EXPECT_EQ(out.points[1].label, name) << task;
    }
}

TEST_F(Analysis, CellChangesTakeColoursOfTheirGroup)
{
    ExpectPoints(plugin.Signal(GS_SUITABLE_CELL_CAMP, Words({1}), T0), T0, {{"CELL_CHANGE", 0}});
    ExpectPoints(plugin.Signal(GS_CELL_RESELECT_CNF, Words({1}), T0), T0 + kStep, {{"CELL_CHANGE", 0}});
    // at(0) throws when there is no point, which fails the test instead of reading past the end.
    const COLORREF camp = plugin.Signal(GS_SUITABLE_CELL_CAMP, Words({1}), T0 + 1).points.at(0).color;
    const COLORREF reselect = plugin.Signal(GS_CELL_RESELECT_CNF, Words({1}), T0 + 2).points.at(0).color;
    // The group's first key takes the series' own colour; later keys the group's next free ones
    // (37 series share the blank axis title).
    EXPECT_EQ(camp, 0x0000FF00u);
    // The 37 series hold indexes 0 to 36 of the group, so the next key gets 37, and 37 modulo 16
    // is palette entry 5.
    EXPECT_EQ(reselect, 0x00B46EFFu);
    // Has to come before the handover: the sleep state takes index 38, palette entry 6, for the
    // shared key, and the handover then finds the colour already assigned.
    const Output sleep1 = plugin.Signal(GS_ENTER_SLEEP1, Words({0}), T0);
    ASSERT_EQ(sleep1.points.size(), 2u);
    const COLORREF handover = plugin.Signal(GS_HANDOVER_CNF, Words({1}), T0 + 3).points.at(0).color;
    EXPECT_EQ(handover, sleep1.points[1].color) << "state -2 and a handover share the key 62";
    EXPECT_EQ(handover, 0x003EFFC0u);
    EXPECT_NE(handover, reselect);

    // A reset keeps the colours; a new Init starts them afresh.
    plugin.Reset();
    // The reselection keeps its colour although it is now the first cell change after the reset.
    EXPECT_EQ(plugin.Signal(GS_CELL_RESELECT_CNF, Words({1}), T0).points.at(0).color, reselect);
    plugin.Lib().init(plugin.Handle(), 0);
    // After the new Init the reselection is the first key of its group, so it now gets the series'
    // own colour, which the camp had before.
    EXPECT_EQ(plugin.Signal(GS_CELL_RESELECT_CNF, Words({1}), T0 + 10).points.at(0).color, camp);
}

TEST_F(Analysis, ThroughputInMegabitsPerSecond)
{
    ExpectPoints(plugin.Throughput(131072, T0), T0, {{"DATA_THROUGHPUT", 1.0}});
    // A sample of zero bytes is a point at 0, not a gap.
    ExpectPoints(plugin.Throughput(0, T0), T0 + kStep, {{"DATA_THROUGHPUT", 0}});
    // About 32768 Mbps, far above the axis maximum of 30, and not clipped. The product with 8 does
    // not fit in 32 bits, so the arithmetic must be wider.
    ExpectPoints(plugin.Throughput(0xFFFFFFFF, T0 + 1), T0 + 1, {{"DATA_THROUGHPUT", 4294967295.0 * 8 / 1048576}});
}

TEST_F(Analysis, ResetRestartsTheRunningState)
{
    // These three messages move their groups to T0 + 10. Without the reset the same signals at T0
    // would land after that time and step from state 2 and task 4. Landing on T0 exactly also
    // shows that the three keep separate times.
    plugin.Signal(GS_PSM_STATE, Words({2}), T0 + 10);
    plugin.Signal(GS_HW_TASK, Words({4}), T0 + 10);
    plugin.Signal(GS_TX_POWER, Words({4}), T0 + 10);
    plugin.Reset();
    ExpectPoints(plugin.Signal(GS_PSM_STATE, Words({1}), T0), T0, {{"PHY_PSM_STATE", 1}, {"PHY_PSM_STATE", 1}});
    ExpectPoints(plugin.Signal(GS_HW_TASK, Words({1}), T0), T0, {{"HW_TASK", -1}, {"HW_TASK", 1, "RSSI_SCAN"}});
    ExpectPoints(plugin.Signal(GS_TX_POWER, Words({4}), T0), T0, {{"TXPOWER", 1}});
    // Times up to a microsecond after where the groups start follow it by 2 ms.
    plugin.Reset();
    // The group starts at 1567296000 itself, so an input of that very time is not later and moves
    // one step on. Eight bytes are 64 bits, divided by 1048576.
    ExpectPoints(plugin.Throughput(8, 1567296000.0), 1567296000.0 + kStep, {{"DATA_THROUGHPUT", 8 * 8 / 1048576.0}});
}

TEST_F(Analysis, InputsThatAddNothing)
{
    const auto payload = Words({1, 2, 3, 4, 5, 6});
    for (uint32_t id : {1012u, 999u, 1049u, 1076u, 0u, 0xFFFFu, 0x10000u + GS_SCELL_RSRP_SNR}) {
        const Output out = plugin.Signal(id, payload);
        EXPECT_EQ(out.result, 1) << id;
        EXPECT_TRUE(out.points.empty()) << id;
        EXPECT_TRUE(out.cells.empty()) << id;
    }
    // No payload, or a length that is not positive, is ignored for every id.
    AnalizeInput in{};
    in.time = T0;
    in.signalId = GS_SUITABLE_CELL_CAMP;
    // This id draws a point from a single word, so the null pointer alone is what keeps the list
    // empty here, and the negative length alone further down.
    in.dataLen = 4;
    in.data = nullptr;
    EXPECT_TRUE(plugin.Analize(0, in).points.empty());
    in.data = payload.data();
    in.dataLen = -4;
    EXPECT_TRUE(plugin.Analize(0, in).points.empty());
}

TEST_F(Analysis, OtherKindsLeaveTheBlocksAlone)
{
    // A pair that would give two points as a signal, so an empty result comes from the kind and
    // not from the values.
    const auto payload = Words({U(-80), 10});
    AnalizeInput in{};
    in.time = T0;
    in.signalId = GS_SCELL_RSRP_SNR;
    in.dataLen = 8;
    in.data = payload.data();
    for (int kind : {1, 3, -1}) {
        // The blocks are filled with patterns because even an empty result written into them, such
        // as a zero count, would change a byte.
        std::vector<uint8_t> points(64, 0xAB), cells(64, 0xCD);
        EXPECT_EQ(plugin.Lib().analizeMessage(plugin.Handle(), kind, &in, reinterpret_cast<int*>(points.data()), 64,
                                              reinterpret_cast<int*>(cells.data()), 64),
                  1);
        EXPECT_EQ(points, std::vector<uint8_t>(64, 0xAB));
        EXPECT_EQ(cells, std::vector<uint8_t>(64, 0xCD));
    }
    // Nor does it move a time group.
    ExpectPoints(plugin.Signal(GS_SCELL_RSRP_SNR, payload, T0), T0, {{"RSRP", -80}, {"SNR", 10}});
}

// Every call reports only what its own input produced.
TEST_F(Analysis, EachCallReportsItsOwnPoints)
{
    // Points left over from an earlier call would raise the next count, to four on the heap
    // message or to two on the last one.
    EXPECT_EQ(plugin.Signal(GS_SCELL_RSRP_SNR, Words({U(-80), 10})).points.size(), 2u);
    EXPECT_EQ(plugin.Signal(GS_AP_HEAP, Words({1, 2})).points.size(), 2u);
    EXPECT_EQ(plugin.Signal(1012, Words({1})).points.size(), 0u);
}

// ---- Statistics -------------------------------------------------------------------------

TEST_F(Analysis, CacheHitRates)
{
    // A rate is the first word of a pair over the pair's sum: 3 / (3 + 1) is 0.75, and 0 / (0 + 5)
    // is 0.
    ExpectPoints(plugin.Signal(GS_AP_CACHE_HIT_RATE, Words({3, 1, 0, 5}), T0), T0,
                 {{"I-Hitrate", 0.75}, {"F-Hitrate", 0}});
    // The third word has no partner, so the second rate is left out while the first is still
    // drawn.
    ExpectPoints(plugin.Signal(GS_AP_CACHE_HIT_RATE, Words({1, 1, 9}), T0 + 1), T0 + 1, {{"I-Hitrate", 0.5}});
    // Too short for a rate, yet the group's time moves.
    ExpectPoints(plugin.Signal(GS_AP_CACHE_HIT_RATE, Words({1}), T0 + 2), T0 + 2, {});
    // One step late because the short AP message took T0 + 2: both cache signals share a time
    // group.
    ExpectPoints(plugin.Signal(GS_CP_CACHE_HIT_RATE, Words({1, 3}), T0 + 2), T0 + 2 + kStep, {{"CP_I-Hitrate", 0.25}});
    ExpectPoints(plugin.Signal(GS_AP_CACHE_HIT_RATE1, Words({1, 0, 0, 0, 2, 2}), T0 + 3), T0 + 3,
                 {{"P-Hitrate1", 1}, {"P-Hitrate2", 0}, {"P-Hitrate3", 0.5}});
    // 23 bytes hold five whole words, so the third pair is incomplete and its rate is missing.
    ExpectPoints(plugin.Signal(GS_AP_CACHE_HIT_RATE1, Resized(Words({1, 0, 1, 1, 1, 1}), 23), T0 + 4), T0 + 4,
                 {{"P-Hitrate1", 1}, {"P-Hitrate2", 0.5}});
    // Counts near the 32-bit limit, and counts that sum to nothing.
    ExpectPoints(plugin.Signal(GS_CP_CACHE_HIT_RATE, Words({2000000000, 2000000000}), T0 + 5), T0 + 5,
                 {{"CP_I-Hitrate", 0.5}});
    // 5 and -5 sum to 0, and the rate is then 0 instead of a division by zero.
    ExpectPoints(plugin.Signal(GS_CP_CACHE_HIT_RATE, Words({5, U(-5)}), T0 + 6), T0 + 6, {{"CP_I-Hitrate", 0}});
}

TEST_F(Analysis, FreeMemoryInKilobytes)
{
    // Bytes become kilobytes through 1024, and the word is unsigned: 0x80000000 gives 2097152, not
    // a negative number, and is not limited to the axis maximum.
    ExpectPoints(plugin.Signal(GS_AP_HEAP, Words({2048, 0x80000000}), T0), T0,
                 {{"HIS-FREEMEM", 2}, {"CUR-FREEMEM", 2097152}});
    ExpectPoints(plugin.Signal(GS_AP_HEAP_PSRAM, Words({512, 1536, 99}), T0), T0,
                 {{"HIS-CUST-FREEMEM", 0.5}, {"CUR-CUST-FREEMEM", 1.5}});
    // One byte short of two words drops both points, though the first word is complete.
    ExpectPoints(plugin.Signal(GS_AP_HEAP, Resized(Words({1, 1}), 7), T0), T0, {});
}

TEST_F(Analysis, IdleShareAsTheDevicePrintsIt)
{
    struct Case {
        int32_t whole, fraction;
        double share;
    };
    // The second number is the digits after the decimal point, so 5 and 50 both make 97.5. A
    // negative fraction is left out, and the sign of the whole part covers both: -3 and 25 give
    // -3.25.
    const Case cases[] = {{99, 9, 99.9}, {97, 5, 97.5}, {97, 50, 97.5}, {97, -5, 97}, {0, 0, 0}, {-3, 25, -3.25}};
    for (const Case& c : cases) {
        ExpectPoints(plugin.Signal(GS_AP_IDLE_TASK, Words({U(c.whole), U(c.fraction)}), T0), T0,
                     {{"ApIdleTask", c.share}});
        ExpectPoints(plugin.Signal(GS_CP_IDLE_TASK, Words({U(c.whole), U(c.fraction)}), T0), T0,
                     {{"CpIdleTask", c.share}});
    }
    ExpectPoints(plugin.Signal(GS_AP_IDLE_TASK, Words({99}), T0), T0, {});
}

TEST_F(Analysis, PowerCountersBecomeListValues)
{
    // Ten bytes are two whole words, so 33 is cut off. The timestamp is above the signed 32-bit
    // range and must arrive as 4294967280, not as -16.
    const Output out = plugin.Signal(GS_APM_AP_STATIS_2, Resized(Words({11, 22, 33}), 10), T0 + 0.5, 0xFFFFFFF0);
    EXPECT_EQ(out.result, 1);
    EXPECT_TRUE(out.points.empty());
    ASSERT_EQ(out.cells.size(), 1u);
    const ListValue& v = out.cells[0];
    EXPECT_EQ(v.id, GS_APM_AP_STATIS_2);
    EXPECT_EQ(v.name, "APM");
    EXPECT_EQ(v.targetTs, 4294967280.0);
    EXPECT_EQ(v.time, T0 + 0.5);
    EXPECT_EQ(v.values, (std::vector<uint32_t>{11, 22}));

    // Counts through the ids, which relies on the four constants being consecutive from the AP
    // ones to the CP ones.
    for (uint32_t id = GS_APM_AP_STATIS_1; id <= GS_APM_CP_STATIS_2; ++id) {
        const Output each = plugin.Signal(id, Words({1, 2, 3, 4}), T0);
        ASSERT_EQ(each.cells.size(), 1u) << id;
        EXPECT_EQ(each.cells[0].id, id);
        EXPECT_EQ(each.cells[0].values.size(), 4u);
    }
    // Three bytes hold no whole word, and then there is no list value at all, not one without
    // values.
    EXPECT_TRUE(plugin.Signal(GS_APM_AP_STATIS_1, Resized(Words({1}), 3)).cells.empty());
}

TEST_F(Analysis, LayerStatisticsFromTheHighestWordDown)
{
    // 35 bytes are 8 whole words: nine points, the split word 7 first.
    const auto words = Words({1, 2, 3, 4, 5, U(-6), U(-7), 0x00030002});
    ExpectPoints(plugin.Signal(GS_LTE_TX_STATIS_0, Resized(words, 35), T0), T0,
                 {{"ulAck2Dtx", 3}, {"ulNackAck", 2}, {"ta", -7}, {"ulPower", -6}, {"txTpt", 5}, {"ulAvgMcs", 4},
                  {"ulAvgPrb", 3}, {"ulBler", 2}, {"ulGrantNum", 1}});
    // Nine whole words are more than this message has, and the entire message is ignored instead
    // of its first eight being drawn.
    ExpectPoints(plugin.Signal(GS_LTE_TX_STATIS_0, Resized(words, 36), T0), T0, {});
    // A shorter message gives the points of the words it has, starting from the first.
    ExpectPoints(plugin.Signal(GS_LTE_TX_STATIS_0, Words({9}), T0), T0, {{"ulGrantNum", 9}});
    ExpectPoints(plugin.Signal(GS_LTE_TX_STATIS_0, Resized(words, 3), T0), T0, {});

    // The last word is signed for sinr, -5, while the same bits are the unsigned 4294967291 for
    // tb0WbCqi below.
    ExpectPoints(plugin.Signal(GS_LTE_RX_STATIS_0, Words({1, 2, 0xFFFFFFFB}), T0), T0,
                 {{"sinr", -5}, {"rxTptTotal", 2}, {"dlGrantNum", 1}});
    ExpectPoints(plugin.Signal(GS_LTE_RX_STATIS_1, Words({1, 2, 0xFFFFFFFB}), T0), T0,
                 {{"tb0WbCqi", 4294967291.0}, {"tb0Bler", 2}, {"tb0GrantNum", 1}});
    ExpectPoints(plugin.Signal(GS_LTE_RX_STATIS_2, Words({1, 2, 3, 4, 5, 6}), T0), T0,
                 {{"tb1Ack2Nack", 6}, {"tb1RxTpt", 5}, {"tb1AvgMcs", 4}, {"tb1WbCqi", 3}, {"tb1Bler", 2},
                  {"tb1GrantNum", 1}});
    ExpectPoints(plugin.Signal(GS_LTE_RX_STATIS_0, Words({1, 2, 3, 4, 5, 6, 7}), T0), T0, {});
    ExpectPoints(plugin.Signal(GS_LTE_RX_STATIS_0, Words({1, 2, 3, 4, 5, 6}), T0), T0,
                 {{"riNum_RI2", 6}, {"riNum_RI1", 5}, {"dlAvgPrb", 4}, {"sinr", 3}, {"rxTptTotal", 2},
                  {"dlGrantNum", 1}});

    // The user-plane rows skip their first four words and need at least five.
    ExpectPoints(plugin.Signal(GS_UP_UL_STATIS, Words({1, 2, 3, 4}), T0), T0, {});
    ExpectPoints(plugin.Signal(GS_UP_UL_STATIS, Words({1, 2, 3, 4, 50}), T0), T0, {{"macUlTpt", 50}});
    // Words five to eight are the four rates, again drawn from the last one down; a ninth word
    // below makes the message too long.
    ExpectPoints(plugin.Signal(GS_UP_DL_STATIS, Words({1, 2, 3, 4, 50, 60, 70, 80}), T0), T0,
                 {{"drbDlTpt", 80}, {"pdcpDlTpt", 70}, {"rlcDlTpt", 60}, {"macDlTpt", 50}});
    ExpectPoints(plugin.Signal(GS_UP_DL_STATIS, Words({1, 2, 3, 4, 50, 60, 70, 80, 90}), T0), T0, {});
}

} // namespace
