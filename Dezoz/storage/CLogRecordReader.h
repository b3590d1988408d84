#pragma once
#include "storage/CLogExtFile.h"
#include "storage/COmnitraceFile.h"

#include <cstdint>
#include <memory>
#include <string>

class CZIRKMessage;

// Reads single messages of a saved log by number: the index (.lif) gives the record's
// offset, the record is read through a loading archive with a 4,096-byte buffer. The callers
// word their own log lines from the results.
//
// One thread uses an object at a time; the files stay open until it is destroyed.
class CLogRecordReader {
public:
    enum class Result {
        ok,
        missing,    // the index has no element with this number
        unreadable, // the record was read but breaks a bound
        failed,     // reading threw (short record, I/O error); Errno() says why
    };

    // indexUser names the index's reader in its logs.
    explicit CLogRecordReader(std::string indexUser);

    // Both false with Errno() set.
    bool OpenIndex(const std::string& logPath);
    bool OpenLog(const std::string& logPath);
    // The index's first and last numbers; false when it names none.
    bool Range(uint64_t& first, uint64_t& last);
    // Takes the elements that the index's writer added since it was opened or followed.
    void Follow() { m_index.GetElementCnt(); }

    // A new message read into message; on any other result message is reset.
    Result Read(uint64_t number, std::shared_ptr<CZIRKMessage>& message);
    int Errno() const { return m_errno; }

private:
    CLogExtFile m_index;
    COmnitraceFile m_log;
    int m_errno = 0;
};
