#pragma once
#include "COmnitraceMessageEx.h"
#include "CPrintfConversion.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CBankWrapper;
struct EnumValsRecord;

// An omnitrace message rendered by its database definition: the definition's format line
// gives the message text, with the arguments taken from the payload; dump definitions hand
// their payload to the ASN.1, NVM and polling stores or print it in hexadecimal.
class COmnitraceMessageImplEx : public COmnitraceMessageEx {
public:
    using RecordPtr = std::shared_ptr<const EnumValsRecord>;

    static constexpr const char* kNotUnderstandable = "Error in Database - 'Printf' line is not understandable.";

    COmnitraceMessageImplEx(std::shared_ptr<CZIRKMessage> message, RecordPtr record);
    ~COmnitraceMessageImplEx() override;
    // Points the formatter at another message and definition, as a new one would start: a
    // reader reuses it instead of allocating one per message.
    void Rebind(std::shared_ptr<CZIRKMessage> message, RecordPtr record);
    // Lets go of the message, as Rebind to nothing does, and hands over the definition, which
    // the reader may reuse for its next lookup.
    RecordPtr Unbind();

    bool GetMainText(std::string& out) override;
    bool GetRawText(std::string& out) override;
    uint16_t GetDebugLevel() const override;
    bool GetOwnerNameStr(std::string& out) override;
    bool GetModuleNameStr(std::string& out) override;
    bool GetSubNameStr(std::string& out) override;
    bool GetMsgIdStr(std::string& out) override;
    bool GetTypeStr(std::string& out) override;
    bool AppendColumnText(int kind, std::string& out) override;

    const EnumValsRecord* GetRecord() const { return m_pRecord.get(); }

    // Every text the message column (GetDataStr) can show for a definition's messages, whatever
    // their payload: one of the alternatives, each its literals in order with, between two of
    // them, what kinds[alternative][i] says fills the gap before literal i: any run (empty
    // too) of the gap's characters (kRun, also where kinds is short), at most one character of
    // any value (kOneAny), or a string argument, any run of payload bytes as they are (kString).
    struct TextShape {
        enum GapKind : char { kRun = 0, kOneAny = 1, kString = 2 };
        std::vector<std::vector<std::string>> alternatives;
        std::string gap;
        std::vector<std::vector<char>> kinds = {};
        // Whether some text of the shape holds piece; with upperCase the texts are upper-cased
        // first (true for a shape not all ASCII, which would be upper-cased by Unicode, and for
        // one with a character of any value).
        bool MayHold(std::string_view piece, bool upperCase) const;
        // The same for a piece with a character outside the string arguments: when false, a
        // piece in a text lies within one string argument. With upperCase, string arguments
        // are taken as ASCII.
        bool MayHoldBeyondStrings(std::string_view piece, bool upperCase) const;
        bool HasStrings() const;

    private:
        bool Holds(std::string_view piece, bool upperCase, bool beyond) const;
    };
    // False when the payload can write other text (dumps but those printed in hexadecimal and
    // those handed to a store; without the bank, enumerations and dumps).
    static bool DataTextShape(const EnumValsRecord& record, const CBankWrapper* bank, TextShape& shape);

    // The format string of a format text: the first double-quoted literal and, with
    // joinLiterals, every literal that follows it separated only by blanks or tabs. False,
    // out untouched, when the first literal has no closing quote.
    static bool ExtractFormatString(std::string_view formatText, bool joinLiterals, std::string& out);
    static bool IsDumpKind(std::string_view formatText);
    static bool IsTraceKind(std::string_view formatText);
    // The name of a signal id: the database's signal enumeration, the signal-id name file,
    // then the built-in table.
    static std::string SignalName(uint16_t id);

protected:
    // What the signal-dump modules, the internal-message modules and any other dump module
    // append after the format string. data holds avail bytes, of which n are the dump's.
    enum class DumpModule { SignalDump, InternalMessage, Other };
    static DumpModule ClassifyModule(std::string_view module);
    static void AppendHexBytes(const uint8_t* data, int n, std::string& out);
    static void AppendInternalMessage(const uint8_t* data, int avail, int n, bool textForm, std::string& out);
    static void AppendSignalHeader(const uint8_t* data, int avail, std::string& out);
    // The full-signal text; with storeStructure the body goes to the NVM store when the
    // signal names a structure.
    void AppendSignalBody(const uint8_t* data, int avail, int n, bool storeStructure, std::string& out);

    RecordPtr m_pRecord;

private:
    static bool DumpTextShape(const EnumValsRecord& record, const std::string& format, const CBankWrapper* bank,
                              TextShape& shape);
    // A format text read once: its literal pieces and the conversions between them.
    struct FormatPiece {
        uint32_t at = 0;   // in the format: the literal text, or a conversion's enumeration reference
        uint32_t size = 0;
        char letter = '\0'; // a conversion's letter; '\0' for a literal
        bool hasRef = false;
        CPrintfConversion spec{std::string_view{}};
        // Of an enumeration conversion: the enumeration's name and the mask its value takes.
        std::string enumType;
        uint32_t enumMask = 0xFFFFFFFFu;
        bool hasMask = false;
        // The enumeration's member names by value, sorted (a value's first name in name
        // order), read once from the tables of the definition (held by m_formatsOwner); when
        // not resolved, the enumeration is looked up by name for every message.
        bool enumResolved = false;
        std::vector<std::pair<uint32_t, const std::string*>> enumByValue;
    };
    // What GetMainText reads from a definition's format text, worked out once per definition.
    enum class FormatKind : char { kNone, kDump, kTrace, kOther };
    struct FormatOfRecord {
        FormatKind kind = FormatKind::kNone;
        std::string format;
        std::vector<FormatPiece> pieces; // of a trace format
        // Of a dump format: whether its module's payloads go to the ASN.1 store, the structure
        // its format names between "<<" and ">>" (for the NVM store), and its module's kind.
        bool asn1 = false;
        bool structure = false;
        std::string structName;
        DumpModule module = DumpModule::Other;
    };
    const FormatOfRecord& FormatOf(const EnumValsRecord& record);
    static void ReadPieces(FormatOfRecord& format);
    static void ReadDump(const EnumValsRecord& record, FormatOfRecord& format);
    // Resolves the enumeration conversions of a format when the bank's tables are those of
    // the current definition.
    void ResolveEnumerations(FormatOfRecord& format) const;
    void RenderConversions(const FormatOfRecord& format, std::string& out);
    // One conversion piece.
    void RenderConversion(const FormatPiece& piece, std::string& out);
    void RenderString(std::string& out);
    void RenderEnumeration(const FormatPiece& piece, uint32_t value, std::string& out);
    static void ReadEnumReference(std::string_view enumRef, bool present, FormatPiece& piece);
    // The payload offset of the next 4-byte argument, or false when it would pass the end.
    bool NextWord(size_t& at) const;
    // The text of a dump definition's message appended to out; true.
    bool RenderDump(const FormatOfRecord& format, std::string& out);
    // Whether the dump's payload is to be copied into its store (ASN.1 or NVM): not when the
    // rendering keeps none, nor when it lets payloads go and the store took it as let go.
    bool KeepsPayload(CBankWrapper& bank, bool asn1) const;

    // Formatter state of one rendering.
    const uint8_t* m_args = nullptr; // the payload
    size_t m_argEnd = 0;             // its length: the end of the argument data
    size_t m_argPos = 0;             // the argument pointer, as an offset into the payload
    int m_consumed = 0;              // argument bytes consumed so far
    // The formats of the definitions met so far, by definition, while the records stay
    // those of m_formatsOwner's database tables (held, so that no address is reused; the
    // tables of a replaced database go at the first message of the new one).
    std::unordered_map<const EnumValsRecord*, FormatOfRecord> m_formats;
    RecordPtr m_formatsOwner;
    // The formats met lately, by a hash of their definition's address: most messages find
    // theirs here without hashing into m_formats. Emptied with it.
    struct RecentFormat {
        const EnumValsRecord* record = nullptr;
        const FormatOfRecord* format = nullptr;
    };
    std::array<RecentFormat, 256> m_recentFormats{};
};
