#pragma once
#include <cstdint>
#include <memory>
#include <string>

class CBankWrapper;
class COmnitraceMessageEx;
class COmnitraceMessageImplEx;
class CSystemTime;
class CZIRKMessage;
struct EnumValsRecord;
struct MessageAddons;

// The column texts of one trace message at a time. SetMessage picks the formatter that
// knows the message's kind (text, RAM dump, flagged or undefined, omnitrace by its database
// definition, polling segment); the text operations forward to it. Each text operation
// writes its column's text into out and answers false when the column has no text.
//
// One thread at a time; re-point it with SetMessage for every message. The formatter of a
// defined omnitrace message is reused for the next one (no allocation per message), so a
// formatter taken with GetFormatter is valid only until the next SetMessage or InitParams.
class CMessageReaderEx {
public:
    CMessageReaderEx();
    explicit CMessageReaderEx(MessageAddons* addons);
    explicit CMessageReaderEx(std::shared_ptr<CZIRKMessage> message);
    virtual ~CMessageReaderEx();
    CMessageReaderEx(const CMessageReaderEx&) = delete;
    CMessageReaderEx& operator=(const CMessageReaderEx&) = delete;

    void SetMessage(std::shared_ptr<CZIRKMessage> message);
    // The addons' message, borrowed: the addons and their message stay while the reader
    // renders it (the formatter keeps a pointer to the addons as well).
    void SetMessage(MessageAddons* addons);
    // The rendering options (not the message) of addons for the message set; null: none.
    void SetAddons(MessageAddons* addons);
    // Drops the message and its formatter.
    void InitParams();

    // Whether SetMessage renders the message by the database definition of its id: it is
    // neither flagged nor a text or RAM-dump message.
    static bool ByDefinition(const CZIRKMessage& message);
    // The definition of an id that a plain definition formatter (COmnitraceMessageImplEx
    // itself) renders; null when the id has none or its messages are polling segments.
    static std::shared_ptr<const EnumValsRecord> PlainDefinition(const CBankWrapper* bank, int module, uint32_t msgId);

    // The message's own fields.
    virtual const uint8_t* GetDataBuffer() const;
    virtual uint16_t GetDataBufferLen() const;
    virtual const uint8_t* GetData(unsigned offset) const;
    virtual uint16_t GetDataLen() const;
    uint32_t GetTargetTs() const;
    uint32_t GetMsgId() const;
    uint32_t GetModuleID(bool unused = false) const;
    int GetOmnitraceMessageType() const;
    int GetDevice() const;
    uint64_t GetMessageNumber() const;
    const CSystemTime* GetPCTimeStamp() const;
    bool IsOmnitraceProtocol() const;

    // Column texts.
    bool GetCommTSStr(std::string& out);
    bool GetOwnerNameStr(std::string& out);
    bool GetModuleNameStr(std::string& out);
    bool GetSubNameStr(std::string& out);
    bool GetDebugLevelStr(std::string& out);
    bool GetMessageNumberStr(std::string& out);
    bool GetDeviceStr(std::string& out);
    bool GetDataStr(std::string& out);
    bool GetDataPacketStr(std::string& out);
    bool GetSFNStr(std::string& out);
    bool GetMsgIdStr(std::string& out);
    bool GetModuleIDStr(std::string& out);
    bool GetPCTimeStampStr(std::string& out);
    bool GetUserDataStr(std::string& out);
    bool GetDataLenStr(std::string& out);
    bool GetDataHexStr(std::string& out);
    bool GetTypeStr(std::string& out);
    // The text of a column kind (CMessageAgent's kinds) into out, or appended to it; false
    // when the kind has none.
    bool ColumnText(int kind, std::string& out);
    bool AppendColumnText(int kind, std::string& out);
    uint16_t GetDebugLevel() const;

    // Segment number and extension bit of a polling segment; -1 for any other message.
    int GetSN() const;
    int GetEBit() const;

    // The formatter picked for the current message; null before the first message.
    COmnitraceMessageEx* GetFormatter() const { return m_pFormatter.get(); }

    // Bytes in hexadecimal, grouped as the display settings say (CFormatData): by default
    // each byte as two upper-case digits and a blank. Appends to out; nothing for null data.
    static void FormatData(const uint8_t* data, int length, std::string& out);
    // Bytes in hexadecimal word by word: each complete 4-byte group most significant byte
    // first (the little-endian word as a number), the 1 to 3 bytes left in their own order.
    // Fewer than 4 bytes are rendered as FormatData does. Appends to out.
    static void FormatDataWords(const uint8_t* data, int length, std::string& out);

private:
    // The message the formatter holds; null before the first message and after InitParams.
    CZIRKMessage* Message() const;
    // Parks a plain definition formatter for reuse; its definition is handed back for the
    // next lookup (null for any other formatter).
    std::shared_ptr<const EnumValsRecord> ParkFormatter();

    std::unique_ptr<COmnitraceMessageEx> m_pFormatter;
    // A definition formatter kept for reuse, bound to nothing.
    std::unique_ptr<COmnitraceMessageImplEx> m_spare;
};
