/*
 * Turns a fixed table of rows into the series configurations kept in an instance's map. Build
 * walks the table, adjusts the RSRP and CELL_CHANGE rows, and passes each row to AddSerie, which
 * fills in axes and style. AssignColors has to run after Build, since it colours only what the map
 * already holds. Running both again keeps the configurations and replaces only the schema and the
 * colours.
 */
#include "SeriesCatalogue.h"

#include "CColorSchema.h"

namespace SeriesCatalogue {

namespace {

constexpr COLORREF kGridColor = 0x0040322D;
constexpr int32_t kGridSetting = 1;
constexpr int32_t kPointShape = 3;
constexpr std::string_view kBlank = " ";

// Only an exact match with kUeTimeAxis selects the axis that counts from 0. Build passes a blank
// title for every row, so its series all start at kTimeOrigin.
AxisConfig XAxis(std::string_view title)
{
    AxisConfig x;
    if (title == kUeTimeAxis) {
        x.type = AXIS_TIME;
        x.min = 0;
        x.max = 30;
        x.minSpan = 0;
        x.maxSpan = 172800; // two days
        x.fifthValue = 1e-6;
    } else {
        x.type = AXIS_SYSTEM_TIME;
        x.min = kTimeOrigin;
        x.max = kTimeOrigin + 30;
        x.minSpan = 0.03;
        x.maxSpan = 30000;
        x.fifthValue = 3e-5;
    }
    x.title = title;
    x.gridColor = kGridColor;
    x.gridSetting = kGridSetting;
    return x;
}

// max must be above min, which AddSerie ensures, because the spans and fifthValue scale with the
// range: -130..-60 has a range of 70 and gets spans from 0.07 to 70000 and a fifthValue of 7.
AxisConfig YAxis(std::string_view title, double min, double max)
{
    const double range = max - min;
    AxisConfig y;
    y.type = AXIS_STANDARD;
    y.min = min;
    y.max = max;
    y.minSpan = range / 1000;
    y.maxSpan = range * 1000;
    y.fifthValue = range / 10;
    y.title = title;
    y.gridColor = kGridColor;
    y.gridSetting = kGridSetting;
    return y;
}

struct Row {
    std::string_view name;
    std::string_view yTitle;
    double yMin;
    double yMax;
    bool throughput;
};

// Every row is a points-plus-line series on the PC time axis.
constexpr Row kRows[] = {
    {"RSRP", "RSRP", -130, -60, false}, // range of the families with cores set in Build
    {"SNR", "SNR", -20, 40, false},
    {"PHY_PSM_STATE", kBlank, -16, 16, false},
    {"HW_TASK", kBlank, -5, 64, false},
    {"TXPOWER", kBlank, -50, 30, false},
    {"CELL_CHANGE", kBlank, -20, 0, false}, // vertical lines, see Build
    {"DATA_THROUGHPUT", "Mbps", -0.5, 30, true},
    {"P-Hitrate1", kBlank, 0, 1, false},
    {"P-Hitrate2", kBlank, 0, 1, false},
    {"P-Hitrate3", kBlank, 0, 1, false},
    {"F-Hitrate", kBlank, 0, 1, false},
    {"I-Hitrate", kBlank, 0, 1, false},
    {"CP_I-Hitrate", kBlank, 0, 1, false},
    {"HIS-FREEMEM", "FREEMEM(KB)", 0, 2048, false},
    {"CUR-FREEMEM", "FREEMEM(KB)", 0, 2048, false},
    {"HIS-CUST-FREEMEM", "FREEMEM(KB)", 0, 2048, false},
    {"CUR-CUST-FREEMEM", "FREEMEM(KB)", 0, 2048, false},
    {"ApIdleTask", "IdleTask(%)", 0, 100, false},
    {"CpIdleTask", "IdleTask(%)", 0, 100, false},
    {"ulGrantNum", kBlank, 0, 10240, false},
    {"ulBler", kBlank, 0, 100, false},
    {"ulAvgPrb", kBlank, 0, 100, false},
    {"ulAvgMcs", kBlank, 0, 31, false},
    {"txTpt", kBlank, 0, 51024, false},
    {"ulPower", kBlank, -45, 26, false},
    {"ta", kBlank, -1000, 20480, false},
    {"ulAck2Dtx", kBlank, 0, 5120, false},
    {"ulNackAck", kBlank, 0, 5120, false},
    {"dlGrantNum", kBlank, 0, 10240, false},
    {"rxTptTotal", kBlank, 0, 150752, false},
    {"sinr", kBlank, -20, 40, false},
    {"dlAvgPrb", kBlank, 0, 100, false},
    {"riNum_RI1", kBlank, 0, 10240, false},
    {"riNum_RI2", kBlank, 0, 10240, false},
    {"tb0GrantNum", kBlank, 0, 10240, false},
    {"tb0Bler", kBlank, 0, 100, false},
    {"tb0WbCqi", kBlank, 0, 16, false},
    {"tb0AvgMcs", kBlank, 0, 31, false},
    {"tb0RxTpt", kBlank, 0, 75376, false},
    {"tb0Ack2Nack", kBlank, 0, 5120, false},
    {"tb1GrantNum", kBlank, 0, 10240, false},
    {"tb1Bler", kBlank, 0, 100, false},
    {"tb1WbCqi", kBlank, 0, 16, false},
    {"tb1AvgMcs", kBlank, 0, 31, false},
    {"tb1RxTpt", kBlank, 0, 75376, false},
    {"tb1Ack2Nack", kBlank, 0, 5120, false},
    {"macUlTpt", "UL(MB)", 0, 80, false},
    {"rlcUlTpt", "UL(MB)", 0, 80, false},
    {"pdcpUlTpt", "UL(MB)", 0, 80, false},
    {"drbUlTpt", "UL(MB)", 0, 80, false},
    {"macDlTpt", "DL(MB)", 0, 160, false},
    {"rlcDlTpt", "DL(MB)", 0, 160, false},
    {"pdcpDlTpt", "DL(MB)", 0, 160, false},
    {"drbDlTpt", "DL(MB)", 0, 160, false},
};

} // namespace

void AddSerie(SeriesMap& series, std::string_view name, std::string_view xTitle, std::string_view yTitle,
              double yMin, double yMax, bool throughput, SerieType type, int32_t pointShape)
{
    // The path goes before the lookup, so a\RSRP and b\RSRP are the same series and the first
    // definition stays.
    const size_t slash = name.rfind('\\');
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    if (series.contains(name))
        return;
    // An empty or reversed range becomes one unit high, so 5..5 and 5..2 both turn into 5..6.
    // Otherwise the spans would come out zero or negative.
    if (yMin >= yMax)
        yMax = yMin + 1;
    const double range = yMax - yMin;

    SerieConfig s;
    s.type = type;
    s.name = name;
    s.title = name;
    s.x = XAxis(xTitle);
    s.y = YAxis(yTitle, yMin, yMax);
    // The reference is the middle of the range, except for bars, which stand on its lower end:
    // -20..40 gives 10 for a line and -20 for a bar. Fields a type does not set keep their
    // defaults.
    switch (type) {
    case SERIE_POINTS:
        s.reference = yMin + range * 0.5;
        s.pointShape = pointShape;
        s.pointWidth = 5;
        s.pointHeight = 5;
        break;
    case SERIE_LINE:
    case SERIE_VERTICAL_LINE:
        s.reference = yMin + range * 0.5;
        s.lineWidth = 1;
        break;
    case SERIE_POINTS_LINE:
        s.reference = yMin + range * 0.5;
        s.pointShape = pointShape;
        s.pointWidth = 5;
        s.pointHeight = 5;
        s.lineWidth = 1;
        break;
    case SERIE_BAR:
        s.reference = yMin;
        s.barParam = 1;
        break;
    }
    s.throughput = throughput;
    // std::move only casts here; the map's pair copies the name into its key before the
    // configuration is moved from.
    series.emplace(s.name, std::move(s));
}

// Rows already in the map are skipped by AddSerie, so a second call with another chip leaves the
// first RSRP range in place.
void Build(SeriesMap& series, EChipType chip)
{
    for (const Row& row : kRows) {
        double yMin = row.yMin;
        double yMax = row.yMax;
        // These limits match the ones SignalAnalizer passes to ServingCell for the
        // GS_SERV_CELL_MEAS signals, while the table's -130..-60 matches GS_SCELL_RSRP_SNR. Change
        // them together, or accepted points fall outside the axis.
        if (row.name == "RSRP" && ChipHasCore(chip)) {
            yMin = -157;
            yMax = 0;
        }
        const SerieType type = row.name == "CELL_CHANGE" ? SERIE_VERTICAL_LINE : SERIE_POINTS_LINE;
        AddSerie(series, row.name, kBlank, row.yTitle, yMin, yMax, row.throughput, type, kPointShape);
    }
}

void AssignColors(PluginInstance& instance)
{
    auto colors = std::make_shared<CColorSchema>();
    // Every series is registered before the first colour is asked for, so the schema knows the
    // whole set by then.
    for (const auto& [name, serie] : instance.series)
        colors->Register(name, serie.y.title);
    for (auto& [name, serie] : instance.series) {
        const COLORREF color = colors->SeriesColor(name);
        serie.color = color;
        if (serie.type == SERIE_BAR)
            serie.color2 = color;
    }
    // Replaced only after both loops, so an exception in them leaves the earlier schema in place.
    instance.colors = std::move(colors);
}

} // namespace SeriesCatalogue
