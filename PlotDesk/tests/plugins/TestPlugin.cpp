// A small analyser plug-in for the host's tests. Which one it is comes from its definition:
// alpha offers "Shared" and "Alpha" and can be reset; beta offers "Shared" and "Beta" and has
// no ResetPlugin; zero gives no instance; noexport lacks AnalizeMessage; badnames writes a
// names block that does not parse.
//
// Every analysed message gives one point per series it offers, at x = the input's time and
// y = the input's signal id (kind 0) or throughput (kind 2) plus the resets so far; signal id
// 123 tags the points "Real Index:123", 124 "Real Index:abc"; alpha throws for 125. Kind 0 also gives
// one cell echoing the input: the device time stamp, the time, and the values signal id, data
// length and message number.
#include "PlotFeedExchange.h"

#include <stdexcept>
#include <string>
#include <vector>

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Instance {
    int resets = 0;
};

#if defined(PLUGIN_ALPHA)
const std::vector<std::string> kNames = {"Shared", "Alpha"};
const char* const kAxis = "alpha time";
#else
const std::vector<std::string> kNames = {"Shared", "Beta"};
const char* const kAxis = "beta time";
#endif

[[maybe_unused]] std::string Tooltip(uint32_t signal)
{
    if (signal == 123)
        return "Real Index:123";
    if (signal == 124)
        return "Real Index:abc";
    return {};
}

} // namespace

PLUGIN_EXPORT PlotFeedHandle GetInstance()
{
#if defined(PLUGIN_ZERO)
    return nullptr;
#else
    return new Instance;
#endif
}

PLUGIN_EXPORT int Init(PlotFeedHandle, int)
{
    return 1;
}

PLUGIN_EXPORT int Term(PlotFeedHandle handle)
{
    delete static_cast<Instance*>(handle);
    return 1;
}

PLUGIN_EXPORT int GetAllSerieName(PlotFeedHandle, int* block, int capacity)
{
    CBufferWriter out(block, capacity);
#if defined(PLUGIN_BAD_NAMES)
    out.WriteInt32(-3);
    return 0;
#else
    return WriteSerieNames(out, kNames) ? 1 : 0;
#endif
}

PLUGIN_EXPORT int GetSerieConfig(PlotFeedHandle, const char16_t* name, int* block, int capacity)
{
    SerieConfig config;
    for (const char16_t* c = name; *c; ++c)
        config.name.push_back(static_cast<char>(*c));
    config.x.title = kAxis;
    CBufferWriter out(block, capacity);
    return WriteSerieConfig(out, config) ? 1 : 0;
}

#if !defined(PLUGIN_NO_ANALIZE)
PLUGIN_EXPORT int AnalizeMessage(PlotFeedHandle handle, int kind, const AnalizeInput* input, int* pointBlock,
                                 int pointCapacity, int* cellBlock, int cellCapacity)
{
    const auto* self = static_cast<Instance*>(handle);
    const uint32_t value = kind == ANALIZE_THROUGHPUT ? input->throughput : input->signalId;
#if defined(PLUGIN_ALPHA)
    if (kind == ANALIZE_TRACE_MESSAGE && value == 125)
        throw std::runtime_error("test plug-in failure");
#endif
    std::vector<GraphPoint_> points;
    for (const std::string& name : kNames) {
        GraphPoint_ point;
        point.x = input->time;
        point.y = value + self->resets;
        point.color = 0x102030;
        point.color2 = 7;
        point.series = name;
        point.label = "label";
        point.tooltip = Tooltip(value);
        points.push_back(point);
    }
    CBufferWriter pointsOut(pointBlock, pointCapacity);
    WritePoints(pointsOut, points);
    std::vector<ListValue> cells;
    if (kind == ANALIZE_TRACE_MESSAGE)
        cells.push_back({static_cast<uint16_t>(value), kNames.back(), static_cast<double>(input->targetTs), input->time,
                         {value, static_cast<uint32_t>(input->dataLen), static_cast<uint32_t>(input->msgIndex)}});
    CBufferWriter cellsOut(cellBlock, cellCapacity);
    WriteCells(cellsOut, cells);
    return 1;
}
#endif

#if defined(PLUGIN_ALPHA)
PLUGIN_EXPORT int ResetPlugin(PlotFeedHandle handle)
{
    ++static_cast<Instance*>(handle)->resets;
    return 1;
}
#endif
