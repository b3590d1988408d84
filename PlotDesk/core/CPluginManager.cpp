#include "CPluginManager.h"

#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "core/INotifier.h"
#include "platform/CFileException.h"
#include "platform/CTextCodec.h"

#include <algorithm>
#include <cstring>

#include <new>
#include <optional>
#include <stdexcept>

std::atomic<int> CPluginManager::s_nextSerie{0};

namespace {
constexpr size_t kMaxCellNames = 4096;

// The number after the marker's colon, as many characters as the text has beyond the marker.
uint64_t RealIndex(const std::string& tooltip)
{
    const size_t colon = tooltip.find(':');
    const std::string number = tooltip.substr(colon + 1, tooltip.size() - 11);
    return std::stoull(number, nullptr, 0);
}
} // namespace

CPluginManager::CPluginManager(CXMLAdapter& config, INotifier& notifier)
    : m_config(config), m_notifier(notifier), m_pointBlock(kAnalyzeBlockSize / sizeof(int)),
      m_cellBlock(kAnalyzeBlockSize / sizeof(int))
{
}

CPluginManager::~CPluginManager()
{
    try {
        m_owners.clear();
        m_providers.clear();
        m_definitions.clear();
        m_plugins.clear();
    } catch (...) {
        ZLOG_WARNING("Exception thrown from ~CPluginManager");
    }
}

int CPluginManager::LoadComponents(const std::string& folder, const std::vector<std::string>& fileNames)
{
    ZLOG_INFO("Load Plugin...");
    for (const std::string& file : fileNames) {
        auto plugin = std::make_unique<CPlugin>(file);
        if (!plugin->Load(folder)) {
            const std::string text = "Loading " + file + " failed";
            ZLOG_ERROR("%s: %s", text.c_str(), plugin->LastError().c_str());
            m_notifier.ShowMessage(text + ": " + plugin->LastError(), "PlotDesk", INotifier::Error);
            continue;
        }
        m_plugins[file] = std::move(plugin);
    }
    for (auto& [file, plugin] : m_plugins)
        for (const auto& [name, config] : plugin->Series())
            m_providers[name].push_back(plugin.get());
    for (const auto& [name, providers] : m_providers)
        m_owners[name] = providers.front();
    CheckNewPluginConflict();
    m_config.Flush();
    BuildSeriePropMap();
    m_loaded = true;
    ZLOG_INFO("Load Plugins Done");
    return 1;
}

void CPluginManager::CheckNewPluginConflict()
{
    for (const auto& [file, plugin] : m_plugins) {
        if (m_config.GetText("PlotDesk\\Plugin\\" + file, "Nil") != "Nil")
            continue;
        for (const auto& [name, config] : plugin->Series()) {
            auto it = m_providers.find(name);
            if (it == m_providers.end()) {
                ZLOG_WARNING("Find plugin by series name(%s) return map::end()", name.c_str());
                continue;
            }
            if (it->second.size() > 1)
                break;
        }
    }
}

void CPluginManager::BuildSeriePropMap()
{
    for (const auto& [name, owner] : m_owners) {
        const auto& series = owner->Series();
        auto it = series.find(name);
        m_definitions[name] = it != series.end() ? it->second.get() : nullptr;
    }
    for (const auto& [name, owner] : m_owners) {
        const int number = s_nextSerie.fetch_add(1);
        m_numbers[name] = number;
        ZLOG_NOTICE("nEnum: %d -> %s", number, name.c_str());
    }
}

template <class Call>
void CPluginManager::Guarded(const char* function, const char* call, Call run)
{
    try {
        run();
    } catch (const std::bad_alloc&) {
        ZLOG_AS(LL_WARNING, function, "MemException thrown from %s", call);
    } catch (const CFileException&) {
        ZLOG_AS(LL_WARNING, function, "FileException thrown from %s", call);
    } catch (const std::exception& e) {
        if (*e.what())
            ZLOG_AS(LL_WARNING, function, "Exception(ErrInf:%.512s) thrown from %s", e.what(), call);
    } catch (...) {
        ZLOG_AS(LL_WARNING, function, "Unknown Exception thrown from %s", call);
    }
}

void CPluginManager::AnalizeMessage(int kind, const AnalizeInput& input, Points& points, Cells& cells)
{
    for (auto& [file, plugin] : m_plugins) {
        int result = 0;
        Guarded("CPluginManager::AnalizeMessage", "AnalizeMessage", [&] {
            result = plugin->Analize(kind, input, m_pointBlock.data(), kAnalyzeBlockSize, m_cellBlock.data(),
                                     kAnalyzeBlockSize);
        });
        if (result == 0)
            continue;
        ReadPoints(*plugin, input, points);
        if (kind != ANALIZE_THROUGHPUT)
            ReadCells(input, cells);
    }
}

void CPluginManager::ReadPoints(const CPlugin& plugin, const AnalizeInput& input, Points& points)
{
    CBufferReader in(m_pointBlock.data(), kAnalyzeBlockSize);
    int32_t count = 0;
    bool ok = in.ReadInt32(count) && count >= 0;
    for (int32_t i = 0; ok && i < count; ++i)
        ok = ReadPoint(in, plugin, input, points);
    if (!ok)
        ZLOG_WARNING("the points of %s do not parse; those read are kept", plugin.FileName().c_str());
}

bool CPluginManager::ReadPoint(CBufferReader& in, const CPlugin& plugin, const AnalizeInput& input, Points& points)
{
    double x = 0, y = 0;
    uint32_t color = 0, color2 = 0;
    in.Field(x);
    in.Field(y);
    in.Field(color);
    in.Field(color2);
    std::string_view bytes;
    in.ReadUnitBytes(bytes);
    if (!in.Ok())
        return false;
    const Series& series = SeriesOf(bytes);
    std::string texts[3]; // label, tooltip, extra
    for (auto& text : texts)
        if (in.ReadUnitBytes(bytes) && !bytes.empty())
            text = Text(bytes);
    if (!in.Ok())
        return false;
    if (series.owner != &plugin)
        return true;
    auto point = std::allocate_shared<GxPtMessage>(ArenaAllocator<GxPtMessage>(m_arena));
    point->m_msgIndex = input.msgIndex;
    point->m_id = series.number;
    point->m_name = series.name;
    point->m_x = x;
    point->m_y = y;
    point->m_color = static_cast<int>(color);
    point->m_value2 = static_cast<int>(color2);
    if (texts[1].find(kRealIndex) != std::string::npos)
        point->m_msgIndex = RealIndex(texts[1]);
    point->SetTexts(std::move(texts[1]), std::move(texts[0]), std::move(texts[2]));
    points.push_back(std::move(point));
    return true;
}

std::string CPluginManager::Text(std::string_view bytes)
{
    m_units.resize(bytes.size() / 2);
    std::memcpy(m_units.data(), bytes.data(), bytes.size());
    return CTextCodec::Utf16ToUtf8(m_units);
}

const CPluginManager::Series& CPluginManager::SeriesOf(std::string_view bytes)
{
    if (m_lastSeries && bytes == m_lastSeriesKey)
        return *m_lastSeries;
    auto it = m_seriesByUnits.find(bytes);
    if (it != m_seriesByUnits.end()) {
        m_lastSeriesKey = it->first;
        m_lastSeries = &it->second;
        return it->second;
    }
    Series series;
    series.name = Text(bytes);
    series.number = SerieNumber(series.name);
    auto owner = m_owners.find(series.name);
    series.owner = owner == m_owners.end() ? nullptr : owner->second;
    // Names nobody owns are not kept: a plug-in could make up any number of them.
    if (!series.owner) {
        m_unknownSeries = std::move(series);
        return m_unknownSeries;
    }
    return m_seriesByUnits.emplace(std::string(bytes), std::move(series)).first->second;
}

void CPluginManager::ReadCells(const AnalizeInput& input, Cells& cells)
{
    CBufferReader in(m_cellBlock.data(), kAnalyzeBlockSize);
    int32_t count = 0;
    bool ok = in.ReadInt32(count) && count >= 0;
    for (int32_t i = 0; ok && i < count; ++i)
        ok = ReadCell(in, input, cells);
    if (!ok)
        ZLOG_WARNING("the cells do not parse; those read are kept");
}

bool CPluginManager::ReadCell(CBufferReader& in, const AnalizeInput& input, Cells& cells)
{
    auto cell = std::allocate_shared<GxCellMessage>(ArenaAllocator<GxCellMessage>(m_arena));
    uint16_t id = 0;
    in.IdPair(id);
    std::string_view bytes;
    in.ReadUnitBytes(bytes);
    if (!in.Ok())
        return false;
    cell->m_name = CellName(bytes);
    in.Field(cell->m_targetTs);
    in.Field(cell->m_time);
    int32_t count = 0;
    // More values than the block holds cannot be read.
    if (!in.ReadInt32(count) || count < 0 || count > kAnalyzeBlockSize / 4)
        return false;
    cell->m_values.resize(static_cast<size_t>(count));
    if (!in.ReadUInt32s(cell->m_values.data(), cell->m_values.size()))
        return false;
    cell->m_msgIndex = input.msgIndex;
    cell->m_id = id;
    cells.push_back(std::move(cell));
    return true;
}

const std::string& CPluginManager::CellName(std::string_view bytes)
{
    auto it = m_cellNames.find(bytes);
    if (it != m_cellNames.end())
        return it->second;
    // A bounded cache: the names of the statistics cells are few.
    if (m_cellNames.size() >= kMaxCellNames)
        m_cellNames.clear();
    return m_cellNames.emplace(std::string(bytes), Text(bytes)).first->second;
}

void CPluginManager::ResetPlugin()
{
    for (auto& [file, plugin] : m_plugins)
        if (plugin->HasReset())
            Guarded("CPluginManager::ResetPlugin", "ResetPlugin", [&] { plugin->Reset(); });
}

const SerieConfig* CPluginManager::Definition(const std::string& name) const
{
    auto it = m_definitions.find(name);
    return it == m_definitions.end() ? nullptr : it->second;
}

int CPluginManager::SerieNumber(const std::string& name) const
{
    auto it = m_numbers.find(name);
    return it == m_numbers.end() ? -1 : it->second;
}

std::string CPluginManager::XAxisTitle(const std::string& name) const
{
    const SerieConfig* config = Definition(name);
    return config ? config->x.title : std::string();
}

std::vector<std::string> CPluginManager::SerieNames() const
{
    std::vector<std::string> names;
    for (const auto& [name, owner] : m_owners)
        names.push_back(name);
    return names;
}
