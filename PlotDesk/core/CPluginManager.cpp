#include "CPluginManager.h"

#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "core/INotifier.h"
#include "platform/CFileException.h"

#include <new>
#include <optional>
#include <stdexcept>

std::atomic<int> CPluginManager::s_nextSerie{0};

namespace {
std::optional<std::string> TextOrNone(std::string text)
{
    if (text.empty())
        return std::nullopt;
    return std::optional<std::string>(std::move(text));
}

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
    std::vector<GraphPoint_> records;
    if (!::ReadPoints(in, records))
        ZLOG_WARNING("the points of %s do not parse; those read are kept", plugin.FileName().c_str());
    for (GraphPoint_& record : records) {
        auto owner = m_owners.find(record.series);
        if (owner == m_owners.end() || owner->second != &plugin)
            continue;
        auto point = std::make_shared<GxPtMessage>();
        point->m_msgIndex = input.msgIndex;
        point->m_id = SerieNumber(record.series);
        point->m_name = std::move(record.series);
        point->m_x = record.x;
        point->m_y = record.y;
        point->m_color = static_cast<int>(record.color);
        point->m_value2 = static_cast<int>(record.color2);
        if (record.tooltip.find(kRealIndex) != std::string::npos)
            point->m_msgIndex = RealIndex(record.tooltip);
        point->m_tooltip = TextOrNone(std::move(record.tooltip));
        point->m_label = TextOrNone(std::move(record.label));
        point->m_extra = TextOrNone(std::move(record.extra));
        points.push_back(std::move(point));
    }
}

void CPluginManager::ReadCells(const AnalizeInput& input, Cells& cells)
{
    CBufferReader in(m_cellBlock.data(), kAnalyzeBlockSize);
    std::vector<ListValue> records;
    if (!::ReadCells(in, records))
        ZLOG_WARNING("the cells do not parse; those read are kept");
    for (ListValue& record : records) {
        auto cell = std::make_shared<GxCellMessage>();
        cell->m_msgIndex = input.msgIndex;
        cell->m_id = record.id;
        cell->m_name = std::move(record.name);
        cell->m_targetTs = record.targetTs;
        cell->m_time = record.time;
        cell->m_values = std::move(record.values);
        cells.push_back(std::move(cell));
    }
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
