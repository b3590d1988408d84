#pragma once
#include "ICallflowRowSink.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBankWrapper;

// One row of the NAS/AS list: the signalling list's texts of an ASN.1 message and its colour.
struct NasAsRow {
    std::string index;
    std::string ueTime;
    std::string message;
    std::string pcTime;
    uint32_t color = 0;
};
using NasAsRowPtr = std::shared_ptr<const NasAsRow>;
// The rows one timer step took, never changed afterwards. The dialog keeps its list as these
// batches, so handing a million rows to a save copies a few references, not a million.
using NasAsBatch = std::shared_ptr<const std::vector<NasAsRowPtr>>;

// The rows the frame thread hands to the NAS/AS dialog, queued until the dialog's timer takes
// them in a batch. A clear drops the queue and counts a generation, so the dialog empties its
// list at its next tick without the frame touching a widget.
//
// Threading: AddRow on the frame thread, ClearRows and Take on the user-interface thread; one
// mutex guards the queue.
class CNasAsRows : public INasAsRowSink {
public:
    void AddRow(const std::string& index, const std::string& ueTime, const std::string& message,
                const std::string& pcTime, uint32_t color) override;
    void ClearRows() override;
    // The queued rows, oldest first; generation tells the caller whether a clear came since.
    std::vector<NasAsRowPtr> Take(uint64_t& generation);

    // "Save All Data": every row whose number has an ASN.1 payload, as
    // "<number>, <UE time>, <PC time>, <message>, <payload hex>" and CR LF, in row order, the
    // file replaced whole. True when written; error holds errno otherwise.
    static bool Save(const std::string& path, const std::vector<NasAsBatch>& batches, const CBankWrapper& database,
                     int& error, std::string& reason);

private:
    std::mutex m_mutex;
    std::vector<NasAsRowPtr> m_queue;
    uint64_t m_generation = 0;
};
