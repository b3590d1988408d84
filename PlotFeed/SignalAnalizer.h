#pragma once
#include "IAnalizer.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>

// The analyser of the graph signals: radio measurements, power states, hardware tasks,
// cell changes and throughput, and the statistics the families with cores report.
class SignalAnalizer : public IAnalizer {
public:
    // Inputs whose points must not share a time: each group keeps the last time it used.
    enum TimeGroup { kRadio, kPowerState, kHwTask, kCellChange, kThroughput, kCacheHitRate, kTimeGroups };

    explicit SignalAnalizer(PluginInstance& instance);

    void BuildSeries() override;
    void AnalizeSignal(uint32_t signalId, const uint8_t* data, int32_t length) override;
    void AnalizeThroughput(uint32_t bytes) override;
    void Reset() override;

    static const char* PsmStateName(int32_t state);
    static const char* HwTaskName(int32_t task);
    // The idle share as the device prints it: "<a>.<b>" read back as a number.
    static double IdleValue(int32_t a, int32_t b);
    // hits / (hits + misses); 0 without hits.
    static double HitRate(int32_t hits, int32_t misses);
    // The transmit power of a raw quarter-dB value, to 0.1 dB in single precision; none
    // outside -50..30 dBm.
    static std::optional<float> TxPower(int32_t raw);

private:
    // The time for the next points of a group: the input's time, or 2 ms after the group's
    // last time when the input is not later than that by more than a microsecond.
    double NextTime(TimeGroup group);

    void ServingCell(const uint8_t* data, int32_t length, size_t rsrpAt, size_t snrAt, int32_t rsrpMin,
                     int32_t rsrpMax, size_t minLength);
    void PowerStateChange(int32_t state);
    void HwTaskChange(int32_t task);
    void CellChange(int32_t key);
    // The statistics signals (nothing for other ids).
    void AnalizeStatistics(uint32_t signalId, const uint8_t* data, int32_t length);
    void CacheHitRates(const uint8_t* data, int32_t length, std::initializer_list<const char*> series);
    void FreeMemory(const uint8_t* data, int32_t length, const char* history, const char* current);
    void IdleTask(const uint8_t* data, int32_t length, const char* series);
    void PowerCounters(uint32_t signalId, const uint8_t* data, int32_t length);
    void LayerStatistics(uint32_t signalId, const uint8_t* data, int32_t length);

    std::array<double, kTimeGroups> m_last{};
    int32_t m_prevHwTask = -1;
    int32_t m_prevPowerState = 255; // 255: none yet
};
