#pragma once
// The edit controller as its tests make it: structures of their own with a type map that
// names every member (the shipped map names whole structures only), an image holding their
// cells for a few mode values, the structure pane's document over the process's structure
// library, a scripted AT link and a recording audio path pane.
#include "AudioCaptureTestSupport.h"
#include "ManualEventSink.h"
#include "SueTestSupport.h"
#include "TlvTestSupport.h"
#include "core/CAudioEditController.h"
#include "core/IAudioAtLink.h"
#include "core/IAudioPathState.h"
#include "Sue/CSueDocument.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace edittest {

using tlvtest::Bytes;

// AecConfig_t: bypass u16, tailLength u16, gain i32 (8 bytes); AnsConfig_t: bypass u16,
// level u16, eqBand i16[4] (12 bytes); AudioParaCfgAmr_t: bitrate u8, dtx u8.
inline const suetest::Definitions kStructs = {
    {R"({"AecConfig_t":{"bypass":{"d":"UINT16","t":"unsigned short"},"tailLength":{"d":"UINT16","t":"unsigned short"},"gain":{"d":"INT32","t":"int"}}})",
     R"({"AnsConfig_t":{"bypass":{"d":"UINT16","t":"unsigned short"},"level":{"d":"UINT16","t":"unsigned short"},"eqBand":{"d":"INT16","t":"short","b":[4]}}})",
     R"({"AudioParaCfgAmr_t":{"bitrate":{"d":"UINT8","t":"unsigned char"},"dtx":{"d":"UINT8","t":"unsigned char"}}})"},
    {},
    {}};

// Bits 8 to 15 the structure and direction, the low byte the member; the mode and device
// code goes into bits 16 to 19.
inline const std::map<std::string, uint32_t> kTypeMap = {
    {"AUDIO_CFG_TLV_SPEECH_TX_AEC_bypass", 0x000100},  {"AUDIO_CFG_TLV_SPEECH_TX_AEC_tailLength", 0x000101},
    {"AUDIO_CFG_TLV_SPEECH_TX_AEC_gain", 0x000102},    {"AUDIO_CFG_TLV_SPEECH_RX_AEC_bypass", 0x000200},
    {"AUDIO_CFG_TLV_SPEECH_RX_AEC_tailLength", 0x000201}, {"AUDIO_CFG_TLV_SPEECH_RX_AEC_gain", 0x000202},
    {"AUDIO_CFG_TLV_SPEECH_TX_ANS_bypass", 0x000300},  {"AUDIO_CFG_TLV_SPEECH_TX_ANS_level", 0x000301},
    {"AUDIO_CFG_TLV_SPEECH_TX_ANS_eqBand", 0x000302},  {"AUDIO_CFG_TLV_SPEECH_RX_ANS_bypass", 0x000400},
    {"AUDIO_CFG_TLV_SPEECH_RX_ANS_level", 0x000401},   {"AUDIO_CFG_TLV_SPEECH_RX_ANS_eqBand", 0x000402},
    {"AUDIO_CFG_TLV_AMR_bitrate", 0x000800},           {"AUDIO_CFG_TLV_AMR_dtx", 0x000801},
};

// The structures with the type map as the database's enumeration AtcAudioTypeMap_e.
inline suetest::Definitions Definitions()
{
    suetest::Definitions defs = kStructs;
    for (const auto& [name, value] : kTypeMap)
        defs.enums.push_back("AtcAudioTypeMap_e," + name + "," + std::to_string(value));
    return defs;
}

constexpr uint32_t ModeValue(int mode, int device)
{
    return (static_cast<uint32_t>(mode) << 16) | static_cast<uint32_t>(device);
}

// WB, Headset 4pole: the mode value most tests edit.
constexpr uint32_t kWbHeadset4 = ModeValue(1, 2);
// Mode values whose speech cells the image holds.
inline const std::vector<uint32_t> kModeValues = {kWbHeadset4,       ModeValue(0, 0), ModeValue(0, 1),
                                                  ModeValue(0, 2),   ModeValue(1, 0), ModeValue(1, 1)};

inline uint32_t SpeechType(uint32_t base, uint32_t modeValue)
{
    const uint32_t mode = modeValue >> 16;
    const uint32_t device = modeValue & 0xFFFF;
    const uint32_t code = mode == 2 ? device + 8 : device == 3 ? mode + 6 : mode * 3 + device;
    return base | (code << 16);
}

inline Bytes U16(uint16_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

inline Bytes I32(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}

// The cells of every speech member for each mode value (values differ by mode value), and
// the AMR cells.
inline std::vector<tlvtest::Cell> FixtureCells()
{
    std::vector<tlvtest::Cell> cells;
    uint16_t seed = 1;
    for (uint32_t mv : kModeValues) {
        for (uint32_t group : {0x000100u, 0x000200u}) {
            cells.push_back({SpeechType(group, mv), U16(1)});
            cells.push_back({SpeechType(group + 1, mv), U16(seed++)});
            cells.push_back({SpeechType(group + 2, mv), I32(-100 - seed)});
        }
        for (uint32_t group : {0x000300u, 0x000400u}) {
            cells.push_back({SpeechType(group, mv), U16(0)});
            cells.push_back({SpeechType(group + 1, mv), U16(seed++)});
            cells.push_back({SpeechType(group + 2, mv), {1, 0, 2, 0, 3, 0, 4, 0}});
        }
    }
    cells.push_back({0x000800, {7}});
    cells.push_back({0x000801, {1}});
    return cells;
}

inline Bytes FixtureImage()
{
    return tlvtest::ImageOf(FixtureCells(), "fixture");
}

// An AT link answered in code; every command is kept with its line end.
class ScriptedLink : public IAudioAtLink {
public:
    using Script = std::function<int(const std::string& command, std::vector<std::string>& replies)>;
    struct Sent {
        std::string command;
        LineEnd lineEnd;
    };

    void SetScript(Script script)
    {
        std::lock_guard lock(m_mutex);
        m_script = std::move(script);
    }
    void SetAlive(bool alive) { m_alive = alive; }
    std::vector<Sent> Commands() const
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }

    bool IsAlive() override { return m_alive; }
    int SendATAndWait(const std::string& command, std::vector<std::string>& replies, int, LineEnd lineEnd) override
    {
        Script script;
        {
            std::lock_guard lock(m_mutex);
            m_sent.push_back({command, lineEnd});
            script = m_script;
        }
        return script ? script(command, replies) : 0;
    }

private:
    mutable std::mutex m_mutex;
    Script m_script;
    std::vector<Sent> m_sent;
    std::atomic<bool> m_alive{true};
};

// The audio path pane's side: what the controller told it.
class RecordingPath : public IAudioPathState {
public:
    void Refresh() override { ++refreshes; }
    void SetModuleActive(int buttonId, bool active) override { states.emplace_back(buttonId, active); }

    int refreshes = 0;
    std::vector<std::pair<int, bool>> states;
};

// Structures and type map loaded, the image holding the fixture's cells, a controller over a
// link (a scripted one unless a test gives its own) on the mode value WB/Headset 4pole.
class EditFixture : public ::testing::Test {
protected:
    explicit EditFixture(IAudioAtLink* link = nullptr)
        : m_controller(m_services.Get(), m_image, m_document, m_frame, link ? *link : m_link, m_sinks.Factory(),
                       &m_path)
    {
    }
    void SetUp() override
    {
        suetest::LoadDefinitions(m_definitions);
        m_image.SetTypeMap(m_typeMap);
        ASSERT_TRUE(tlvtest::Load(m_image, tlvtest::ImageOf(m_cells, "fixture")));
        m_controller.SetModeValue(kWbHeadset4);
    }

    // Runs the worker's outcome once it is done.
    bool Finish()
    {
        return m_sinks.DrainUntil([&] { return !m_controller.Busy(); }, std::chrono::seconds(30));
    }
    Bytes CellValue(uint32_t type) const
    {
        std::shared_lock lock(const_cast<tlv::CTlvFile&>(m_image).GetLock());
        const auto cell = const_cast<tlv::CTlvFile&>(m_image).GetCells().FindCell(type);
        return cell ? cell->value : Bytes{};
    }
    Bytes Serialized() { return m_image.SerializeToBuffer(); }

    // What SetUp loads; a derived fixture may change them in its constructor.
    suetest::Definitions m_definitions = Definitions();
    std::map<std::string, uint32_t> m_typeMap = kTypeMap;
    std::vector<tlvtest::Cell> m_cells = FixtureCells();

    audiotest::Services m_services;
    audiotest::AnsweringFrame m_frame;
    RecordingPath m_path;
    ScriptedLink m_link;
    tlv::CTlvFile m_image{m_services.Notifier()};
    CSueDocument m_document{CSueDataManager::Instance()};
    zirktest::ManualEventSinks m_sinks;
    CAudioEditController m_controller;
};

} // namespace edittest
