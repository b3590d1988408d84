#pragma once
// Databases written in the test with chosen message definitions, loaded through the
// database facade, and omnitrace messages built for them.
#include "TraceTestSupport.h"

#include "database/CBankWrapper.h"
#include "database/EChipType.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace rendertest {

// One message definition: its id as a trace message carries it.
struct Def {
    Def(uint32_t id_, std::string module_, std::string name_, std::string format_, std::string level_ = "P_INFO",
        std::string core_ = {})
        : id(id_), module(std::move(module_)), name(std::move(name_)), format(std::move(format_)),
          level(std::move(level_)), core(std::move(core_))
    {
    }
    uint32_t id;
    std::string module;
    std::string name;
    std::string format;
    std::string level;
    std::string core;
};

// The signal-id name file every render test writes into its data folder. The file is read
// once per process, so every test writes the same one.
inline const char* kSignalNameFile = "SIG_FROM_FILE,0x2001\nSIG_ALSO_IN_FILE,0x1201\n";

// Writes a plain-text database of the definitions (with the sample enumerations; extra is
// appended as it is) into dir and loads it for devices 0 to 2; version also names the file.
inline void LoadDatabase(const zirktest::TempDir& dir, int version, int chip, const std::vector<Def>& defs,
                         const std::string& extra = {})
{
    std::string text = "DbVersion\n" + std::to_string(version) + "," + std::to_string(chip) + "\n<end>\n";
    text += "EnumVals\n";
    int report = 1;
    for (const Def& d : defs) {
        // Flag and attribute 0 keep the line plain text.
        const uint32_t fileId = chip == CHIP_MV210 ? d.id : d.id << 11;
        text += std::to_string(report++) + "," + std::to_string(fileId) + ",0,0,";
        if (ChipHasCore(static_cast<EChipType>(chip)))
            text += d.core + ",";
        text += d.module + "," + d.name + "," + d.level + "," + d.format + "\n";
    }
    text += "<end>\n";
    text += "Enums\nRrcState_e,RRC_IDLE,0\nRrcState_e,RRC_CONNECTED,2\nRrcState_e,RRC_INACTIVE,3\n"
            "EstCause_e,MT_ACCESS,2\nEstCause_e,MO_SIGNALLING,3\n<end>\n";
    text += "SigEnums\nSignalId_e,SIG_PHY_MEAS_IND,4609\n<end>\n";
    text += "SigStructs\nSIG_PHY_MEAS_IND,PhyMeasInd_t\n<end>\n";
    text += extra;
    const std::string path = dir / ("db" + std::to_string(version) + ".txt");
    zirktest::WriteFile(path, text);
    ASSERT_EQ(CBankWrapper::Instance(0)->LoadDataBase(path), 1);
    ASSERT_EQ(CBankWrapper::Instance(0)->CheckDataFormat(), static_cast<EChipType>(chip));
}

// A data folder of the test's own (key file, signal-id names, default filter) and a
// database of a chosen chip type loaded for devices 0 to 2.
class TestDb {
public:
    TestDb()
    {
        setenv("ZIRK_DATA_DIR", m_dir.Path().c_str(), 1);
        dbtest::WriteKeyFile(m_dir);
        zirktest::WriteFile(m_dir / "settings/psSignalIdEx.csv", kSignalNameFile);
    }
    ~TestDb() { unsetenv("ZIRK_DATA_DIR"); }
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    // Loads the definitions with the sample enumerations; extra is appended as it is.
    void Load(int chip, const std::vector<Def>& defs, const std::string& extra = {})
    {
        LoadDatabase(m_dir, ++m_version, chip, defs, extra);
    }

    const zirktest::TempDir& Dir() const { return m_dir; }

private:
    zirktest::TempDir m_dir;
    int m_version = 0;
};

// An omnitrace message of the chip family with the given payload. Chip type 0: the id
// word, then a word whose low 12 bits are the argument length and whose byte 6 is
// extra6 (polling segment number and extension bit). Other chip types: one word, the id
// above 11 bits of argument length.
inline std::shared_ptr<CZIRKMessage> Omni(int chip, uint32_t id, const std::string& payload, int argLen = -1,
                                          uint8_t extra6 = 0, int device = 0)
{
    const uint32_t arg = argLen < 0 ? static_cast<uint32_t>(payload.size()) : static_cast<uint32_t>(argLen);
    tracetest::Bytes b;
    if (chip == CHIP_MV210)
        b.U32(id).U32((arg & 0xFFF) | uint32_t{extra6} << 16);
    else
        b.U32(id << 11 | (arg & 0x7FF));
    b.Raw(payload);
    return tracetest::Message(CZIRKMessage::PROTOCOL_OMNITRACE, b.Str(), device);
}

// Little-endian 32-bit words as payload bytes.
inline std::string Words(std::initializer_list<uint32_t> words)
{
    tracetest::Bytes b;
    for (uint32_t w : words)
        b.U32(w);
    return b.Str();
}

inline std::string FloatWord(float f)
{
    uint32_t w = 0;
    std::memcpy(&w, &f, sizeof w);
    return Words({w});
}

} // namespace rendertest
