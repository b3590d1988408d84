#pragma once
#include "CNasAsJournal.h"
#include "ICallflowRowSink.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBankWrapper;

// The rows one timer step took, never changed afterwards. The dialog keeps its list as these
// batches, so handing a million rows to a save copies a few references, not a million.
using NasAsBatch = std::shared_ptr<const std::vector<NasAsRowPtr>>;

// What "Save All Data" writes: the first earlierRows rows of the journal (those the list let go
// of), then the list's batches.
struct NasAsSaveRows {
    std::vector<NasAsBatch> batches;
    size_t earlierRows = 0;
    std::shared_ptr<CNasAsJournal> earlier;
};

// The rows the frame thread hands to the NAS/AS dialog, queued until the dialog's timer takes
// them in a batch. A clear drops the queue and counts a generation, so the dialog empties its
// list at its next tick without the frame touching a widget.
//
// A list that lets rows go (online) has the queue keep a journal of every row since the last
// clear, so that its save still has them.
//
// Threading: AddRow, AddMadeRow and AddMadeRows on the frame thread, ClearRows, KeepJournal, Journal and Take on the
// user-interface thread; one mutex guards the queue and the journal's pointer.
class CNasAsRows : public INasAsRowSink {
public:
    void AddRow(const std::string& index, const std::string& ueTime, const std::string& message,
                const std::string& pcTime, uint32_t color) override;
    void AddMadeRow(NasAsRowPtr row) override;
    bool TakesRowsAtOnce() const override { return true; }
    void AddMadeRows(std::span<NasAsRowPtr> rows) override;
    void ClearRows() override;
    // The queued rows, oldest first; generation tells the caller whether a clear came since.
    std::vector<NasAsRowPtr> Take(uint64_t& generation);
    // From now on every row also goes to a journal, a new one at each clear.
    void KeepJournal();
    // The journal of the generation, null when a clear came since or none is kept.
    std::shared_ptr<CNasAsJournal> Journal(uint64_t generation);

    // "Save All Data": every row whose number has an ASN.1 payload, as
    // "<number>, <UE time>, <PC time>, <message>, <payload hex>" and CR LF, in row order, the
    // file replaced whole. True when written; error holds errno otherwise. When earlier rows
    // cannot be read back the file still gets every row there is, and the save fails with EIO.
    static bool Save(const std::string& path, const NasAsSaveRows& rows, const CBankWrapper& database, int& error,
                     std::string& reason);

private:
    std::mutex m_mutex;
    std::vector<NasAsRowPtr> m_queue;
    uint64_t m_generation = 0;
    bool m_keepJournal = false;
    std::shared_ptr<CNasAsJournal> m_journal;
};
