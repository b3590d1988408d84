#pragma once
#include "CColItem.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CFormatData;
class CMessageReaderEx;
class CZIRKMessage;
struct MessageAddons;

// Kind of a message for the viewers' classification.
enum EMessageType : int {
    MESSAGE_TYPE_OTHER = 0,
    MESSAGE_TYPE_OMNITRACE = 1,
};

// Renders one message into the texts of a set of list columns. A viewer keeps one agent
// per column set and hands it every message it shows; one thread at a time.
//
// The ordinal of a column item selects its text: 0 level, 1 device, 2 data in hexadecimal,
// 3 message number, 4 data length, 5 decoded text, 6 module, 7 owner, 8 PC time, 9 frame
// number (always empty), 10 message name, 11 device time.
class CMessageAgent {
public:
    static constexpr int kColumnKinds = 12;

    explicit CMessageAgent(int owner = 0);
    virtual ~CMessageAgent();
    CMessageAgent(const CMessageAgent&) = delete;
    CMessageAgent& operator=(const CMessageAgent&) = delete;

    // Inserts (column name, text) into texts for each column in order; a name already there
    // keeps its text. False, with the columns so far inserted, when the decoded text of a
    // kind-5 column is empty or rendering fails (logged).
    bool ExtractMessage(MessageAddons* addons, std::map<std::string, std::string>& texts,
                        const std::vector<CColItem>& columns);

    // Points the agent at a message for ColumnText; false (logged) when that fails. The addons
    // and their message stay while the agent renders it (CMessageReaderEx::SetMessage).
    bool SetMessage(MessageAddons* addons);
    // The text of one column kind of the message set last, empty when the kind has none or
    // lies outside 0 to kColumnKinds - 1; throws what rendering throws.
    void ColumnText(int kind, std::string& text);
    // The same text appended to text, written there straight where the formatter can.
    void AppendColumnText(int kind, std::string& text);

    // Kind 1 and the message id for an omnitrace message, kind 0 for any other; true.
    static bool GetMsgIdType(CZIRKMessage* message, EMessageType& kind, unsigned long& id);

    // Device ticks as text by the clock and layout of the display settings.
    void FormatTimeStamp(uint32_t ticks, std::string& out) const;
    static void FormatTimeStamp(const CFormatData& settings, uint32_t ticks, std::string& out);

    int GetOwner() const { return m_owner; }

private:
    // The text of one column kind; false when the kind has none.
    bool RenderColumn(int kind, std::string& text);

    int m_owner;
    std::unique_ptr<CMessageReaderEx> m_pReader;
};
