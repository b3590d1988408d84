/*
 * Loads the listed plug-ins, settles which one owns each series, and runs them on each message.
 * LoadComponents fills m_plugins first and derives the other tables from it; those hold plain
 * pointers to the plug-ins or their definitions, so m_plugins must outlast their use. For a
 * message, CallPlugins has each plug-in write into its blocks, and m_reader turns the blocks into
 * points and cells, asking back here for the owner and number of a series. Guarded keeps an
 * exception in one plug-in from stopping the others.
 */
#include "CPluginManager.h"

#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "core/INotifier.h"
#include "platform/CFileException.h"

#include <algorithm>
#include <new>

std::atomic<int> CPluginManager::s_nextSerie{0};

CPluginManager::CPluginManager(CXMLAdapter& config, INotifier& notifier)
    : m_config(config), m_notifier(notifier)
{
}

CPluginManager::~CPluginManager()
{
    try {
        // These three maps point into the plug-ins, so they are emptied before m_plugins destroys
        // the objects and closes their libraries.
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
        // Keyed by file name: a file listed twice leaves one entry, the later object replacing the
        // earlier.
        m_plugins[file] = std::move(plugin);
    }
    m_order.clear();
    // The position in m_order is also the plug-in index in the blocks, which is how CResultReader
    // pairs an answer with its plug-in; the order must not change between calling and reading.
    for (auto& [file, plugin] : m_plugins)
        m_order.push_back(plugin.get());
    m_blocks = std::make_unique<CAnalysisBlocks>(m_order.size(), 0);
    // Walking the map in file-name order leaves each provider list sorted. If b.dll and a.dll both
    // offer one series, the list is a, b and front() makes a.dll the owner, whatever order the
    // files were listed in.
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
        // Providers of the same name may define it differently; the owner's definition counts. The
        // pointer stays good as long as the owner does.
        const auto& series = owner->Series();
        auto it = series.find(name);
        m_definitions[name] = it != series.end() ? it->second.get() : nullptr;
    }
    for (const auto& [name, owner] : m_owners) {
        // fetch_add returns the value before the addition and is atomic, so managers loading at
        // the same time get different numbers. With the counter at 12, two series get 12 and 13,
        // and the next one numbered gets 14.
        const int number = s_nextSerie.fetch_add(1);
        m_numbers[name] = number;
        ZLOG_NOTICE("nEnum: %d -> %s", number, name.c_str());
    }
}

template <class Call>
void CPluginManager::Guarded(const char* function, const char* call, Call run)
{
    // The first matching handler wins, so bad_alloc has to stand before std::exception, its base.
    // A standard exception with an empty text is swallowed without a log line, and longer texts
    // are cut at 512 bytes.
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
    if (!m_blocks)
        return;
    // Emptied first, so the message added by CallPlugins is number 0, the one Read is told to
    // take.
    m_blocks->Clear();
    CallPlugins(kind, input, *m_blocks);
    m_reader.Read(kind, input.msgIndex, *m_blocks, 0, points, cells);
}

void CPluginManager::CallPlugins(int kind, const AnalizeInput& input, CAnalysisBlocks& blocks)
{
    blocks.AddMessage();
    for (CPlugin* plugin : m_order) {
        // Set anew for each plug-in: one that throws leaves 0, and Keep still runs for it.
        // Skipping Keep would shift the later answers to the wrong plug-in.
        int answer = 0;
        int* points = blocks.FreePoints();
        int* cells = blocks.FreeCells();
        Guarded("CPluginManager::AnalizeMessage", "AnalizeMessage", [&] {
            answer = plugin->Analize(kind, input, points, kAnalyzeBlockSize, cells, kAnalyzeBlockSize);
        });
        blocks.Keep(answer);
    }
}

void CPluginManager::ResetPlugin()
{
    for (CPlugin* plugin : m_order)
        if (plugin->HasReset())
            Guarded("CPluginManager::ResetPlugin", "ResetPlugin", [&] { plugin->Reset(); });
}

const CPlugin* CPluginManager::Owner(const std::string& name) const
{
    auto it = m_owners.find(name);
    return it == m_owners.end() ? nullptr : it->second;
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
