#pragma once
#include "ASN1PKG.h"
#include "CPayloadBank.h"

struct ASN1BankTraits {
    using Package = ASN1PKG;
    static constexpr const char* kSetData = "CASN1DataBank::SetData";
    static constexpr bool kDetailedError = true;
    // About 70 seconds of the simulator's signalling at 20,000 messages a second (14 MiB a
    // minute), hours of a real device's.
    static constexpr size_t kMaxBytes = size_t{16} << 20;
};

// Process-wide store of the signalling payloads of rendered messages, by message number.
class CASN1DataBank : public CPayloadBank<ASN1BankTraits> {
public:
    static CASN1DataBank& Instance();

    // Keeps a copy of the payload unless the number already has one. The name gets
    // "/rndis" or "/eth" when the message name says so, which picks the Ethernet dissector.
    void SetData(uint64_t msgNo, const std::string& name, const uint8_t* data, int length,
                 const std::string& msgName);

private:
    CASN1DataBank() = default;
};
