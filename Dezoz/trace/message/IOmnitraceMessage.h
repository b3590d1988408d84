#pragma once
#include <cstdint>

class CSystemTime;

// What a trace message's data means: the omnitrace header fields and the payload behind them.
// Implementations hold no mutable state, so any number of threads may ask at once.
class IOmnitraceMessage {
public:
    virtual ~IOmnitraceMessage() = default;
    // Deletes the object.
    virtual void Release() = 0;
    // The whole data, header included, and its length (the low 16 bits of the message's).
    virtual const uint8_t* GetDataBuffer() const = 0;
    virtual uint16_t GetDataBufferLen() const = 0;
    // The payload byte at offset behind the header, or null at or beyond the end.
    virtual const uint8_t* GetData(unsigned offset) const = 0;
    virtual uint16_t GetDataLen() const = 0;
    virtual uint16_t GetArgLen() const = 0;
    virtual uint16_t GetDebugLevel() const = 0;
    virtual uint32_t GetMsgId() const = 0;
    virtual uint16_t GetHeaderLen() const = 0;
    virtual uint32_t GetModuleID(bool unused = false) const = 0;
    // 0 omnitrace or raw, 3 text, 4 RAM-dump data.
    virtual int GetOmnitraceMessageType() const = 0;
    virtual int GetDevice() const = 0;
    virtual uint64_t GetMessageNumber() const = 0;
    virtual const CSystemTime& GetPCTimeStamp() const = 0;

protected:
    IOmnitraceMessage() = default;
    IOmnitraceMessage(const IOmnitraceMessage&) = default;
    IOmnitraceMessage& operator=(const IOmnitraceMessage&) = default;
};

// Values of GetOmnitraceMessageType.
enum EOmnitraceMessageType : int {
    OMNITRACE_MSG_RAW = 0,
    OMNITRACE_MSG_STRING = 3,
    OMNITRACE_MSG_RAMDUMP = 4,
};
