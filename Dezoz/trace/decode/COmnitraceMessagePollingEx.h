#pragma once
#include "COmnitraceMessageImplEx.h"

#include <memory>

// A segment of a polling record (chip type 0): a long record sent as a run of messages with
// one message id. Every segment is stored as it is rendered; the last one renders the
// whole record.
class COmnitraceMessagePollingEx : public COmnitraceMessageImplEx {
public:
    using COmnitraceMessageImplEx::COmnitraceMessageImplEx;

    bool GetMainText(std::string& out) override;
    uint16_t GetArgLen() const override;
    uint16_t GetDebugLevel() const override;
    bool GetDataLenStr(std::string& out) override;
    bool GetDataHexStr(std::string& out) override;
    // Through the Get*Str above, not the definition formatter's shortcuts.
    bool AppendColumnText(int kind, std::string& out) override
    {
        return COmnitraceMessageEx::AppendColumnText(kind, out);
    }

    // From the header of the whole data; 0 for a message of 7 bytes or fewer.
    int GetSN() const;
    int GetHeaderByte7() const;
    int GetEBit() const;

private:
    bool IsSingle() const { return GetSN() == 0 && GetEBit() == 0; }
    // The whole record so far into the gather buffer; false when the store has none.
    bool Gather(int& total, int& complete);
    uint32_t Word(unsigned at) const;

    std::unique_ptr<uint8_t[]> m_gathered;
};
