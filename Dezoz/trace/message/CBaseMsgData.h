#pragma once
#include <cstdint>

class CSystemTime;

// The read side of a trace message, as every consumer sees it.
// Not deleted through this type: the destructor is protected.
class CBaseMsgData {
public:
    virtual uint32_t GetMsgId() const = 0;
    virtual uint16_t GetDataLen() const = 0;
    virtual const uint8_t* GetData(unsigned offset) const = 0;
    virtual int GetDevice() const = 0;
    virtual uint32_t GetTargetTs() const = 0;
    virtual const uint8_t* GetDataBuffer() const = 0;
    virtual uint16_t GetDataBufferLen() const = 0;
    virtual uint16_t GetArgLen() const = 0;
    virtual uint16_t GetDebugLevel() const = 0;
    virtual uint16_t GetHeaderLen() const = 0;
    virtual uint32_t GetModuleID(bool unused = false) const = 0;
    virtual int GetOmnitraceMessageType() const = 0;
    virtual uint64_t GetMessageNumber() const = 0;
    virtual const CSystemTime& GetPCTimeStamp() const = 0;
    virtual int GetLogSrc() const = 0;

protected:
    CBaseMsgData() = default;
    CBaseMsgData(const CBaseMsgData&) = default;
    CBaseMsgData& operator=(const CBaseMsgData&) = default;
    ~CBaseMsgData() = default;
};
