#pragma once
#include "CPayloadBank.h"
#include "NVMPKG.h"

struct NVMBankTraits {
    using Package = NVMPKG;
    static constexpr const char* kSetData = "CNVMDataBank::SetData";
    static constexpr bool kDetailedError = false;
    // About 6 minutes of the simulator's structures at 20,000 messages a second (0.7 MiB a
    // minute).
    static constexpr size_t kMaxBytes = size_t{4} << 20;
};

// Process-wide store of the structure payloads of rendered messages, by message number;
// the log viewer fetches one and shows it decoded as its structure.
class CNVMDataBank : public CPayloadBank<NVMBankTraits> {
public:
    static CNVMDataBank& Instance();

    // Keeps a copy of the payload unless the number already has one.
    void SetData(uint64_t msgNo, const std::string& name, const uint8_t* data, int length)
    {
        Store(msgNo, name, {}, data, length);
    }

private:
    CNVMDataBank() = default;
};
