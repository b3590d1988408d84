#pragma once
#include "CDeviceValues.h"
#include "CLogFileBuffer.h"
#include "COmnitraceFileHeaderEx.h"
#include "platform/CFile.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CArchive;
class CZIRKMessage;

// A log file (.otr): the header offset (32-bit, little-endian) in the first four bytes,
// then the message records back to back, then the header. The offset is 0 while a new log
// is being written; a log whose offset is missing is repaired when it is next opened.
// A header is taken wherever it ends, as long as it reads through its creation time; bytes
// after it are not records, and a repair or rewrite may drop them, never the header.
//
// Offsets are 32-bit, so a log may not pass 4 GiB: writers refuse records beyond
// kMaxRecordsEnd (CFileException with EFBIG from Write, 0 from WriteMessage), which keeps
// room for the header.
//
// Sharing: a writer holds its log with shareDenyWrite. A reader that asked for read-only
// access never changes the file: a damaged log, or one a writer still holds, is read as far
// as its complete records go. A log that a writer holds is never repaired or rewritten by a
// reader, in this process or another.
//
// One thread uses an object at a time.
class COmnitraceFile : public CFile {
public:
    static constexpr uint64_t kMaxLogLength = uint64_t{1} << 32;
    static constexpr uint64_t kHeaderRoom = 64 * 1024;
    static constexpr uint64_t kMaxRecordsEnd = kMaxLogLength - kHeaderRoom;
    static constexpr uint32_t kFirstRecord = 4;
    static constexpr unsigned kMergeBufferSize = 0x400000;
    static constexpr unsigned kHeaderBufferSize = 4096;

    // The single-pair merge's files: both open, usually two logs opened for appending.
    struct LogMergeInfo {
        CFile* source = nullptr;
        CFile* destination = nullptr;
    };

    // The fixed fields of one record, for readers that skip its data.
    struct RecordInfo {
        uint64_t offset = 0;     // where the record starts
        uint32_t size = 0;       // bytes it takes: 49 and the data bytes it carries
        int32_t source = 0;
        int32_t device = 0;
        uint32_t dataLength = 0; // the length field; data follow only for 1 to 65536
        uint64_t number = 0;
        uint32_t word = 0;       // protocol | flag << 16
        uint32_t constant = 0;   // 1 in every sound record
    };

    COmnitraceFile();
    // Writes what is buffered but no header: a log that was being written stays recognisable
    // as unfinished and is repaired when next opened.
    ~COmnitraceFile() override;

    // write: create (truncate) or append; else read, at the first record. readOnly (reading
    // only) opens without write access and never changes the file. 1 on success, 0 on
    // failure (logged; GetLastErrorText says why).
    int Open(const std::string& path, int write, int truncate, int readOnly);
    // Writing: the header at the end and its offset at the start. Reading with write access:
    // the header as held is written back in place. Never throws.
    void Close() override;
    // A log open for writing becomes one open for reading, positioned at its header. A log
    // that holds no record is deleted instead (0).
    int ToReading();
    // A log open for reading becomes one open for appending; its header is kept in memory.
    int ToWriting();
    // Gives the open log a sound offset and header: cuts after the last complete record
    // and writes the header held. 1 when repaired.
    int RepairLogFile();

    // The log's own seek: an offset of 0 stays put and answers 0; a negative offset from the
    // start is an unsigned 32-bit offset. The result is cut to 32 bits.
    long Seek(long offset, unsigned from);
    uint64_t Seek(int64_t offset, SeekPosition from) override;

    uint32_t GetHeaderPosition() const { return m_headerOffset; }
    COmnitraceFileHeaderEx* GetLogFileHeader() { return &m_header; }
    const std::string& GetOmnitraceFileName() const { return m_fileName; }
    const std::string& GetLastErrorText() const { return m_lastError; }
    bool IsWriting() const { return m_writing != 0; }
    // True after Open repaired the file on disk.
    bool WasRepaired() const { return m_repaired; }
    // True when Open found the log damaged or held by a writer and reads it without
    // changing it: only its complete records, with a default header.
    bool IsRecoveredInMemory() const { return m_recovered; }
    // After a read-only open: false when nothing marks the file as a log, that is it has no
    // header, fewer than half of its bytes lie in records that pass the record checks, and it
    // is no cut log (random bytes, or a file of another kind). A cut log is what a writer
    // leaves when it stops: the fields of its first record that the file holds pass the
    // checks, and what follows its sound records is shorter than one largest record.
    bool LooksLikeLog() const;

    // Reads the record at the position into message, which no other thread may hold. 0 at
    // the header, and for a record that runs past it (the position stays). A record whose
    // length breaks a bound gives a message without data; the next call reads the next one.
    // A reader that passes the same message again and again allocates nothing per record:
    // the message keeps its data buffer while the records fit in it.
    int GetNextMessage(const std::shared_ptr<CZIRKMessage>& message);
    // The same record as a new message from the message pool, data inline (one allocation a
    // record); null where the call above answers 0.
    std::shared_ptr<CZIRKMessage> GetNextMessage();
    // The same, without reading the data.
    int GetNextRecordInfo(RecordInfo& info);
    // The same record as the log holds it (size bytes: head, stored data, tail), taken; the
    // bytes stay valid until the next read of this file. Null where GetNextMessage answers 0.
    // A reader that copies records out lets other threads load them (CZIRKMessage::LoadRecord).
    const uint8_t* TakeNextRecord(uint32_t& size);
    // The same for a run of at most count records in a row, as many as the file's buffer holds
    // whole (at least one): their bytes, taken, and how many bytes and records they are.
    const uint8_t* TakeNextRecords(size_t count, size_t& bytes, size_t& records);
    // Appends a record to a log open for writing. 0 (logged) when the log would pass
    // kMaxRecordsEnd or the write failed.
    int WriteMessage(const CZIRKMessage& message);

    uint64_t GetPosition() const override;
    void SetLength(uint64_t length) override;
    uint64_t GetLength() const override;
    unsigned Read(void* buffer, unsigned count) override;
    void Write(const void* buffer, unsigned count) override;
    void Flush() override;
    // Hands the records written so far to the file without a sync to the disk: a process that
    // dies then loses none of them (a machine that stops may).
    void WriteHeld();

    // Joins the records of logs into a new log with a default header. The sources are only
    // read. The destination is written beside its final name and takes it only when every
    // source was copied: 1, else 0 and the destination is as it was.
    // When it fails, *error (if given) says which file and why.
    static unsigned MergeOmnitraceFiles(const std::string& destination, const std::vector<std::string>& sources,
                                        std::string* error = nullptr);
    // Appends the source's bytes from offset 4 to its end at the destination's header offset.
    static unsigned MergeOmnitraceFiles(LogMergeInfo* info);
    // Concatenates raw files; 1 when every source was copied, else 0, the destination is as
    // it was and *error (if given) says which file and why.
    static unsigned MergeBinLogFiles(const std::string& destination, const std::vector<std::string>& sources,
                                     std::string* error = nullptr);
    // Appends a raw file to another, created when missing; 1 when copied, else 0 and the
    // destination keeps its old length.
    static unsigned MergeBinLogFiles(const std::string& destination, const std::string& source);

    // Serialises header reads, repairs and header rewrites across all logs of the process.
    static std::recursive_mutex m_lockWrite;

private:
    enum class Scan { clean, header, cutRecord, damaged };
    struct ScanResult {
        uint64_t recordsEnd = kFirstRecord;
        uint64_t soundEnd = kFirstRecord; // where the records that pass the checks end
        Scan kind = Scan::clean;
        bool headerRead = false; // a complete header followed the records
        bool anyRecord = false;
        CSystemTime firstTime;   // the first sound record's PC time
        CDeviceValues devices;   // of the sound records
    };

    bool StartNewLog();
    bool StartAppending();
    bool StartReading();
    enum class HeaderEnd { anywhere, atFileEnd };
    bool ReadHeaderAt(uint64_t offset, COmnitraceFileHeaderEx& into, HeaderEnd end = HeaderEnd::anywhere);
    bool RecordAt(uint64_t offset);
    bool RecordCanBeginAt(uint64_t offset);
    bool RecoverInMemory();
    bool IsCutLog(uint64_t soundEnd);
    int RepairLogFile(bool takeFoundHeader);
    ScanResult ScanRecords(COmnitraceFileHeaderEx& foundHeader);
    void RebuildHeader(const ScanResult& scan);
    bool FindHeaderInTail(uint64_t from, COmnitraceFileHeaderEx& foundHeader, uint64_t& at);
    const uint8_t* PeekRecord(uint64_t limit, uint32_t& size);
    const uint8_t* PeekNextRecord(uint32_t& size);
    // GetNextMessage when the buffer does not hold the whole record: its fill or start.
    std::shared_ptr<CZIRKMessage> NextMessageBeyondHeld();
    void WriteHeaderAtEnd();
    bool FinishWriting();
    bool RewriteHeader();
    bool CloseChecked();
    bool ReopenBase(unsigned flags);
    uint32_t ReadOffsetWord();
    void Register();
    void Unregister();
    void Fail(const std::string& text);

    COmnitraceFileHeaderEx m_header;
    uint32_t m_headerOffset = 0;
    std::string m_fileName;
    int m_writing = 1;
    bool m_readOnly = false;
    bool m_recovered = false;
    bool m_headerFound = false;
    bool m_cut = false; // recovered, and a cut log
    uint64_t m_soundEnd = kFirstRecord;
    bool m_repaired = false;
    bool m_inHeader = false;  // writing the header: the record limit does not apply
    std::string m_registered; // the path registered as open for writing
    std::string m_lastError;
    mutable CLogFileBuffer m_buffer{*this};
};
