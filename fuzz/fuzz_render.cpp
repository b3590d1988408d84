// libFuzzer target: message text from database format lines and payloads. The input gives a
// chip type, a format line of its own and a run of omnitrace messages (definition, argument
// length, payload); each is rendered in every column, which also hands dump payloads to the
// ASN.1, NVM and polling stores (polling segments are put together across the messages of
// one input; the stores are emptied after each).
#include "FuzzSupport.h"

#include "database/CASN1DataBank.h"
#include "database/CBankWrapper.h"
#include "database/CDatabaseKey.h"
#include "database/CNVMDataBank.h"
#include "database/CPollingDataManager.h"
#include "database/EChipType.h"
#include "trace/decode/CMessageReaderEx.h"
#include "trace/decode/COmnitraceMessageEx.h"
#include "trace/message/CZIRKMessage.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxInput = 16 * 1024;
constexpr int kMaxMessages = 16;
constexpr int kChips[] = {CHIP_MV210, 20, CHIP_MV220, CHIP_MV400};

struct Def {
    uint32_t id;
    const char* module;
    const char* name;
    const char* format;
};

// The kinds of definitions a real database holds; id 0x40 takes the input's own format.
const Def kDefs[] = {
    {0x10, "MOD", "plain", "MVTEL_TRACE(\"value %d text %s hex %x char %c long %lld\", a, b, c, d, e)"},
    {0x11, "MOD", "floats", "MVTEL_TRACE(\"%f %5.2f %e %g\", a, b, c, d)"},
    {0x12, "MOD", "enums", "MVTEL_TRACE(\"state %{RrcState_e} cause %{EstCause_e}\", a, b)"},
    {0x20, "LTE_RRC_DL_DCCH_DUMP", "LTE_DL_DCCH", "MVTEL_DUMP(\"LTE DL-DCCH\")"},
    {0x21, "NVM_DUMP", "PHY_CFG_DUMP", "MVTEL_DUMP(\"PHY configuration <<PhyCfgParam_t>>\")"},
    {0x22, "MEM_DUMP", "memory_block", "MVTEL_DUMP(\"memory block: \")"},
    {0x23, "PS_SIG_DUMP", "DUMP_SIG_HEADER", "MVTEL_DUMP(\"Signal: \")"},
    {0x24, "PS_SIG_DUMP", "DUMP_FULL_SIGNAL", "MVTEL_DUMP(\"Body: \")"},
    {0x25, "PS_INTER_MSG", "DUMP_INTERNAL_MSG", "MVTEL_DUMP(\"Internal: \")"},
    {0x26, "OMNITRACE_PS_INTER_MSG", "OTHER_MSG", "MVTEL_DUMP(\"Other: \")"},
    {0x27, "SIG_DUMP", "DUMP_FULL_SIGNAL_EXT", "HXNET_DUMP(\"Ext: \")"},
    {0x28, "SW_LOG", "sw_log_dump", "swLogDump(\"software log \")"},
    {0x29, "NVM_DUMP", "no_structure", "MVTEL_DUMP(\"<<>> raw \")"},
    {0x2A, "OMNITRACE_PS_SIG_DUMP", "OTHER_SIGNAL", "swLogInternalDump(\"Other signal \")"},
    {0x30, "PHY_POLL", "phy_stats", "MVTEL_DUMP_POLLING(\"PHY statistics\" \" more\")"},
    {0x31, "PS_INTER_MSG", "DUMP_INTERNAL_MSG", "__mvtel_dump__polling__(\"Polled internal: \")"},
    {0x32, "PHY_POLL", "phy_stats_2", "MVTEL_DUMP_POLLING(\"Second record\")"},
};
constexpr uint32_t kOwnId = 0x40;

// The data folder (key file, signal-id names) in memory; the database facade reads it.
void PrepareDataFolder()
{
    static bool done = [] {
        const std::string dir = fuzzsupport::Folder().Path() + "/data";
        std::filesystem::create_directories(dir + "/config");
        std::filesystem::create_directories(dir + "/settings");
        setenv("ZIRK_DATA_DIR", dir.c_str(), 1);
        fuzzsupport::Folder().Put("data/config/dbkey", "03d0327ed97f83b269d026741893e005\n");
        fuzzsupport::Folder().Put("data/settings/psSignalIdEx.csv", "SIG_FROM_FILE,0x2001\n");
        return true;
    }();
    (void)done;
}

// A definition line as the chip family writes it.
std::string DefinitionLine(int chip, int report, const Def& d, const std::string& format)
{
    const uint32_t fileId = chip == CHIP_MV210 ? d.id : d.id << 11;
    std::string text = std::to_string(report) + "," + std::to_string(fileId) + ",0,0,";
    if (ChipHasCore(static_cast<EChipType>(chip)))
        text += "PS,";
    return text + d.module + "," + d.name + ",P_INFO," + format + "\n";
}

// The fixed definitions of a chip family, made once per family.
const std::string& FixedLines(int chip)
{
    static std::string lines[std::size(kChips)];
    const size_t at = static_cast<size_t>(std::find(std::begin(kChips), std::end(kChips), chip) - std::begin(kChips));
    if (lines[at].empty()) {
        int report = 1;
        for (const Def& d : kDefs)
            lines[at] += DefinitionLine(chip, report++, d, d.format);
    }
    return lines[at];
}

std::string DatabaseText(int chip, const std::string& ownFormat)
{
    static int version = 0;
    static const Def own{kOwnId, "OWN", "own", ""};
    return "DbVersion\n" + std::to_string(++version) + "," + std::to_string(chip) + "\n<end>\nEnumVals\n" +
           FixedLines(chip) + DefinitionLine(chip, static_cast<int>(std::size(kDefs)) + 1, own, ownFormat) +
           "<end>\nEnums\nRrcState_e,RRC_IDLE,0\nRrcState_e,RRC_CONNECTED,2\nEstCause_e,MT_ACCESS,2\n<end>\n"
           "SigEnums\nSignalId_e,SIG_PHY_MEAS_IND,4609\n<end>\nSigStructs\nSIG_PHY_MEAS_IND,PhyMeasInd_t\n<end>\n";
}

// Loads the database for the chip type with the input's own format line. An input none of
// whose messages use that line keeps the one loaded, so it loads only for another chip type.
void Load(int chip, const std::string& ownFormat, bool ownUsed)
{
    static int loadedChip = -1;
    static std::string loadedFormat;
    if (chip == loadedChip && (!ownUsed || ownFormat == loadedFormat))
        return;
    const std::string& format = ownUsed || loadedChip < 0 ? ownFormat : loadedFormat;
    CBankWrapper* bank = CBankWrapper::Instance(0);
    if (!bank->LoadDataBase(fuzzsupport::Folder().Put("reports.txt", DatabaseText(chip, format))))
        std::abort();
    loadedChip = chip;
    loadedFormat = format;
}

std::shared_ptr<CZIRKMessage> Omni(int chip, uint32_t id, const std::vector<uint8_t>& payload, uint32_t argLen,
                                   uint8_t extra6)
{
    std::vector<uint8_t> bytes;
    auto word = [&](uint32_t w) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    };
    if (chip == CHIP_MV210) {
        word(id);
        word((argLen & 0xFFF) | uint32_t{extra6} << 16);
    } else {
        word(id << 11 | (argLen & 0x7FF));
    }
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return std::make_shared<CZIRKMessage>(CZIRKMessage::PROTOCOL_OMNITRACE, 1, 0, bytes.data(),
                                          static_cast<int>(bytes.size()), 0, 1, 0);
}

void Render(const std::shared_ptr<CZIRKMessage>& message)
{
    CMessageReaderEx reader(message);
    std::string text;
    reader.GetCommTSStr(text);
    reader.GetOwnerNameStr(text);
    reader.GetModuleNameStr(text);
    reader.GetSubNameStr(text);
    reader.GetDebugLevelStr(text);
    reader.GetMessageNumberStr(text);
    reader.GetDeviceStr(text);
    reader.GetDataStr(text);
    reader.GetDataPacketStr(text);
    reader.GetSFNStr(text);
    reader.GetMsgIdStr(text);
    reader.GetModuleIDStr(text);
    reader.GetUserDataStr(text);
    reader.GetDataLenStr(text);
    reader.GetDataHexStr(text);
    reader.GetTypeStr(text);
    reader.GetSN();
    reader.GetEBit();
    if (COmnitraceMessageEx* formatter = reader.GetFormatter()) {
        formatter->GetMainText(text);
        formatter->GetRawText(text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    PrepareDataFolder();
    FuzzedDataProvider in(data, size);
    const int chip = in.PickValueInArray(kChips);
    std::string format = in.ConsumeRandomLengthString(256);
    for (char& c : format)
        if (c == '\n' || c == '\r' || c == '\0')
            c = ' ';
    struct Message {
        uint32_t id;
        uint32_t argLen;
        uint8_t extra6;
        std::vector<uint8_t> payload;
    };
    std::vector<Message> messages;
    bool ownUsed = false;
    for (int i = 0; i < kMaxMessages && in.remaining_bytes() > 0; ++i) {
        Message& m = messages.emplace_back();
        m.id = in.ConsumeBool() ? kOwnId : in.PickValueInArray(kDefs).id;
        m.argLen = in.ConsumeIntegralInRange<uint32_t>(0, 0xFFF);
        m.extra6 = in.ConsumeIntegral<uint8_t>();
        m.payload = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 512));
        ownUsed = ownUsed || m.id == kOwnId;
    }
    Load(chip, format, ownUsed);
    for (const Message& m : messages)
        Render(Omni(chip, m.id, m.payload, m.argLen, m.extra6));
    // What the messages left in the stores goes, so every input starts from the same state.
    CPollingDataManager::Instance().Clear();
    CASN1DataBank::Instance().Clear();
    CNVMDataBank::Instance().Clear();
    return 0;
}
