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

    // The text of one column kind (CMessageAgent's kinds) into out as its Get*Str writes it;
    // false, out empty, when the kind has none.
    bool ColumnText(int kind, std::string& out);
    // The same text appended to out, for a caller that gathers several columns in one text.
    // A subclass that knows its texts writes them straight into out; this one renders into a
    // text of its own and appends that.
    virtual bool AppendColumnText(int kind, std::string& out);

    const std::shared_ptr<CZIRKMessage>& GetMessage() const { return m_pMsg; }

    // The device-time text of a time stamp under a chip type; empty for 0.
    static void FormatDeviceTime(uint32_t ts, int chipType, std::string& out);
    // The PC-time text "YYYY-MM-DD hh:mm:ss.mmm".
    static void FormatPCTime(const CSystemTime& time, std::string& out);
    // The same texts appended to out.
    static void AppendDeviceTime(uint32_t ts, int chipType, std::string& out);
    static void AppendPCTime(const CSystemTime& time, std::string& out);
    // The PC-time text written at out, which holds kPCTimeChars (each field at least as wide as
    // shown, wider when its value needs it); the end written. For callers that keep no string.
    static constexpr size_t kPCTimeChars = 64;
    static char* PutPCTime(const CSystemTime& time, char* out);

protected:
    // The chip type of the database serving the message's device.
    int ChipType() const;

    // The columns every formatter renders alike (debug level, device, message number, PC
    // time, device time) appended to out, by the virtual fields they read; false for any
    // other kind. For a subclass that overrides none of their Get*Str.
    bool AppendCommonColumn(int kind, std::string& out);

    MessageAddons* m_pAddons = nullptr;
    std::shared_ptr<CZIRKMessage> m_pMsg;

private:
    std::string m_columnText; // AppendColumnText's own text
};
