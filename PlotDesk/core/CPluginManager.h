#pragma once
#include "CAnalysisBlocks.h"
#include "CPlugin.h"
#include "CResultReader.h"

#include <atomic>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CXMLAdapter;
class INotifier;

// The analyser plug-in host. Loads the listed plug-ins from one folder (the program folder,
// by absolute path, never a search), gives each series name to the provider whose file name
// sorts first, numbers the owned series across every manager of the process, and calls the
// plug-ins; a CResultReader turns what they write into their blocks into graph points and cells
// ("Real Index:" included).
//
// AnalizeMessage does both for one message. The offline loading calls the plug-ins of many
// messages into blocks of its own (CallPlugins) and reads them on another thread.
//
// Threading: loaded on the thread that calls LoadComponents; AnalizeMessage, CallPlugins and
// ResetPlugin on one thread at a time (the container's analysis lock): the plug-ins, and
// AnalizeMessage's blocks and reader, are shared. The lookups read what does not change after
// loading, from any thread.
class CPluginManager {
public:
    // Appended to: the caller empties them between messages.
    using Points = CResultReader::Points;
    using Cells = CResultReader::Cells;
    static constexpr const char* kRealIndex = CResultReader::kRealIndex;

    CPluginManager(CXMLAdapter& config, INotifier& notifier);
    ~CPluginManager();
    CPluginManager(const CPluginManager&) = delete;
    CPluginManager& operator=(const CPluginManager&) = delete;

    // Loads every file of the list that loads; the others are skipped with "Loading <file>
    // failed" through the notifier. 1.
    int LoadComponents(const std::string& folder, const std::vector<std::string>& fileNames);
    void AnalizeMessage(int kind, const AnalizeInput& input, Points& points, Cells& cells);
    // Every plug-in on the input, into the next message's blocks (made for PluginCount()
    // plug-ins), with their answers; a plug-in that throws answers 0.
    void CallPlugins(int kind, const AnalizeInput& input, CAnalysisBlocks& blocks);
    void ResetPlugin();

    bool IsLoaded() const { return m_loaded; }
    size_t PluginCount() const { return m_plugins.size(); }
    // The loaded plug-ins in file-name order.
    std::span<const CPlugin* const> Plugins() const { return m_order; }
    // The owner of a series, or null.
    const CPlugin* Owner(const std::string& name) const;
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
    template <class Call> static void Guarded(const char* function, const char* call, Call run);

    // Numbers go on across managers: a rebuilt manager never reuses one.
    static std::atomic<int> s_nextSerie;

    CXMLAdapter& m_config;
    INotifier& m_notifier;
    std::map<std::string, std::unique_ptr<CPlugin>> m_plugins; // by file name
    std::vector<CPlugin*> m_order; // m_plugins in order, walked for every message
    std::map<std::string, std::vector<CPlugin*>> m_providers;
    std::map<std::string, CPlugin*> m_owners;
    std::map<std::string, const SerieConfig*> m_definitions;
    std::map<std::string, int> m_numbers;
    // AnalizeMessage's: one message's blocks, and the points and cells made (they may outlive
    // the manager).
    std::unique_ptr<CAnalysisBlocks> m_blocks;
    CResultReader m_reader{*this};
    bool m_loaded = false;
};
