// The seven functions the graph viewer binds by name. Calls on one handle must not
// overlap; the viewer makes them under its own lock.
#include "PlotFeedExchange.h"
#include "PluginInstance.h"
#include "SeriesCatalogue.h"
#include "SignalAnalizer.h"

#include "platform/CTextCodec.h"

#include <new>
#include <type_traits>

#define PLOTFEED_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

PluginInstance* FromHandle(PlotFeedHandle handle)
{
    return static_cast<PluginInstance*>(handle);
}

} // namespace

// Out of memory gives 0; every later export lets it pass to the viewer, which catches it.
PLOTFEED_EXPORT PlotFeedHandle GetInstance()
{
    try {
        auto instance = std::make_unique<PluginInstance>();
        instance->analyser = std::make_unique<SignalAnalizer>(*instance);
        return instance.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

PLOTFEED_EXPORT int Init(PlotFeedHandle handle, int /*reserved*/)
{
    PluginInstance* instance = FromHandle(handle);
    if (!instance)
        return 0;
    instance->analyser->BuildSeries();
    SeriesCatalogue::AssignColors(*instance);
    return 1;
}

PLOTFEED_EXPORT int Term(PlotFeedHandle handle)
{
    delete FromHandle(handle);
    return 1;
}

PLOTFEED_EXPORT int GetAllSerieName(PlotFeedHandle handle, int* block, int capacity)
{
    const PluginInstance* instance = FromHandle(handle);
    if (!instance)
        return 0;
    std::vector<std::string> names;
    names.reserve(instance->series.size());
    for (const auto& entry : instance->series)
        names.push_back(entry.first);
    CBufferWriter out(block, capacity);
    return WriteSerieNames(out, names) ? 1 : 0;
}

PLOTFEED_EXPORT int GetSerieConfig(PlotFeedHandle handle, const char16_t* name, int* block, int capacity)
{
    const PluginInstance* instance = FromHandle(handle);
    if (!instance || !name)
        return 0;
    // Looked up before the block is touched: an unknown name leaves it as it was.
    const auto it = instance->series.find(CTextCodec::Utf16ToUtf8(name));
    if (it == instance->series.end())
        return 0;
    CBufferWriter out(block, capacity);
    return WriteSerieConfig(out, it->second) ? 1 : 0;
}

PLOTFEED_EXPORT int AnalizeMessage(PlotFeedHandle handle, int kind, const AnalizeInput* input, int* pointBlock,
                                   int pointCapacity, int* cellBlock, int cellCapacity)
{
    PluginInstance* instance = FromHandle(handle);
    if (kind != ANALIZE_TRACE_MESSAGE && kind != ANALIZE_THROUGHPUT)
        return 1; // not ours: both blocks stay as they were
    if (!instance || !input)
        return 0;
    IAnalizer& analyser = *instance->analyser;
    analyser.ClearLists(); // nothing left from a call that ended in an exception
    analyser.SetTargetTs(input->targetTs);
    analyser.SetTime(input->time);
    analyser.SetIndex(input->msgIndex);
    if (kind == ANALIZE_TRACE_MESSAGE)
        analyser.AnalizeSignal(input->signalId, input->data, input->dataLen);
    else
        analyser.AnalizeThroughput(input->throughput);

    CBufferWriter points(pointBlock, pointCapacity);
    const bool pointsFit = WritePoints(points, analyser.Points());
    CBufferWriter cells(cellBlock, cellCapacity);
    const bool cellsFit = WriteCells(cells, analyser.Values());
    analyser.ClearLists(); // every call reports only what its own input produced
    analyser.Finish();
    return pointsFit && cellsFit ? 1 : 0;
}

PLOTFEED_EXPORT int ResetPlugin(PlotFeedHandle handle)
{
    PluginInstance* instance = FromHandle(handle);
    if (!instance)
        return 0;
    instance->analyser->Reset();
    return 1;
}

// The exports keep the signatures the viewer binds them with.
static_assert(std::is_same_v<decltype(&GetInstance), PfnGetInstance>);
static_assert(std::is_same_v<decltype(&Init), PfnInit>);
static_assert(std::is_same_v<decltype(&Term), PfnTerm>);
static_assert(std::is_same_v<decltype(&GetAllSerieName), PfnGetAllSerieName>);
static_assert(std::is_same_v<decltype(&GetSerieConfig), PfnGetSerieConfig>);
static_assert(std::is_same_v<decltype(&AnalizeMessage), PfnAnalizeMessage>);
static_assert(std::is_same_v<decltype(&ResetPlugin), PfnResetPlugin>);
