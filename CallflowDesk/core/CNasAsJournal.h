#pragma once
#include "ICallflowRowSink.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// The rows the NAS/AS list received since its last clear, kept on disk so that "Save All Data"
// still has the rows the online list let go of. The file is an unnamed scratch file, gone with
// the journal or the process; each row is its colour (4 bytes) and its four texts, each as a
// 4-byte length and the bytes, all little-endian as the machine writes them.
//
// A failed write ends the journal: later rows are not kept and Read of rows past the last kept
// one fails with the write's reason.
//
// Threading: Append on one thread, Read on any other beside it; a mutex guards the file's end.
class CNasAsJournal {
public:
    CNasAsJournal();
    ~CNasAsJournal();
    CNasAsJournal(const CNasAsJournal&) = delete;
    CNasAsJournal& operator=(const CNasAsJournal&) = delete;

    void Append(const NasAsRow& row);
    // Hands the first count rows to each, in order. False with the reason when the journal lacks
    // some of them (those it has are handed over) or cannot read them.
    bool Read(size_t count, const std::function<void(const NasAsRow&)>& each, std::string& reason);

private:
    bool Open();
    bool WriteBuffer();
    bool Fail(const std::string& what);

    std::mutex m_mutex;
    int m_fd = -1;
    std::string m_buffer;  // rows not yet written
    uint64_t m_size = 0;   // bytes written
    size_t m_rows = 0;     // rows kept, written or buffered
    size_t m_bufferRows = 0;
    std::string m_error;   // the first failure; nothing is kept after it
};
