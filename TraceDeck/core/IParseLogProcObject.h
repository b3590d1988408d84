#pragma once
#include "ParsedRows.h"

#include <cstdint>

// The page reader's listener (COmnitraceFileParser): the saved-log and the online log jobs.
// Every call comes on the user-interface thread, in this order per read: the log's range
// (once its index opened), begin, batches of rows, end, and empty after the end when no row
// passed. Numbers are whole 64-bit message numbers.
class IParseLogProcObject {
public:
    virtual ~IParseLogProcObject() = default;

    // The first message of a read was read.
    virtual void OnParsePageBegin(uint64_t number, bool backward) = 0;
    // The read is over: ok with the last number read, or failed with the start number.
    virtual void OnParsePageEnd(uint64_t number, bool ok) = 0;
    // The first and last number of the log's index as the read found it; a capture's grows.
    virtual void OnParseLogRange(uint64_t /*first*/, uint64_t /*last*/) {}
    virtual void OnParsePageEmpty() = 0;
    // A look-up among logs (StartLocate) ended: the place in the list of the log whose range
    // holds number, and that range; index -1 when none does.
    virtual void OnParseLogLocated(uint64_t /*number*/, int /*index*/, uint64_t /*first*/, uint64_t /*last*/) {}
    // A batch of at most 1,000 rows, ascending; the listener takes every row out.
    virtual void OnParsePageRows(ParsedRows& rows) = 0;
};
