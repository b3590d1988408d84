#pragma once
#include "CBlockArena.h"
#include "CPlugin.h"
#include "CCellFIFO.h"
#include "CGraphFIFO.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CXMLAdapter;
class INotifier;

// The analyser plug-in host. Loads the listed plug-ins from one folder (the program folder,
// by absolute path, never a search), gives each series name to the provider whose file name
// sorts first, numbers the owned series across every manager of the process, and turns what
// a plug-in writes into its exchange blocks into graph points and cells.
//
// A point's tooltip "Real Index:<n>" names the trace message it belongs to (any base prefix);
// one that is no number throws std::invalid_argument or std::out_of_range out of
// AnalizeMessage, ending that message's analysis.
//
// The blocks are read in place: a series name is turned into its text, number and owner once,
// the first time its UTF-16 units are met, and looked up by those units afterwards. Points and
// cells come out of an arena of blocks (CBlockArena).
//
// Threading: loaded on the thread that calls LoadComponents; AnalizeMessage and ResetPlugin
// on one thread at a time (the container's analysis lock): the blocks and the name caches are
// shared. The lookups read what does not change after loading, from any thread.
class CPluginManager {
public:
    // Appended to: the caller empties them between messages.
    using Points = std::vector<CGraphFIFO::Message>;
    using Cells = std::vector<CCellFIFO::Message>;
    static constexpr const char* kRealIndex = "Real Index:";

    CPluginManager(CXMLAdapter& config, INotifier& notifier);
    ~CPluginManager();
    CPluginManager(const CPluginManager&) = delete;
    CPluginManager& operator=(const CPluginManager&) = delete;

    // Loads every file of the list that loads; the others are skipped with "Loading <file>
    // failed" through the notifier. 1.
    int LoadComponents(const std::string& folder, const std::vector<std::string>& fileNames);
    void AnalizeMessage(int kind, const AnalizeInput& input, Points& points, Cells& cells);
    void ResetPlugin();

    bool IsLoaded() const { return m_loaded; }
    size_t PluginCount() const { return m_plugins.size(); }
    // The owner's definition of a series, or null.
    const SerieConfig* Definition(const std::string& name) const;
    // The series number, or -1.
    int SerieNumber(const std::string& name) const;
    // The x-axis title of the series' definition, or empty.
    std::string XAxisTitle(const std::string& name) const;
    // Owned series names in name order.
    std::vector<std::string> SerieNames() const;

private:
    void CheckNewPluginConflict();
    void BuildSeriePropMap();
    struct Series {
        std::string name;
        int number = -1;
        const CPlugin* owner = nullptr;
    };
    // Keyed by the bytes of a name's UTF-16 units, looked up where they lie in the block.
    struct BytesHash {
        using is_transparent = void;
        size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
    };
    template <class Value> using ByUnits = std::unordered_map<std::string, Value, BytesHash, std::equal_to<>>;

    void ReadPoints(const CPlugin& plugin, const AnalizeInput& input, Points& points);
    // One point of the block; false when it does not parse.
    bool ReadPoint(CBufferReader& in, const CPlugin& plugin, const AnalizeInput& input, Points& points);
    void ReadCells(const AnalizeInput& input, Cells& cells);
    bool ReadCell(CBufferReader& in, const AnalizeInput& input, Cells& cells);
    const Series& SeriesOf(std::string_view bytes);
    const std::string& CellName(std::string_view bytes);
    // The text of units' bytes, through m_units.
    std::string Text(std::string_view bytes);
    template <class Call> static void Guarded(const char* function, const char* call, Call run);

    // Numbers go on across managers: a rebuilt manager never reuses one.
    static std::atomic<int> s_nextSerie;

    CXMLAdapter& m_config;
    INotifier& m_notifier;
    std::map<std::string, std::unique_ptr<CPlugin>> m_plugins; // by file name
    std::map<std::string, std::vector<CPlugin*>> m_providers;
    std::map<std::string, CPlugin*> m_owners;
    std::map<std::string, const SerieConfig*> m_definitions;
    std::map<std::string, int> m_numbers;
    std::vector<int> m_pointBlock;
    std::vector<int> m_cellBlock;
    ByUnits<Series> m_seriesByUnits;
    Series m_unknownSeries;
    // The series found last: the points of one message mostly share it.
    std::string_view m_lastSeriesKey;
    const Series* m_lastSeries = nullptr;
    ByUnits<std::string> m_cellNames;
    std::u16string m_units; // the string being read
    CBlockArena m_arena;    // the points and cells made; they may outlive the manager
    bool m_loaded = false;
};
