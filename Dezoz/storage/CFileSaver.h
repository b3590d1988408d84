#pragma once
#include "DATAPACKAGE.h"
#include "core/CThread.h"
#include "platform/CReplacingFile.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

// Writes a RAM dump file on its own thread ("FileSaver"), so that the capture never waits
// for the disk: the producer creates the file (New), hands blocks over (Set) and says when
// no more come (Finish); the writer appends them in order.
//
// The dump is written to a temporary file beside its final name and takes that name only
// once every block is written, so a capture cut off (even by a killed process) never leaves
// a file that looks complete; the start-up clean-up removes such a temporary file.
//
// The queue is bounded by bytes: a producer that outruns the disk waits for room. The writer
// takes the blocks in runs of about kWakeBytes. A write
// error ends the writing and is kept: WaitWritten then answers false, so that a broken file
// is never announced.
class CFileSaver : public CThread {
public:
    static CFileSaver& Instance();

    CFileSaver();
    ~CFileSaver() override;

    // Most bytes waiting for the disk before Set waits.
    static constexpr size_t kQueueBytesBound = 16u << 20;
    // Bytes waiting before Set wakes the writer (Finish wakes it for the rest).
    static constexpr size_t kWakeBytes = 1u << 20;
    // Room left on the disk beyond the file itself.
    static constexpr uint64_t kDiskReserve = 1u << 20;

    // "RamDumpData_<local time>.bin" in the folder (the data folder's "RamDump" when empty).
    // Closes a file still open first. False when the file cannot be created.
    bool New(const std::string& folder = {});
    // False when the disk holding the file lacks room for that many more bytes.
    bool HasRoomFor(uint64_t bytes) const;
    // Queues a block. A length of 0 queues nothing and returns false; false also when the
    // writer has failed or was stopped.
    bool Set(std::shared_ptr<DATAPACKAGE> package);
    bool Set(const uint8_t* bytes, uint32_t length);
    // No more blocks will come.
    void Finish();
    // After Finish: waits until the writer has ended and its thread is gone; true when every
    // block was written and the file has its final name.
    bool WaitWritten();
    // Stops the writer; a dump not yet complete is dropped.
    void CloseFile();
    // Closes the file and deletes it (an incomplete dump).
    void RemoveFile();
    // The final name of the dump.
    std::string GetPath() const;
    bool HasFailed() const { return m_failed.load(); }

    void StopThread(bool wait = true) override;

protected:
    void Process() override;

private:
    // Takes the next block; null when the writer should end.
    std::shared_ptr<DATAPACKAGE> Take();
    void Write(const DATAPACKAGE& package);
    // Gives the file its final name when complete, else drops it; false when that fails.
    bool CloseOpenFile(bool complete);
    void DiscardQueued();

    std::mutex m_writeMutex; // the file
    std::deque<std::shared_ptr<DATAPACKAGE>> m_queue;
    size_t m_queuedBytes = 0;
    mutable std::mutex m_queueMutex;
    std::condition_variable m_cond;
    CReplacingFile m_file;
    std::string m_path; // under m_queueMutex
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_failed{false};
    bool m_writerEnded = true; // under m_queueMutex
    bool m_cleanEnd = false;   // under m_queueMutex: every block written and closed
};
