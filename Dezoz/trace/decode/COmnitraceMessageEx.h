#pragma once
#include <cstdint>
#include <memory>
#include <string>

class CSystemTime;
class CZIRKMessage;
struct MessageAddons;

// The column texts of one trace message. The base answers the columns that every kind of
// message has; the subclasses add what their kind knows (a database definition, a text, a
// RAM dump, a polling segment). Each text operation writes the column's text into out and
// answers false when the column has no text.
class COmnitraceMessageEx {
public:
    // The message column of a message whose main text fails.
    static constexpr const char* kDataError = "Error in Data";

    explicit COmnitraceMessageEx(std::shared_ptr<CZIRKMessage> message);
    virtual ~COmnitraceMessageEx();
    COmnitraceMessageEx(const COmnitraceMessageEx&) = delete;
    COmnitraceMessageEx& operator=(const COmnitraceMessageEx&) = delete;

    virtual bool GetMainText(std::string& out);
    virtual bool GetRawText(std::string& out);
    virtual void SetAddons(MessageAddons* addons) { m_pAddons = addons; }
    // Whether rendering keeps dump payloads in the stores (MessageAddons).
    bool StoresPayloads() const;

    virtual const uint8_t* GetDataBuffer() const;
    virtual uint16_t GetDataBufferLen() const;
    virtual const uint8_t* GetData(unsigned offset) const;
    virtual uint16_t GetDataLen() const;
    virtual uint16_t GetArgLen() const;
    virtual uint16_t GetDebugLevel() const;
    virtual uint32_t GetTargetTs() const;
    virtual uint32_t GetCommTS() const { return GetTargetTs(); }
    virtual uint16_t GetHeaderLen() const;

    virtual bool GetCommTSStr(std::string& out);
    virtual bool GetOwnerNameStr(std::string& out);
    virtual bool GetModuleNameStr(std::string& out);
    virtual bool GetSubNameStr(std::string& out);
    virtual bool GetDebugLevelStr(std::string& out);
    virtual bool GetMessageNumberStr(std::string& out);
    virtual bool GetDeviceStr(std::string& out);
    virtual int GetDevice() const;
    virtual bool GetDataStr(std::string& out);
    virtual bool GetDataPacketStr(std::string& out);
    virtual bool GetSFNStr(std::string& out);
    virtual bool GetMsgIdStr(std::string& out);
    virtual bool GetModuleIDStr(std::string& out);
    virtual bool GetPCTimeStampStr(std::string& out);
    virtual bool GetUserDataStr(std::string& out);
    virtual bool GetDataLenStr(std::string& out);
    virtual bool GetDataHexStr(std::string& out);
    virtual bool GetTypeStr(std::string& out);

    const std::shared_ptr<CZIRKMessage>& GetMessage() const { return m_pMsg; }

    // The device-time text of a time stamp under a chip type; empty for 0.
    static void FormatDeviceTime(uint32_t ts, int chipType, std::string& out);
    // The PC-time text "YYYY-MM-DD hh:mm:ss.mmm".
    static void FormatPCTime(const CSystemTime& time, std::string& out);

protected:
    // The chip type of the database serving the message's device.
    int ChipType() const;

    MessageAddons* m_pAddons = nullptr;
    std::shared_ptr<CZIRKMessage> m_pMsg;
};
