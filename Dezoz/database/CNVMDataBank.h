#pragma once
#include "NVMPKG.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Process-wide store of the structure payloads of rendered messages, by message number;
// the log viewer fetches one and shows it decoded as its structure.
class CNVMDataBank {
public:
    // Largest payload kept, as for the signalling payloads.
    static constexpr int kMaxLength = 65547;

    static CNVMDataBank& Instance();

    // Keeps a copy of the payload unless the number already has one.
    void SetData(uint64_t msgNo, const std::string& name, const uint8_t* data, int length);
    // Null when nothing is stored. A payload handed out stays readable after Clear.
    std::shared_ptr<const NVMPKG> GetData(uint64_t msgNo) const;
    void Clear();

    CNVMDataBank(const CNVMDataBank&) = delete;
    CNVMDataBank& operator=(const CNVMDataBank&) = delete;

private:
    CNVMDataBank() = default;

    std::map<uint64_t, std::shared_ptr<const NVMPKG>> m_payloads;
    mutable std::mutex m_mutex;
};
