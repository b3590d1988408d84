#pragma once
#include "CCallflowPacket.h"
#include "database/EChipType.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CBankWrapper;

// The signalling text file: the list's rows as comma-joined fields.
//
// Format: a header line by chip type ("Index, UE Time, PC Time, Type, Message" for chip types
// 100 and 200, else without Type), then one line per row: the fields Index, UE Time, PC Time,
// [Type,] Message joined by "," with no quoting, line breaks inside replaced by two spaces,
// and the ASN.1 payload the database keeps for the row's number appended as upper-case hex
// digits. Every line feed reaches the file as CR LF; texts are written as the UTF-8 they are.
// The file is replaced whole or not at all (CReplacingFile).
//
// Stateless functions; Write runs on any thread (the database guards its payload store).
class CCallflowTextFile {
public:
    // Which line breaks become two spaces: the menu export replaces CR LF, CR and LF; the
    // remote and cached exports only CR LF.
    enum class LineBreaks { all, crLfOnly };
    using Rows = std::vector<std::shared_ptr<const CCallflowPacket>>;

    static std::string Header(EChipType chip);
    // One row's line with its CR LF; payload may be null.
    static void AppendRow(const CCallflowPacket& row, bool withType, LineBreaks breaks, const uint8_t* payload,
                          int payloadLength, std::string& out);
    // The row's message number: digits only, within 64 bits. False for anything else (the
    // end row's "********"), which then gets no payload.
    static bool ParseIndex(std::string_view text, uint64_t& number);
    // Each byte as two upper-case hexadecimal digits, appended.
    static void AppendHex(const uint8_t* bytes, int count, std::string& out);

    // Creates the folder when missing and writes the file. False with the reason in error:
    // created false when the file could not be made at all, true when writing failed later.
    struct Outcome {
        bool ok = false;
        bool created = false;
        int error = 0; // errno of the failure
        std::string reason;
    };
    static Outcome Write(const std::string& path, EChipType chip, const Rows& rows, bool withType, LineBreaks breaks,
                         const CBankWrapper& database);
};
