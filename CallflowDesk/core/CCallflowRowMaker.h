#pragma once
#include "CCallflowPacket.h"
#include "CCallflowRowPool.h"
#include "ICallflowRowSink.h"
#include "trace/decode/CMessageReaderEx.h"
#include "trace/decode/MessageAddons.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CBankWrapper;
class CZIRKMessage;

// Turns one trace message into a row of the signalling list: the part of the selection that
// looks inside the message (debug level 3 to 5, a non-empty text) and the row's texts and
// colour (an ASN.1 message by its module name, any other by its level). It changes nothing
// else: the caller adds the row, feeds the dialogs and writes a failure's log line, so rows
// can be made ahead on other threads and taken in record order.
//
// One thread at a time: the message reader, the text buffers and the row pools are the
// maker's own. The rows made are immutable and may be held on any thread.
class CCallflowRowMaker {
public:
    // The debug levels that make rows.
    static constexpr unsigned kLowestLevel = 3;
    static constexpr unsigned kHighestLevel = 5;

    struct Result {
        enum Kind : uint8_t { kNothing, kRow, kFailed };
        Kind kind = kNothing;
        bool asn1 = false; // the NAS/AS dialog shows the row too
        int error = 0;     // a failure's system error code
        std::shared_ptr<const CCallflowPacket> row;
        NasAsRowPtr nasAs; // an ASN.1 row's NAS/AS row, made here so the taker only hands it on
        std::string index; // a failure's index text as far as it was built
    };

    CCallflowRowMaker(const CBankWrapper& database, const std::atomic<int>& currentDevice);

    void Make(const std::shared_ptr<CZIRKMessage>& message, Result& result);
    // A row of the texts given, from the maker's pool.
    std::shared_ptr<const CCallflowPacket> Row(int msgId, std::string_view index, std::string_view ueTime,
                                               std::string_view message, uint32_t color, std::string_view pcTime,
                                               std::string_view type);
    // The NAS/AS dialog's row of a made row, from a pool of its own: the NAS/AS list keeps its
    // rows longer than the signalling list online, and should hold no block of the list's.
    NasAsRowPtr NasAsRowOf(const CCallflowPacket& row);
    // Lets go of the last message, so its owner may load the next record into it.
    void Release() { m_reader.InitParams(); }
    // With letGo the payloads of dumps that the stores can render again from the log are not
    // copied into them (a saved log's bulk reading); off by default.
    void SetLetPayloadsGo(bool letGo) { m_options.m_letPayloadsGo = letGo; }
    bool LetsPayloadsGo() const { return m_options.m_letPayloadsGo; }

    // The row colours: of an ASN.1 message by its module name, of any other by debug level.
    static uint32_t GetMessageColor(const std::string& moduleName);
    static uint32_t LevelColor(unsigned level);

private:
    void Select(const std::shared_ptr<CZIRKMessage>& message, Result& result);

    const CBankWrapper& m_database;
    const std::atomic<int>& m_currentDevice;
    CMessageReaderEx m_reader;
    MessageAddons m_options; // the rendering options only: no message
    CCallflowRowPool m_rows;
    CCallflowRowPool m_nasAsRows;
    // Their room stays from message to message; the row copies them into its one allocation.
    std::string m_index, m_message, m_ueTime, m_type, m_moduleName;
};
