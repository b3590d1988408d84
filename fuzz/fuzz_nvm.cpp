// libFuzzer target: NVM data as the device sends it. Polling segments of a few message ids
// arrive in random order and numbering and are put together; whole records and single
// payloads go to the NVM store and are decoded as runs of NVM parameter records against a
// database that defines a few parameter structures.
#include "FuzzSupport.h"

#include "Sue/CSueDataManager.h"
#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"
#include "database/CLineCipher.h"
#include "database/CNVMDataBank.h"
#include "database/CPollingDataManager.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kMaxInput = 16 * 1024;
constexpr int kMaxSteps = 64;

// Parameters P1..P3 of the structures T0 (two ints), T1 (an array of bytes), T2 (nested).
void LoadDatabase()
{
    static bool loaded = [] {
        CDatabaseKey key;
        if (!CDatabaseKey::FromHex("03d0327ed97f83b269d026741893e005", key))
            std::abort();
        CDataReader::Instance(0)->SetKey(key);
        CLineCipher cipher(key);
        const std::string structs[] = {
            R"({"T0":{"a":{"d":"T","t":"int"},"b":{"d":"T","t":"unsigned short"}}})",
            R"({"T1":{"n":{"d":"T","t":"unsigned char","b":12}}})",
            R"({"T2":{"x":{"d":"T0","t":"struct"},"y":{"d":"T1","t":"struct","b":2}}})",
        };
        std::string text = "DbVersion\n1,0\n<end>\nStructs\n";
        for (const std::string& s : structs)
            text += cipher.Encipher(s) + "\n";
        text += "<end>\nEnums\nPsConfigParamId,P1,1\nMidWareCfgParamId,P2,2\nPsConfigParamId,P3,3\n<end>\n"
                "SigStructs\nP1,T0\nP2,T1\nP3,T2\n<end>\n";
        if (!CDataReader::Instance(0)->LoadDataBase(fuzzsupport::Folder().Put("nvm.txt", text)))
            std::abort();
        return true;
    }();
    (void)loaded;
}

void Decode(const uint8_t* data, int length, bool loadDefault)
{
    CSueDataManager& manager = CSueDataManager::Instance();
    SueElementList records;
    int left = length;
    manager.UpdateAlterNvmStruct(records, data, left, loadDefault);
    for (const SueElementPtr& element : records) {
        std::string text;
        element->FormatText(text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    LoadDatabase();
    FuzzedDataProvider in(data, size);
    CPollingDataManager& polling = CPollingDataManager::Instance();
    CNVMDataBank& bank = CNVMDataBank::Instance();
    bank.Clear();
    CSueDataManager::Instance().SetFixedParamSize(in.ConsumeBool());
    static std::vector<uint8_t> whole(CPollingDataManager::kWholeBufferSize);
    for (int step = 0; step < kMaxSteps && in.remaining_bytes() > 0; ++step) {
        const uint32_t id = in.ConsumeIntegralInRange<uint32_t>(0, 3);
        const int segment = in.ConsumeIntegralInRange(-1, 0x101);
        const int extension = in.ConsumeIntegralInRange(0, 1);
        const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 600));
        polling.InsertData(id, CPollingData(segment, extension, static_cast<int>(bytes.size()), bytes.data()));
        polling.GetDataLen(id);
        int total = 0;
        int complete = 0;
        if (polling.GetWholeData(whole.data(), id, total, complete) && complete) {
            bank.SetData(static_cast<uint64_t>(step), "NVM_DUMP", whole.data(), total);
            Decode(whole.data(), total, in.ConsumeBool());
        }
        bank.SetData(static_cast<uint64_t>(step) + 1000, "PHY_CFG", bytes.data(), static_cast<int>(bytes.size()));
        if (const auto stored = bank.GetData(static_cast<uint64_t>(step) + 1000))
            Decode(stored->data.get(), stored->length, false);
    }
    return 0;
}
