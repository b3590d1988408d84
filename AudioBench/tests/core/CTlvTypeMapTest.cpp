// Cell types named by the database's audio enumeration: keys to types, types to text, the
// cells of one mode and device, and the sample databases' enumeration.
#include "TlvTestSupport.h"

#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"

#include <TraceLogCapture.h>
#include <gtest/gtest.h>

using namespace tlvtest;

namespace {

// Nine members give seven records: AUDIO_TYPE_HANDSET has another prefix, and the EQ entry has too
// few pieces. The DRC entry shows how names are split: empty pieces between double underscores are
// skipped, blanks are trimmed, and the piece after "main" is ignored. The map sorts by character
// code, which puts "SPEECH__TX" behind "SPEECH_TX" and "SPEECH_tx" last.
const std::map<std::string, uint32_t> kMembers = {
    {"AUDIO_CFG_TLV_SPEECH_TX_AEC_main", 0x000300},
    {"AUDIO_CFG_TLV_SPEECH_tx_AGC_main", 0x000200}, // not "TX": RX
    {"AUDIO_CFG_TLV_SPEECH__TX__DRC__ main _extra", 0x000400},
    {"AUDIO_CFG_TLV_SPEECH_TX_EQ", 0x000100}, // two pieces: no record
    {"AUDIO_CFG_TLV_SPEECH_TX_ANS_zero", 0},
    {"AUDIO_CFG_TLV_CODEC_pcm", 0x000500},
    {"AUDIO_CFG_TLV_LOG_CTRL_main", 0x000700},
    {"AUDIO_CFG_TLV_AMR_nb", 0x000800},
    {"AUDIO_TYPE_HANDSET", 1},
};

// Each test starts with the records of kMembers and no cells. Key builds the lookup record that
// GetType, SetValue and GetValue all take.
class TlvTypeMapTest : public ::testing::Test {
protected:
    void SetUp() override { m_file.SetTypeMap(kMembers); }

    // The record's own type is left out, since that is what a lookup is to find. For direct, 0 is
    // TX, 1 is RX and -1 is used for structures without a direction.
    static TlvTypeInfo Key(const char* structName, const char* varName, int direct, int mode, int device)
    {
        TlvTypeInfo key;
        key.structName = structName;
        key.varName = varName;
        key.direct = direct;
        key.mode = mode;
        key.device = device;
        return key;
    }

    KeptBoxes m_boxes;
    tlv::CTlvFile m_file{m_boxes};
};

TEST_F(TlvTypeMapTest, MembersBecomeRecordsByTheirPrefix)
{
    struct Expected {
        const char* structName;
        const char* varName;
        int direct;
        uint32_t type;
    };
    // In the members' name order.
    const Expected expected[] = {
        {"AudioParaCfgAmr_t", "nb", -1, 0x800},         {"AudioParaCfgCodec_t", "pcm", -1, 0x500},
        {"AudioParaCfgLogControl_t", "main", -1, 0x700}, {"AecConfig_t", "main", 0, 0x300},
        {"AnsConfig_t", "zero", 0, 0},                   {"DrcConfig_t", "main", 0, 0x400},
        {"AgcConfig_t", "main", 1, 0x200},
    };
    // The records come in the map's order, not in the order written above. Their mode and device
    // stay -1: the enumeration does not state them, and the key supplies them at lookup.
    const std::vector<TlvTypeInfo>& list = m_file.GetTypeList();
    ASSERT_EQ(list.size(), std::size(expected));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].structName, expected[i].structName) << i;
        EXPECT_EQ(list[i].varName, expected[i].varName) << i;
        EXPECT_EQ(list[i].direct, expected[i].direct) << i;
        EXPECT_EQ(list[i].mode, -1) << i;
        EXPECT_EQ(list[i].device, -1) << i;
        EXPECT_EQ(list[i].type, expected[i].type) << i;
    }
}

TEST_F(TlvTypeMapTest, KeyGivesTheCellTypeAndTheTypeItsText)
{
    struct Case {
        TlvTypeInfo key;
        bool found;
        uint32_t type;
        const char* desc;
    };
    // The low 16 bits come from the record, the top byte from mode and device. The codec rows fit
    // mode * 4 + device: WB on Headset 4pole is 1 * 4 + 2 = 6. The speech rows fit mode * 3 +
    // device for NB and WB on devices 0 to 2, so the same pair gives 5; Handsfree gives 6 + mode,
    // and VOIP gives 8 + device. LOGCTRL and AMR ignore both. Names match in either case, the
    // direction must agree, and a record of type 0 is not found.
    const Case cases[] = {
        {Key("AecConfig_t", "main", 0, 1, 2), true, 0x050300, "AEC/main/TX/WB/Headset 4pole"},
        {Key("AecConfig_t", "main", 0, 2, 3), true, 0x0B0300, "AEC/main/TX/VOIP/Handsfree"},
        {Key("AecConfig_t", "main", 0, 0, 3), true, 0x060300, "AEC/main/TX/NB/Handsfree"},
        {Key("AecConfig_t", "main", 0, 1, 3), true, 0x070300, "AEC/main/TX/WB/Handsfree"},
        {Key("AecConfig_t", "main", 0, 0, 1), true, 0x010300, "AEC/main/TX/NB/Headset 3pole"},
        {Key("AECCONFIG_T", "MAIN", 0, 0, 0), true, 0x000300, "AEC/main/TX/NB/Handset"},
        {Key("AecConfig_t", "main", 1, 0, 0), false, 0, nullptr},
        {Key("AgcConfig_t", "main", 1, 2, 0), true, 0x080200, "AGC/main/RX/VOIP/Handset"},
        {Key("AgcConfig_t", "main", 0, 0, 0), false, 0, nullptr},
        {Key("DrcConfig_t", "main", 0, 1, 1), true, 0x040400, "DRC/main/TX/WB/Headset 3pole"},
        {Key("AudioParaCfgCodec_t", "pcm", -1, 2, 3), true, 0x0B0500, "CODEC/pcm/VOIP/Handsfree"},
        {Key("AudioParaCfgCodec_t", "pcm", -1, 1, 2), true, 0x060500, "CODEC/pcm/WB/Headset 4pole"},
        {Key("AudioParaCfgLogControl_t", "main", -1, 2, 3), true, 0x000700, "LOGCTRL/main"},
        {Key("AudioParaCfgAmr_t", "nb", -1, 1, 1), true, 0x000800, "AMR/nb"},
        {Key("AnsConfig_t", "zero", 0, 0, 0), false, 0, nullptr},
        {Key("EqConfig_t", "", 0, 0, 0), false, 0, nullptr},
    };
    for (const Case& c : cases) {
        const std::string what = c.key.structName + "/" + c.key.varName + "/" + std::to_string(c.key.direct) + "/" +
                                 std::to_string(c.key.mode) + "/" + std::to_string(c.key.device);
        uint32_t type = 0;
        ASSERT_EQ(m_file.GetType(c.key, &type), c.found) << what;
        if (!c.found)
            continue;
        EXPECT_EQ(type, c.type) << what;
        // The way back depends on the kind of record: top byte 6 reads as NB/Handsfree for speech
        // but as WB/Headset 4pole for the codec.
        EXPECT_EQ(m_file.GetTypeDesc(type), c.desc) << what;
    }
    EXPECT_EQ(m_file.GetTypeDesc(0x000999), "");
}

TEST_F(TlvTypeMapTest, DefinedStructTableGoesBothWays)
{
    EXPECT_EQ(m_file.GetDefinedStructName("EQ"), "EqConfig_t");
    EXPECT_EQ(m_file.GetDefinedShortName("AudioParaCfgLogControl_t"), "LOGCTRL");
    // Unlike the names in a key, the names of this table must match in case. The capture starts
    // after the two hits, so the logged function name belongs to a miss.
    TraceLogCapture trace;
    EXPECT_EQ(m_file.GetDefinedStructName("eq"), "");
    EXPECT_EQ(m_file.GetDefinedShortName("eqconfig_t"), "");
    EXPECT_NE(trace.Text().find("tlv::CTlvFile::GetDefinedStructName"), std::string::npos);
}

TEST_F(TlvTypeMapTest, EmptyMapKeepsTheList)
{
    TraceLogCapture trace;
    // An empty map is logged and ignored, so the seven records from SetUp stay usable.
    m_file.SetTypeMap({});
    EXPECT_EQ(m_file.GetTypeList().size(), 7u);
    EXPECT_NE(trace.Text().find("Type map is null!!!!!!"), std::string::npos);
}

TEST_F(TlvTypeMapTest, SetValueAddsOrReplacesInPlaceAndGetValueSharesTheCell)
{
    const TlvTypeInfo aec = Key("AecConfig_t", "main", 0, 1, 2);
    const TlvTypeInfo codec = Key("AudioParaCfgCodec_t", "pcm", -1, 0, 0);
    const Bytes one = {1, 1}, two = {2}, three = {3, 3, 3};
    ASSERT_TRUE(m_file.SetValue(aec, 2, one.data()));
    ASSERT_TRUE(m_file.SetValue(codec, 1, two.data()));
    // GetValue shares ownership of the cell. Replacing a value puts a new cell into the list and
    // leaves the old one untouched, so a caller holding a cell has to fetch it again to see the
    // change.
    const tlv::tlv_struct::CellPtr held = m_file.GetValue(aec);
    ASSERT_TRUE(held);
    ASSERT_TRUE(m_file.SetValue(aec, 3, three.data()));

    EXPECT_EQ(held->value, one) << "a held cell outlives its replacement";
    EXPECT_EQ(m_file.GetValue(aec)->value, three);
    const auto& cells = m_file.GetCells().Cells();
    ASSERT_EQ(cells.size(), 2u);
    // The replaced cell keeps its place in front of the codec cell, so a changed value does not
    // reorder the written image.
    EXPECT_EQ(cells[0]->type, 0x050300u);
    EXPECT_EQ(cells[1]->type, 0x000500u);
}

TEST_F(TlvTypeMapTest, UnknownKeysTooLongValuesAndMissingCellsChangeNothing)
{
    TraceLogCapture trace;
    const Bytes big(256, 1);
    // The first call fails because no record has this name, the second because 256 bytes exceed a
    // cell's one-byte length. Neither may leave a cell behind.
    EXPECT_FALSE(m_file.SetValue(Key("AecConfig_t", "other", 0, 0, 0), 1, big.data()));
    EXPECT_FALSE(m_file.SetValue(Key("AecConfig_t", "main", 0, 0, 0), 256, big.data()));
    EXPECT_TRUE(m_file.GetCells().Cells().empty());
    // The key is known but no cell has its type. The result is a null pointer, which callers have
    // to test before use.
    EXPECT_FALSE(m_file.GetValue(Key("AecConfig_t", "main", 0, 0, 0)));
    const std::string log = trace.Text();
    EXPECT_NE(log.find("tlv::CTlvFile::GetType"), std::string::npos);
    EXPECT_NE(log.find("Can't find tlv type, struct: AecConfig_t, var: other, mode: 0, device: 0, direct: 0"),
              std::string::npos);
    // The type is logged in decimal: 768 is 0x000300. This message means that the key was resolved
    // and the cell is absent, while the one above means that the key itself was not found.
    EXPECT_NE(log.find("Can't find tlv object, struct: AecConfig_t, var: main, mode: 0, device: 0, direct: 0, type: 768"),
              std::string::npos);
    EXPECT_TRUE(m_boxes.Take().empty());
}

TEST_F(TlvTypeMapTest, ModeDeviceCellsAreTheEqualiserSpeechAndCodecCellsByTypeNeverLogOrAmr)
{
    // WB on Headset 4pole is top byte 5 for speech and 6 for the codec, so one query has to match
    // both. The result is ordered by type without the low byte; 0x050301 and 0x050300 are equal in
    // that order and keep their places from the image.
    ASSERT_TRUE(Load(m_file, ImageOf({{0x060500, {1}},   // codec WB Headset 4pole
                                    {0x050301, {2}},   // AEC's key, another low byte
                                    {0x000700, {3}},   // log control
                                    {0x000800, {4}},   // AMR
                                    {0x050300, {5}},   // AEC WB Headset 4pole
                                    {0x050200, {6}},   // AGC WB Headset 4pole
                                    {0x000300, {7}}}))); // AEC NB Handset
    std::vector<uint32_t> types;
    for (const auto& cell : m_file.GetModeDeviceCells(1, 2))
        types.push_back(cell->type);
    EXPECT_EQ(types, (std::vector<uint32_t>{0x050200, 0x050301, 0x050300, 0x060500}));

    types.clear();
    // Log control and AMR cells also have a top byte of 0, the same as NB on Handset. They are
    // kept out by their kind, not by that byte.
    for (const auto& cell : m_file.GetModeDeviceCells(0, 0))
        types.push_back(cell->type);
    EXPECT_EQ(types, (std::vector<uint32_t>{0x000300}));
}

// The enumeration of each shipped database, as the frame hands it over.
TEST(TlvSampleTypeMap, EveryMemberOfTheSampleEnumerationsBecomesARecordOfADefinedStructure)
{
    CDatabaseKey key;
    std::string error;
    ASSERT_TRUE(CDatabaseKey::LoadFile(std::string(ZIRK_PROGRAM_DIR) + "/config/dbkey", key, error)) << error;
    for (const char* text : {"DB/reports.txt", "DB/reports-n.txt"}) {
        CDataReader reader;
        reader.SetKey(key);
        ASSERT_TRUE(reader.LoadDataBase(std::string(ZIRK_PROGRAM_DIR) + "/" + text)) << text;
        CDatabaseTables::EnumMembers members;
        ASSERT_TRUE(reader.GetEnumByName("AtcAudioTypeMap_e", members)) << text;
        KeptBoxes boxes;
        // A new object for each database, so the records counted below cannot come from the
        // previous one.
        tlv::CTlvFile file(boxes);
        file.SetTypeMap(members);
        // Equal counts mean that no member was dropped, either for its prefix or for too few
        // pieces.
        ASSERT_EQ(file.GetTypeList().size(), members.size()) << text;
        const auto structs = reader.Snapshot()->GetStructDataStr();
        for (const TlvTypeInfo& record : file.GetTypeList()) {
            EXPECT_FALSE(record.structName.empty()) << text << " " << record.varName;
            EXPECT_TRUE(structs.contains(record.structName)) << text << " lacks " << record.structName;
            // GetType does not find a record of type 0, so such a member could not be looked up by
            // its key.
            EXPECT_NE(record.type, 0u) << text;
        }
    }
}

} // namespace
