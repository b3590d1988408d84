#pragma once
#include "CCallflowPacket.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// One row of the NAS/AS list: the signalling list's texts of an ASN.1 message and its colour,
// in the list row's type (its type text and message id go unused), so that a maker places the
// rows in its pool's blocks as it does the list's: a saved log makes hundreds of thousands.
using NasAsRow = CCallflowPacket;
using NasAsRowPtr = std::shared_ptr<const NasAsRow>;

// The NAS/AS dialog's side of the row feed: every ASN.1 row the selection accepts. Called on
// the viewer's frame thread (AddRow) and on the user-interface thread (ClearRows); the
// dialog guards its own rows.
class INasAsRowSink {
public:
    virtual void AddRow(const std::string& index, const std::string& ueTime, const std::string& message,
                        const std::string& pcTime, uint32_t color) = 0;
    // The same as a row made beforehand (a saved log's row helpers make them), so the frame
    // thread only hands it on, moved: its count lies in another core's cache. A sink that
    // keeps no such rows takes its texts.
    virtual void AddMadeRow(NasAsRowPtr row)
    {
        AddRow(std::string(row->Index()), std::string(row->UeTime()), std::string(row->Message()),
               std::string(row->PcTime()), row->Color());
    }
    // Whether the sink fails to take a row only for want of memory, so that the frame thread may
    // gather a batch's rows and hand them over at once (AddMadeRows) once the list has them all.
    virtual bool TakesRowsAtOnce() const { return false; }
    // The rows in order, each left null once taken; a throw leaves the row it failed on and
    // those after it.
    virtual void AddMadeRows(std::span<NasAsRowPtr> rows)
    {
        for (NasAsRowPtr& row : rows) {
            AddMadeRow(row);
            row.reset();
        }
    }
    virtual void ClearRows() = 0;
    virtual ~INasAsRowSink() = default;
};

// The favourites dialog's side of the row feed: the live rows whose message id is a favourite.
// Threads as INasAsRowSink; the dialog is held through a shared pointer while it is fed.
class IFavoriteRowSink {
public:
    virtual void AddRow(int msgId, const std::string& index, const std::string& ueTime, const std::string& message,
                        const std::string& pcTime, uint32_t color) = 0;
    virtual void ClearRows() = 0;
    virtual ~IFavoriteRowSink() = default;
};
