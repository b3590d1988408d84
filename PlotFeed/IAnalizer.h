#pragma once
#include "PlotFeedExchange.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

struct PluginInstance;

// Turns one analysed input into graph points and list values. The lists hold what the
// current input produced; the export writes them out and empties them.
class IAnalizer {
public:
    explicit IAnalizer(PluginInstance& instance) : m_instance(&instance) {}
    virtual ~IAnalizer() = default;
    IAnalizer(const IAnalizer&) = delete;
    IAnalizer& operator=(const IAnalizer&) = delete;

    virtual void SetTime(double seconds) { m_time = seconds; }
    virtual void SetTargetTs(uint32_t targetTs) { m_targetTs = targetTs; }
    virtual void SetIndex(uint64_t index) { m_index = index; }
    virtual void BuildSeries() {}
    virtual void Prepare() {}
    virtual void Finish() {}
    virtual void AnalizeSignal(uint32_t /*signalId*/, const uint8_t* /*data*/, int32_t /*length*/) {}
    virtual void AnalizeThroughput(uint32_t /*bytes*/) {}
    virtual void Reset() {}

    std::span<const GraphPoint_> Points() const { return {m_points.data(), m_pointCount}; }
    const std::vector<ListValue>& Values() const { return m_values; }
    void ClearLists();

protected:
    // A point of a catalogue series in the series' colour; nothing for an unknown series.
    void AddSeriesPoint(std::string_view series, double x, double y);
    // The same in the colour of a value key, with a label.
    void AddValuePoint(std::string_view series, int32_t key, std::string_view label, double x, double y);
    // A list value; needs no series.
    void AddListValue(std::string_view name, uint32_t signalId, uint32_t targetTs, double time,
                      std::vector<uint32_t> values);

    PluginInstance& Instance() const { return *m_instance; }

    double m_time = 0;
    uint32_t m_targetTs = 0;
    uint64_t m_index = 0;

private:
    void AddPoint(std::string_view series, COLORREF color, std::string_view label, double x, double y);

    // Points stay allocated from message to message; the first m_pointCount are this input's.
    std::vector<GraphPoint_> m_points;
    size_t m_pointCount = 0;
    std::vector<ListValue> m_values;
    PluginInstance* m_instance; // not owned: the instance owns this analyser
};
