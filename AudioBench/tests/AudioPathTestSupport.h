#pragma once
// The audio path pane's fixture: the edit tests' structures grown by every block the pane
// shows (each with a "bypass"), AnsConfig_t with its 32 band gains and the log points, their
// type map, and the cells of WB/Headset 4pole.
#include "AudioEditTestSupport.h"
#include "core/CAudioPathController.h"

#include <map>
#include <string>
#include <vector>

namespace pathtest {

using namespace edittest;
using Path = CAudioPathController;

constexpr int kTxAec = 13004, kTxAns = 13005, kTxDrc = 13006, kTxEq = 13007, kTxAgc = 13008;
constexpr int kRxAgc = 13009, kRxEq = 13010, kRxAns = 13011, kRxDrc = 13012;
constexpr int kTxAv = 13019, kRxAv = 13021;

// The blocks, each with a "bypass", AnsConfig_t with its 32 band gains, and the log points.
inline const suetest::Definitions kPathStructs = {
    {R"({"AecConfig_t":{"bypass":{"d":"UINT16","t":"unsigned short"},"tailLength":{"d":"UINT16","t":"unsigned short"},"gain":{"d":"INT32","t":"int"}}})",
     R"({"AnsConfig_t":{"bypass":{"d":"UINT16","t":"unsigned short"},"level":{"d":"UINT16","t":"unsigned short"},"eqBand":{"d":"UINT16","t":"unsigned short","b":[32]}}})",
     R"({"DrcConfig_t":{"bypass":{"d":"UINT16","t":"unsigned short"}}})",
     R"({"EqConfig_t":{"bypass":{"d":"UINT16","t":"unsigned short"}}})",
     R"({"AgcConfig_t":{"bypass":{"d":"UINT16","t":"unsigned short"}}})",
     R"({"AudioParaCfgLogControl_t":{"TXAFTERCCIO":{"d":"UINT8","t":"unsigned char"},"TXBEFOREVEM":{"d":"UINT8","t":"unsigned char"},"TXAFTERVEM":{"d":"UINT8","t":"unsigned char"},"TXAFTERENCODER":{"d":"UINT8","t":"unsigned char"},"RXAFTERVEM":{"d":"UINT8","t":"unsigned char"},"RXBEFOREVEM":{"d":"UINT8","t":"unsigned char"},"RXBEFOREDECODER":{"d":"UINT8","t":"unsigned char"}}})"},
    {},
    {}};

struct Block {
    const char* name; // the type name's middle
    uint32_t group;
    uint16_t bypass;
};
// Bypassed: TX AEC, RX AEC, RX DRC, TX AGC.
inline const Block kBlocks[] = {
    {"TX_AEC", 0x000100, 1}, {"RX_AEC", 0x000200, 1}, {"TX_ANS", 0x000300, 0}, {"RX_ANS", 0x000400, 0},
    {"TX_DRC", 0x000500, 0}, {"RX_DRC", 0x000600, 1}, {"TX_EQ", 0x000700, 0},  {"RX_EQ", 0x000900, 0},
    {"TX_AGC", 0x000A00, 1}, {"RX_AGC", 0x000B00, 0},
};
constexpr uint32_t kLogGroup = 0x000C00;

inline std::vector<uint16_t> FixtureGains()
{
    std::vector<uint16_t> gains(32, 16384);
    gains[1] = 32768;
    gains[2] = 65535;
    gains[3] = 0;
    return gains;
}

inline Bytes GainBytes(const std::vector<uint16_t>& gains)
{
    Bytes bytes;
    for (uint16_t g : gains) {
        const Bytes two = U16(g);
        bytes.insert(bytes.end(), two.begin(), two.end());
    }
    return bytes;
}

inline std::map<std::string, uint32_t> TypeMap()
{
    std::map<std::string, uint32_t> map;
    for (const Block& b : kBlocks)
        map[std::string("AUDIO_CFG_TLV_SPEECH_") + b.name + "_bypass"] = b.group;
    map["AUDIO_CFG_TLV_SPEECH_TX_AEC_tailLength"] = 0x000101;
    map["AUDIO_CFG_TLV_SPEECH_TX_AEC_gain"] = 0x000102;
    for (uint32_t ans : {0x000300u, 0x000400u}) {
        const std::string dir = ans == 0x000300 ? "TX" : "RX";
        map["AUDIO_CFG_TLV_SPEECH_" + dir + "_ANS_level"] = ans + 1;
        map["AUDIO_CFG_TLV_SPEECH_" + dir + "_ANS_eqBand"] = ans + 2;
    }
    uint32_t member = 0;
    for (const auto& point : Path::LogPoints())
        map[std::string("AUDIO_CFG_TLV_LOG_CTRL_") + point.field] = kLogGroup + member++;
    return map;
}

// The structures with the type map as the database's enumeration AtcAudioTypeMap_e.
inline suetest::Definitions PathDefinitions()
{
    suetest::Definitions defs = kPathStructs;
    for (const auto& [name, value] : TypeMap())
        defs.enums.push_back("AtcAudioTypeMap_e," + name + "," + std::to_string(value));
    return defs;
}

// The cells of WB/Headset 4pole but the one of type "without"; TX "AV" on, the other points off.
inline std::vector<tlvtest::Cell> PathCells(uint32_t without = 0)
{
    std::vector<tlvtest::Cell> cells;
    auto add = [&](uint32_t type, Bytes value) {
        if (type != without)
            cells.push_back({type, std::move(value)});
    };
    for (const Block& b : kBlocks)
        add(SpeechType(b.group, kWbHeadset4), U16(b.bypass));
    add(SpeechType(0x000101, kWbHeadset4), U16(7));
    add(SpeechType(0x000102, kWbHeadset4), I32(-3));
    for (uint32_t ans : {0x000300u, 0x000400u}) {
        add(SpeechType(ans + 1, kWbHeadset4), U16(2));
        add(SpeechType(ans + 2, kWbHeadset4), GainBytes(FixtureGains()));
    }
    for (uint32_t i = 0; i < Path::LogPoints().size(); ++i)
        add(kLogGroup + i, {static_cast<uint8_t>(Path::LogPoints()[i].id == kTxAv ? 1 : 0)});
    return cells;
}

} // namespace pathtest
