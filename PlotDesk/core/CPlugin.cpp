/*
 * Hosts one analyser library. Load opens it, binds its exports by name, creates the instance and
 * reads the series with their definitions; Analize and Reset then forward to the bound functions.
 * A step of Load that fails ends in Fail, which clears the instance and closes the library, so a
 * null m_instance marks a plug-in that cannot be called. Load must have succeeded before Analize
 * is called, which tests nothing itself.
 */
#include "CPlugin.h"

#include "core/CLog.h"
#include "platform/CModuleLibrary.h"
#include "platform/CTextCodec.h"

#include <vector>

CPlugin::CPlugin(std::string fileName) : m_fileName(std::move(fileName)) {}

CPlugin::~CPlugin()
{
    // An exception leaving a destructor would end the program. Term runs here, in the body,
    // because m_library is a member and is still open until the body ends.
    try {
        if (m_instance && m_term)
            m_term(m_instance);
    } catch (...) {
        ZLOG_WARNING("Exception thrown from ~CPlugin");
    }
    m_instance = nullptr;
}

bool CPlugin::Fail(const std::string& reason)
{
    // Copied before the library goes, so the text stays good even if reason refers to something
    // the library object holds.
    m_error = reason;
    m_instance = nullptr;
    m_library.reset();
    return false;
}

bool CPlugin::Load(const std::string& folder)
{
    m_library = std::make_unique<CModuleLibrary>(folder + "/" + m_fileName);
    if (!m_library->IsLoaded())
        return Fail(m_library->ErrorText());
    const auto bind = [this](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(m_library->Export(name));
        return function != nullptr;
    };
    // All six are bound while this list is built, before the first is tested; with Init and Term
    // both absent the error names Init.
    for (const auto& [found, name] :
         {std::pair{bind(m_getInstance, "GetInstance"), "GetInstance"}, {bind(m_init, "Init"), "Init"},
          {bind(m_term, "Term"), "Term"}, {bind(m_getAllSerieName, "GetAllSerieName"), "GetAllSerieName"},
          {bind(m_getSerieConfig, "GetSerieConfig"), "GetSerieConfig"},
          {bind(m_analize, "AnalizeMessage"), "AnalizeMessage"}})
        if (!found)
            return Fail(std::string("no export ") + name);
    // The result is ignored because this export is optional: m_reset stays null and Reset then
    // answers 0.
    bind(m_reset, "ResetPlugin");
    m_instance = m_getInstance();
    if (!m_instance)
        return Fail("GetInstance gave no instance");
    m_init(m_instance, 0);
    if (!ReadSeries()) {
        // Term has to be called here, while the library is open: Fail clears m_instance, and the
        // destructor then skips it.
        m_term(m_instance);
        return Fail("its series names do not parse");
    }
    return true;
}

bool CPlugin::ReadSeries()
{
    std::vector<int> block(kSerieBlockSize / sizeof(int));
    m_getAllSerieName(m_instance, block.data(), kSerieBlockSize);
    CBufferReader names(block.data(), kSerieBlockSize);
    std::vector<std::string> list;
    if (!ReadSerieNames(names, list))
        return false;
    // A name given twice makes one entry, since emplace leaves an existing key alone.
    for (auto& name : list)
        m_series.emplace(std::move(name), nullptr);
    for (auto& [name, config] : m_series) {
        // The block is shared by all series, so it is zeroed to keep the previous definition from
        // showing through a shorter one.
        std::fill(block.begin(), block.end(), 0);
        m_getSerieConfig(m_instance, CTextCodec::Utf8ToUtf16(name).c_str(), block.data(), kSerieBlockSize);
        config = std::make_unique<SerieConfig>();
        // A definition that does not fit the block keeps its defaults where it stops.
        CBufferReader in(block.data(), kSerieBlockSize);
        ReadSerieConfig(in, *config);
    }
    return true;
}

int CPlugin::Analize(int kind, const AnalizeInput& input, int* pointBlock, int pointCapacity, int* cellBlock,
                     int cellCapacity)
{
    return m_analize(m_instance, kind, &input, pointBlock, pointCapacity, cellBlock, cellCapacity);
}

int CPlugin::Reset()
{
    return m_reset ? m_reset(m_instance) : 0;
}
