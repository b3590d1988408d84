#pragma once
#include "PluginInstance.h"

#include "database/EChipType.h"

#include <string_view>

// The series the analyser can draw, with their axes and styles.
namespace SeriesCatalogue {

// The x axis on which the UE's own time stamps are drawn; any other title draws PC time.
constexpr std::string_view kUeTimeAxis = "UE Time Stamp";
// Where PC time axes start (2019-09-01 00:00:00), and where every time group starts.
constexpr double kTimeOrigin = 1567296000.0;

// Defines a series unless one of that name exists. The name is the part behind the last
// backslash. Colours stay 0 until AssignColors.
void AddSerie(SeriesMap& series, std::string_view name, std::string_view xTitle, std::string_view yTitle,
              double yMin, double yMax, bool throughput, SerieType type, int32_t pointShape);

// Every series of the analyser; the RSRP range follows the chip family.
void Build(SeriesMap& series, EChipType chip);

// A fresh colour schema for the instance, and every series' colour from it (kept in the
// colour field of every type, so the analysis finds it with the series).
void AssignColors(PluginInstance& instance);

} // namespace SeriesCatalogue
