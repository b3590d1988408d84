/*
 * Lets tests call the plug-in through its exported functions alone. Library loads the shared
 * object once and resolves the functions; Instance owns one handle from GetInstance to Term, hands
 * fresh blocks to each call and decodes them into vectors. A test that depends on the chip type
 * calls LoadChipType before it creates an Instance, because Init builds the series from the type
 * found at that moment.
 */
#pragma once
// The plug-in as the graph viewer sees it: loaded from the program folder with dlopen,
// its exports bound by name, its blocks read back with the shared reader.
#include "PlotFeedExchange.h"

#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace plotfeedtest {

// A time later than where every time group starts.
constexpr double T0 = 1600000000.0;

class Library {
public:
    Library()
    {
        const std::string path = std::string(ZIRK_PROGRAM_DIR "/libPlotFeed.so");
        // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a test.
        // RTLD_LOCAL keeps the library's symbols out of the global scope, so tests reach them
        // through dlsym only.
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            throw std::runtime_error(dlerror());
        Bind(getInstance, "GetInstance");
        Bind(init, "Init");
        Bind(term, "Term");
        Bind(getAllSerieName, "GetAllSerieName");
        Bind(getSerieConfig, "GetSerieConfig");
        Bind(analizeMessage, "AnalizeMessage");
        Bind(resetPlugin, "ResetPlugin");
    }
    // A constructor that throws never leads here, so the handle is not null.
    ~Library() { dlclose(m_handle); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // One loaded library for the whole test program, as the viewer keeps it.
    static Library& Get()
    {
        // Loaded on first use. If the constructor throws, the next call tries again.
        static Library library;
        return library;
    }

    PfnGetInstance getInstance = nullptr;
    PfnInit init = nullptr;
    PfnTerm term = nullptr;
    PfnGetAllSerieName getAllSerieName = nullptr;
    PfnGetSerieConfig getSerieConfig = nullptr;
    PfnAnalizeMessage analizeMessage = nullptr;
    PfnResetPlugin resetPlugin = nullptr;

private:
    // F is deduced from the member, so the pointer gets the type declared for that export. dlsym
    // matches the name only; the static_asserts beside the exports are what hold the signatures to
    // these types.
    template <class F> void Bind(F& f, const char* name)
    {
        f = reinterpret_cast<F>(dlsym(m_handle, name));
        if (!f)
            throw std::runtime_error(std::string("missing export ") + name);
    }

    void* m_handle = nullptr;
};

// Little-endian bytes of 32-bit words.
inline std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    // An empty list may have null data, which memcpy must not be given even for zero bytes.
    if (!bytes.empty())
        std::memcpy(bytes.data(), std::data(words), bytes.size());
    return bytes;
}

// Works on a copy: cutting drops bytes from the end and growing appends zeros, which gives
// payloads of lengths that are not whole words.
inline std::vector<uint8_t> Resized(std::vector<uint8_t> bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

struct Output {
    // AnalizeMessage returns 0 or 1, so -1 means that no call was made.
    int result = -1;
    std::vector<GraphPoint_> points;
    std::vector<ListValue> cells;
};

// One plug-in instance, initialised unless asked not to, terminated at the end.
class Instance {
public:
    explicit Instance(bool init = true) : m_lib(Library::Get())
    {
        m_handle = m_lib.getInstance();
        if (!m_handle)
            throw std::runtime_error("GetInstance gave 0");
        // Without Init the series map stays empty, which lets a test see the exports in that
        // state.
        if (init)
            m_lib.init(m_handle, 0);
    }
    // Runs only if the constructor finished, so the handle is valid and is given back exactly
    // once.
    ~Instance() { m_lib.term(m_handle); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    PlotFeedHandle Handle() const { return m_handle; }
    const Library& Lib() const { return m_lib; }

    Output Signal(uint32_t id, const std::vector<uint8_t>& payload, double time = T0, uint32_t targetTs = 0,
                  uint64_t index = 1)
    {
        // Zeroed first, so the throughput field, which a signal does not use, is not left
        // undefined.
        AnalizeInput in{};
        in.msgIndex = index;
        in.time = time;
        in.targetTs = targetTs;
        in.signalId = id;
        in.dataLen = static_cast<int32_t>(payload.size());
        // An empty vector's data() may or may not be null; passing null outright makes the case
        // the same on every run.
        in.data = payload.empty() ? nullptr : payload.data();
        return Analize(ANALIZE_TRACE_MESSAGE, in);
    }
    Output Throughput(uint32_t bytes, double time = T0)
    {
        AnalizeInput in{};
        in.time = time;
        in.throughput = bytes;
        return Analize(ANALIZE_THROUGHPUT, in);
    }
    Output Analize(int kind, const AnalizeInput& in)
    {
        // New zero-filled blocks for each call, so nothing from an earlier one can be read back.
        // For a kind AnalizeMessage does not handle they stay all zero.
        std::vector<uint8_t> pointBlock(kAnalyzeBlockSize), cellBlock(kAnalyzeBlockSize);
        Output out;
        out.result = m_lib.analizeMessage(m_handle, kind, &in, reinterpret_cast<int*>(pointBlock.data()),
                                          kAnalyzeBlockSize, reinterpret_cast<int*>(cellBlock.data()),
                                          kAnalyzeBlockSize);
        // The blocks are decoded whatever the result was, so a test can check what a refused call
        // left behind.
        CBufferReader points(pointBlock.data(), kAnalyzeBlockSize);
        EXPECT_TRUE(ReadPoints(points, out.points));
        CBufferReader cells(cellBlock.data(), kAnalyzeBlockSize);
        EXPECT_TRUE(ReadCells(cells, out.cells));
        return out;
    }

    std::vector<std::string> Names()
    {
        std::vector<uint8_t> block(kSerieBlockSize);
        EXPECT_EQ(m_lib.getAllSerieName(m_handle, reinterpret_cast<int*>(block.data()), kSerieBlockSize), 1);
        CBufferReader in(block.data(), kSerieBlockSize);
        std::vector<std::string> names;
        EXPECT_TRUE(ReadSerieNames(in, names));
        return names;
    }
    SerieConfig Config(const std::u16string& name)
    {
        std::vector<uint8_t> block(kSerieBlockSize);
        // The name must exist: for an unknown one GetSerieConfig returns 0, and this records a
        // failure.
        EXPECT_EQ(m_lib.getSerieConfig(m_handle, name.c_str(), reinterpret_cast<int*>(block.data()), kSerieBlockSize),
                  1);
        CBufferReader in(block.data(), kSerieBlockSize);
        SerieConfig config;
        EXPECT_TRUE(ReadSerieConfig(in, config));
        return config;
    }
    void Reset() { EXPECT_EQ(m_lib.resetPlugin(m_handle), 1); }

private:
    const Library& m_lib;
    PlotFeedHandle m_handle = nullptr;
};

// Widens each char by itself, which is right for ASCII only; the series names are ASCII.
inline std::u16string U16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// Loads a database of the given chip type (with no messages) as the database of device 0.
inline void LoadChipType(int chip)
{
    zirktest::TempDir dir;
    const std::string path = dir / "reports.txt";
    // Chip 3 writes the row 1003,3, so each type also has its own version number.
    zirktest::WriteFile(path, "DbVersion\n" + std::to_string(1000 + chip) + "," + std::to_string(chip) + "\n<end>\n");
    CDataReader* reader = CDataReader::Instance(0);
    CDatabaseKey key;
    // A failed ASSERT_TRUE leaves only this function; the calling test runs on unless it checks
    // for the failure itself.
    ASSERT_TRUE(CDatabaseKey::FromHex("2b7e151628aed2a6abf7158809cf4f3c", key));
    reader->SetKey(key);
    ASSERT_TRUE(reader->LoadDataBase(path));
}

} // namespace plotfeedtest
