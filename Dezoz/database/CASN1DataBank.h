#pragma once
#include "ASN1PKG.h"

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

// Process-wide store of the signalling payloads of rendered messages, by message number.
class CASN1DataBank {
public:
    // Largest payload kept: 64 KiB plus the 11 bytes of a packet header.
    static constexpr int kMaxLength = 65547;

    static CASN1DataBank& Instance();

    // Keeps a copy of the payload unless the number already has one. The name gets
    // "/rndis" or "/eth" when the message name says so, which picks the Ethernet dissector.
    void SetData(uint64_t msgNo, const std::string& name, const uint8_t* data, int length,
                 const std::string& msgName);
    // Null when nothing is stored. A payload handed out stays readable after Clear.
    std::shared_ptr<const ASN1PKG> GetData(uint64_t msgNo) const;
    void Clear();

    CASN1DataBank(const CASN1DataBank&) = delete;
    CASN1DataBank& operator=(const CASN1DataBank&) = delete;

private:
    CASN1DataBank() = default;

    std::map<uint64_t, std::shared_ptr<const ASN1PKG>> m_payloads;
    mutable std::shared_mutex m_lock;
};
