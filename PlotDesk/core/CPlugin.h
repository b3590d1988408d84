#pragma once
#include "PlotFeedExchange.h"

#include <map>
#include <memory>
#include <string>

class CModuleLibrary;

// One analyser plug-in: its library, loaded by absolute path, its seven exports bound by name
// (ResetPlugin may be missing), its instance and the series it offers with their definitions.
// Term is called and the library closed when the object goes.
//
// Threading: loaded on the thread of the module's Init; the calls come from one analysing
// thread at a time (the container's analysis lock).
class CPlugin {
public:
    explicit CPlugin(std::string fileName);
    ~CPlugin();
    CPlugin(const CPlugin&) = delete;
    CPlugin& operator=(const CPlugin&) = delete;

    // Loads folder/fileName and reads its series; false with LastError() when the library,
    // an export, the instance or the series names are missing.
    bool Load(const std::string& folder);

    const std::string& FileName() const { return m_fileName; }
    const std::string& LastError() const { return m_error; }
    bool IsLoaded() const { return m_instance != nullptr; }
    bool HasReset() const { return m_reset != nullptr; }
    // Series names in name order, each with the definition the plug-in gave.
    const std::map<std::string, std::unique_ptr<SerieConfig>>& Series() const { return m_series; }

    int Analize(int kind, const AnalizeInput& input, int* pointBlock, int pointCapacity, int* cellBlock,
                int cellCapacity);
    int Reset();

private:
    bool Fail(const std::string& reason);
    bool ReadSeries();

    std::string m_fileName;
    std::string m_error;
    std::unique_ptr<CModuleLibrary> m_library;
    PfnGetInstance m_getInstance = nullptr;
    PfnInit m_init = nullptr;
    PfnTerm m_term = nullptr;
    PfnGetAllSerieName m_getAllSerieName = nullptr;
    PfnGetSerieConfig m_getSerieConfig = nullptr;
    PfnAnalizeMessage m_analize = nullptr;
    PfnResetPlugin m_reset = nullptr;
    PlotFeedHandle m_instance = nullptr;
    std::map<std::string, std::unique_ptr<SerieConfig>> m_series;
};
