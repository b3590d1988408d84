#include "COmnitraceFile.h"

#include "CDiskManager.h"
#include "COpenFileRegistry.h"
#include "core/CLog.h"
#include "core/CNotifierHost.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"
#include "platform/CFileException.h"
#include "platform/CReplacingFile.h"
#include "trace/message/CMessageBlockAllocator.h"
#include "trace/message/CZIRKMessage.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little, "logs are little-endian");

std::recursive_mutex COmnitraceFile::m_lockWrite;

namespace {

constexpr unsigned kHead = CZIRKMessage::kRecordHeadSize;
constexpr unsigned kTail = CZIRKMessage::kRecordTailSize;
constexpr unsigned kRecordLengthAt = 24;
constexpr unsigned kPcTimeAt = 8;
constexpr unsigned kWordInTail = 12; // protocol | flag << 16
static_assert(CLogFileBuffer::kDefaultSize >= kHead + CZIRKMessage::kMaxRecordData + kTail,
              "the biggest record is built in the write buffer in one piece");
// A header begins with its version text: a length byte, then "Header Version ...".
constexpr char kHeaderMark[] = "Header";
constexpr size_t kHeaderMarkAt = 1;
constexpr size_t kHeaderMarkLength = sizeof kHeaderMark - 1;
// How far from the end a header behind damaged records is looked for.
constexpr uint64_t kHeaderSearch = 64 * 1024;
// A writer that stops leaves at most one record unfinished.
constexpr uint64_t kLargestRecord = kHead + CZIRKMessage::kMaxRecordData + kTail;

// What a writer puts into a record's fixed fields; the year, the length and the numbers
// after the data may be anything.
struct FieldRule {
    unsigned at;
    unsigned size;
    int64_t low;
    int64_t high;
};
constexpr FieldRule kRecordHeadRules[] = {
    {0, 4, 0, 3},    // source: 1 the device, 3 a command's echo, 0 none
    {4, 4, -1, 2},   // device slot, or none
    {10, 2, 1, 12},  // month
    {12, 2, 0, 6},   // day of the week
    {14, 2, 1, 31},  // day
    {16, 2, 0, 23},  // hour
    {18, 2, 0, 59},  // minute
    {20, 2, 0, 59},  // second
    {22, 2, 0, 999}, // milliseconds
};
constexpr FieldRule kConstantRule{0, 4, 1, 1};

// True when the held bytes of a little-endian field can begin a value the rule allows: a
// field the file holds only in part is checked as far as it goes.
bool FieldCanHold(const uint8_t* field, uint64_t held, const FieldRule& rule)
{
    const size_t n = static_cast<size_t>(std::min<uint64_t>(held, rule.size));
    for (int64_t v = rule.low; v <= rule.high; ++v)
        if (std::memcmp(&v, field, n) == 0)
            return true;
    return false;
}

template <typename T>
T RecordField(const uint8_t* in)
{
    T value;
    std::memcpy(&value, in, sizeof value);
    return value;
}

int Cause(int error, bool sharing = false)
{
    return CFileException::CauseOf(error, sharing);
}

bool SameFile(const CFile& a, const CFile& b)
{
    struct stat sa{}, sb{};
    return fstat(a.Handle(), &sa) == 0 && fstat(b.Handle(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Copies count bytes from the source's position to the destination's, in pieces of the
// buffer's size; throws when the source ends first.
void CopyBytes(CFile& source, CFile& destination, uint64_t count, std::vector<uint8_t>& buffer)
{
    while (count > 0) {
        const auto piece = static_cast<unsigned>(std::min<uint64_t>(count, buffer.size()));
        const unsigned got = source.Read(buffer.data(), piece);
        if (got == 0)
            throw CFileException(EIO, source.GetFilePath(), "the file ended early");
        destination.Write(buffer.data(), got);
        count -= got;
    }
}

// Why a merge may not write to destination: something other than a regular file has its
// name (a folder, a FIFO that would block the probe below, a device). Empty when it may.
std::string NoMergeDestination(const std::string& destination)
{
    struct stat st{};
    if (stat(destination.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    return destination + ": not a regular file (" + CFile::KindOf(st.st_mode) + ")";
}

// True when another handle holds the file for writing; false also when it does not exist.
bool HeldByWriter(const std::string& path)
{
    CFile probe;
    return probe.Open(path, CFile::modeRead | CFile::shareDenyNone) && probe.OthersDenyWrite();
}

} // namespace

COmnitraceFile::COmnitraceFile() = default;

COmnitraceFile::~COmnitraceFile()
{
    try {
        m_buffer.Sync();
    } catch (const std::exception& e) {
        ZLOG_WARNING("Records of %s not written: %s", m_fileName.c_str(), e.what());
    }
    Unregister();
}

// ---- opening ----

int COmnitraceFile::Open(const std::string& path, int write, int truncate, int readOnly)
{
    if (path.empty())
        return 0;
    if (IsOpen())
        Close();
    m_fileName = path;
    m_writing = write ? 1 : 0;
    m_readOnly = !write && readOnly;
    m_recovered = m_repaired = false;
    m_headerFound = m_cut = false;
    m_soundEnd = kFirstRecord;
    m_lastError.clear();

    unsigned flags = m_readOnly ? modeRead : modeReadWrite;
    flags |= write ? shareDenyWrite : shareDenyNone;
    if (write)
        flags |= truncate ? modeCreate : modeCreate | modeNoTruncate;
    OpenError error;
    if (!CFile::Open(path, flags, &error)) {
        ZLOG_WARNING("Open file %s error: %d, %d", path.c_str(), Cause(error.error, error.sharingViolation), error.error);
        m_lastError = error.text;
        return 0;
    }
    try {
        m_header.ResetHeader();
        const bool started = !write ? StartReading() : truncate ? StartNewLog() : StartAppending();
        if (started) {
            if (write)
                Register();
            return 1;
        }
        if (m_lastError.empty())
            m_lastError = "cannot open " + path;
    } catch (const CFileException& e) {
        ZLOG_WARNING("File error:%d, %d", Cause(e.Error()), e.Error());
        m_lastError = e.what();
    } catch (const std::exception& e) {
        ZLOG_WARNING("Open file error: %d", errno);
        m_lastError = e.what();
    }
    m_buffer.Drop();
    try {
        CFile::Close();
    } catch (const std::exception&) {
        // the open already failed
    }
    return 0;
}

bool COmnitraceFile::StartNewLog()
{
    m_header.ResetHeader();
    CFile::SetLength(0);
    CFile::SeekToBegin();
    const uint32_t zero = 0;
    CFile::Write(&zero, sizeof zero);
    m_headerOffset = 0;
    return true;
}

bool COmnitraceFile::StartAppending()
{
    const uint64_t length = CFile::GetLength();
    if (length < kFirstRecord)
        return StartNewLog();
    uint32_t offset = ReadOffsetWord();
    if (!ReadHeaderAt(offset, m_header)) {
        ZLOG_AS(LL_WARNING, "COmnitraceFile::Open", "File might be corrupt! %s ", m_fileName.c_str());
        m_header.ResetHeader();
        if (!RepairLogFile(true))
            return false;
        offset = m_headerOffset;
    }
    // The old header is cut off; new records go where it was, and Close writes it again.
    CFile::SetLength(offset);
    CFile::SeekToEnd();
    return true;
}

bool COmnitraceFile::StartReading()
{
    const uint64_t length = CFile::GetLength();
    m_headerOffset = length >= kFirstRecord ? ReadOffsetWord() : 0;
    // A writer may be changing the log: what it wrote so far is read, nothing is repaired.
    if (length >= kFirstRecord && OthersDenyWrite()) {
        ZLOG_INFO("%s is being written; reading its complete records", m_fileName.c_str());
        return RecoverInMemory();
    }
    // A writer that died before its first record leaves the zero offset word alone: a log with
    // no records yet, which a repair finishes.
    if (length == kFirstRecord && m_headerOffset == 0)
        return m_readOnly ? RecoverInMemory() : RepairLogFile(true) != 0;
    if (length <= kFirstRecord) {
        Fail(m_fileName + " holds no records");
        return false;
    }
    if (ReadHeaderAt(m_headerOffset, m_header)) {
        m_headerFound = true;
        CFile::Seek(kFirstRecord, begin);
        return true;
    }
    ZLOG_AS(LL_WARNING, "COmnitraceFile::Open", "File might be corrupt! %s ", m_fileName.c_str());
    m_header.ResetHeader();
    return m_readOnly ? RecoverInMemory() : RepairLogFile(true) != 0;
}

uint32_t COmnitraceFile::ReadOffsetWord()
{
    uint32_t offset = 0;
    CFile::SeekToBegin();
    if (CFile::Read(&offset, sizeof offset) != sizeof offset)
        offset = 0;
    return offset;
}

// True when a header reads at offset through its creation time (the extension as far as it
// goes). Bytes may follow it, unless they are a record: an appending writer that died leaves
// the old offset pointing at its first record, which may read as a header too. A header found
// by searching must end the file.
bool COmnitraceFile::ReadHeaderAt(uint64_t offset, COmnitraceFileHeaderEx& into, HeaderEnd end)
{
    const uint64_t length = CFile::GetLength();
    if (offset < kFirstRecord || offset >= length)
        return false;
    std::lock_guard lock(m_lockWrite);
    CFile::Seek(static_cast<int64_t>(offset), begin);
    uint64_t endsAt = 0;
    {
        // No more read-ahead than the file holds: the search in a damaged tail reads a header
        // at every mark it finds.
        CArchive ar(this, CArchive::load, static_cast<unsigned>(std::min<uint64_t>(kHeaderBufferSize, length - offset)));
        try {
            into.Serialize(ar);
        } catch (const CArchiveException&) {
            return false;
        }
        endsAt = ar.Tell();
        ar.Close();
    }
    if (endsAt == length)
        return true;
    return end == HeaderEnd::anywhere && !RecordAt(offset);
}

// True when a whole record with its constant 1 begins at offset, or one that the end of the
// file cuts short.
bool COmnitraceFile::RecordAt(uint64_t offset)
{
    const uint64_t length = CFile::GetLength();
    uint8_t head[kHead];
    CFile::Seek(static_cast<int64_t>(offset), begin);
    if (CFile::Read(head, kHead) != kHead)
        return RecordCanBeginAt(offset);
    const uint64_t size = kHead + CZIRKMessage::StoredDataBytes(RecordField<uint32_t>(head + kRecordLengthAt)) + kTail;
    if (offset + size > length)
        return RecordCanBeginAt(offset);
    uint32_t constant = 0;
    CFile::Seek(static_cast<int64_t>(offset + size - kTail), begin);
    return CFile::Read(&constant, sizeof constant) == sizeof constant && constant == 1;
}

// True when the bytes from offset can be a record as far as the file holds them: its fixed
// fields hold what a writer writes, and its constant, where held, is 1.
bool COmnitraceFile::RecordCanBeginAt(uint64_t offset)
{
    const uint64_t length = CFile::GetLength();
    uint8_t head[kHead] = {};
    CFile::Seek(static_cast<int64_t>(offset), begin);
    const unsigned held = CFile::Read(head, kHead);
    for (const FieldRule& rule : kRecordHeadRules)
        if (held > rule.at && !FieldCanHold(head + rule.at, held - rule.at, rule))
            return false;
    if (held < kHead)
        return true;
    const uint64_t constantAt = offset + kHead + CZIRKMessage::StoredDataBytes(RecordField<uint32_t>(head + kRecordLengthAt));
    if (constantAt >= length)
        return true;
    uint8_t constant[4] = {};
    CFile::Seek(static_cast<int64_t>(constantAt), begin);
    return FieldCanHold(constant, CFile::Read(constant, sizeof constant), kConstantRule);
}

bool COmnitraceFile::RecoverInMemory()
{
    COmnitraceFileHeaderEx found;
    const ScanResult scan = ScanRecords(found);
    if (scan.recordsEnd > UINT32_MAX) {
        Fail(m_fileName + " passes 4 GiB");
        return false;
    }
    if (scan.headerRead)
        m_header = found;
    else
        RebuildHeader(scan);
    m_header.AddDefaultDeviceIfNone();
    m_headerOffset = static_cast<uint32_t>(scan.recordsEnd);
    m_recovered = true;
    m_headerFound = scan.headerRead;
    m_soundEnd = scan.soundEnd;
    m_cut = !m_headerFound && IsCutLog(scan.soundEnd);
    CFile::Seek(kFirstRecord, begin);
    return true;
}

bool COmnitraceFile::LooksLikeLog() const
{
    return !m_recovered || m_headerFound || m_cut || (m_soundEnd - kFirstRecord) * 2 >= GetLength();
}

// A writer that stopped leaves a sound first record, or the start of one, and after its last
// sound record less than one record. Other files (random bytes, text) fail the first record.
bool COmnitraceFile::IsCutLog(uint64_t soundEnd)
{
    return CFile::GetLength() - soundEnd < kLargestRecord && RecordCanBeginAt(kFirstRecord);
}

// ---- repair ----

int COmnitraceFile::RepairLogFile()
{
    return RepairLogFile(false);
}

int COmnitraceFile::RepairLogFile(bool takeFoundHeader)
{
    if (!IsOpen())
        return 0;
    std::lock_guard lock(m_lockWrite);
    const unsigned flags = GetOpenFlags();
    try {
        m_buffer.Sync();
        // A log of its offset word alone is finished only when no writer holds it and the word is
        // still the zero a new log begins with.
        const uint64_t length = CFile::GetLength();
        if (length < kFirstRecord || (length == kFirstRecord && (m_writing || ReadOffsetWord() != 0))) {
            CFile::Close();
            return 0;
        }
        // A reader takes the log for itself; this fails while a writer holds it.
        if (!m_writing && !ReopenBase(modeReadWrite | shareDenyWrite)) {
            ZLOG_WARNING("Cannot repair %s: %s", m_fileName.c_str(), m_lastError.c_str());
            return 0;
        }
        COmnitraceFileHeaderEx found;
        const ScanResult scan = ScanRecords(found);
        if (scan.recordsEnd > UINT32_MAX)
            throw CFileException(EFBIG, m_fileName, "the log passes 4 GiB");
        if (takeFoundHeader && scan.headerRead)
            m_header = found;
        else if (takeFoundHeader)
            RebuildHeader(scan);
        CFile::SetLength(scan.recordsEnd);
        m_headerOffset = static_cast<uint32_t>(scan.recordsEnd);
        CFile::SeekToBegin();
        CFile::Write(&m_headerOffset, sizeof m_headerOffset);
        WriteHeaderAtEnd();
        CFile::Flush();
        // Open reads back what it repaired, so it holds at least the default device entry.
        if (takeFoundHeader)
            m_header.AddDefaultDeviceIfNone();
        if (!m_writing && !ReopenBase(flags))
            return 0;
        CFile::Seek(kFirstRecord, begin);
        m_recovered = false;
        m_repaired = true;
        ZLOG_INFO("Repair file %s done, header offset:%d", m_fileName.c_str(), m_headerOffset);
        return 1;
    } catch (const std::exception& e) {
        ZLOG_WARNING("Repair of %s failed: %s", m_fileName.c_str(), e.what());
        m_lastError = e.what();
        m_buffer.Drop();
        try {
            CFile::Close();
        } catch (const std::exception&) {
            // already failing
        }
        return 0;
    }
}

bool COmnitraceFile::ReopenBase(unsigned flags)
{
    CFile::Close();
    OpenError error;
    if (CFile::Open(m_fileName, flags, &error))
        return true;
    m_lastError = error.text;
    return false;
}

// Walks the records from the first one and says where the sound ones end, and what follows:
// nothing, a header (read into foundHeader when whole), a record cut short (dropped), or
// damage (kept: every byte stays).
COmnitraceFile::ScanResult COmnitraceFile::ScanRecords(COmnitraceFileHeaderEx& foundHeader)
{
    ScanResult result;
    const uint64_t length = CFile::GetLength();
    CFile::Seek(kFirstRecord, begin);
    m_buffer.StartReading(length);
    uint32_t size = 0;
    const uint8_t* record = nullptr;
    while ((record = PeekRecord(length, size)) != nullptr && RecordField<uint32_t>(record + size - kTail) == 1) {
        if (!result.anyRecord)
            result.firstTime.Load(record + kPcTimeAt);
        result.anyRecord = true;
        result.devices.Note(RecordField<int32_t>(record), RecordField<int32_t>(record + 4),
                            RecordField<uint32_t>(record + size - kTail + kWordInTail));
        m_buffer.Advance(size);
    }
    result.recordsEnd = result.soundEnd = m_buffer.Position();
    const bool cut = record == nullptr;
    const uint8_t* mark = m_buffer.Peek(kHeaderMarkAt + kHeaderMarkLength);
    m_buffer.Sync();
    if (result.recordsEnd == length) {
        result.kind = Scan::clean;
    } else if (mark && std::memcmp(mark + kHeaderMarkAt, kHeaderMark, kHeaderMarkLength) == 0) {
        result.kind = Scan::header;
        result.headerRead = ReadHeaderAt(result.recordsEnd, foundHeader);
    } else if (cut) {
        result.kind = Scan::cutRecord;
        ZLOG_WARNING("%s: the record at %llu is cut short; it is dropped", m_fileName.c_str(),
                     static_cast<unsigned long long>(result.recordsEnd));
    } else {
        result.kind = Scan::damaged;
        ZLOG_WARNING("%s: records damaged from offset %llu; kept as they are", m_fileName.c_str(),
                     static_cast<unsigned long long>(result.recordsEnd));
        result.headerRead = FindHeaderInTail(result.recordsEnd, foundHeader, result.recordsEnd);
        if (!result.headerRead)
            result.recordsEnd = length;
    }
    return result;
}

// What the writer would have written, as far as the records tell: the time of the first one
// (when it is a date) and the devices as an index build finds them, named as the Logger names
// them. Without records the header stays a fresh one.
void COmnitraceFile::RebuildHeader(const ScanResult& scan)
{
    m_header.ResetHeader();
    if (!scan.anyRecord)
        return;
    const CSystemTime& t = scan.firstTime;
    if (t.wYear != 0 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 && t.wDay <= 31)
        m_header.SetCreateTime(t);
    m_header.EraseAllDeviceInfo();
    for (const auto& [device, value] : scan.devices.Seen())
        m_header.SetDeviceInfo(CDeviceInfo(device, value, "UE" + std::to_string(device)));
}

// Behind damaged records a whole header may still end the file: it is looked for in the last
// bytes, from the earliest place on, and must read to the very end (the text it begins with
// may as well be record data).
bool COmnitraceFile::FindHeaderInTail(uint64_t from, COmnitraceFileHeaderEx& foundHeader, uint64_t& at)
{
    const uint64_t length = CFile::GetLength();
    const uint64_t start = std::max(from, length > kHeaderSearch ? length - kHeaderSearch : 0);
    std::string tail(static_cast<size_t>(length - start), '\0');
    CFile::Seek(static_cast<int64_t>(start), begin);
    tail.resize(CFile::Read(tail.data(), static_cast<unsigned>(tail.size())));
    for (size_t p = tail.find(kHeaderMark, kHeaderMarkAt); p != std::string::npos; p = tail.find(kHeaderMark, p + 1)) {
        const uint64_t candidate = start + p - kHeaderMarkAt;
        COmnitraceFileHeaderEx header;
        if (ReadHeaderAt(candidate, header, HeaderEnd::atFileEnd)) {
            foundHeader = header;
            at = candidate;
            return true;
        }
    }
    return false;
}

// The whole record at the reading position, in the buffer, when it ends by limit.
inline const uint8_t* COmnitraceFile::PeekRecord(uint64_t limit, uint32_t& size)
{
    const uint8_t* head = m_buffer.Peek(kHead);
    if (!head)
        return nullptr;
    size = kHead + CZIRKMessage::StoredDataBytes(RecordField<uint32_t>(head + kRecordLengthAt)) + kTail;
    if (m_buffer.Position() + size > limit)
        return nullptr;
    return m_buffer.Peek(size);
}

// ---- reading records ----

// The whole record at the reading position, before the header; null at the header.
inline const uint8_t* COmnitraceFile::PeekNextRecord(uint32_t& size)
{
    if (!IsOpen())
        return nullptr;
    if (!m_buffer.Reading()) {
        m_buffer.Sync();
        m_buffer.StartReading(m_headerOffset);
    }
    return PeekRecord(m_headerOffset, size);
}

int COmnitraceFile::GetNextRecordInfo(RecordInfo& info)
{
    uint32_t size = 0;
    const uint8_t* record = PeekNextRecord(size);
    if (!record)
        return 0;
    const uint8_t* tail = record + size - kTail;
    info.offset = m_buffer.Position();
    info.size = size;
    info.source = RecordField<int32_t>(record);
    info.device = RecordField<int32_t>(record + 4);
    info.dataLength = RecordField<uint32_t>(record + kRecordLengthAt);
    info.constant = RecordField<uint32_t>(tail);
    info.number = RecordField<uint64_t>(tail + 4);
    info.word = RecordField<uint32_t>(tail + 12);
    m_buffer.Advance(size);
    return 1;
}

const uint8_t* COmnitraceFile::TakeNextRecord(uint32_t& size)
{
    const uint8_t* record = PeekNextRecord(size);
    if (record)
        m_buffer.Advance(size);
    return record;
}

const uint8_t* COmnitraceFile::TakeNextRecords(size_t count, size_t& bytes, size_t& records)
{
    uint32_t size = 0;
    const uint8_t* first = PeekNextRecord(size);
    bytes = 0;
    records = 0;
    if (!first)
        return nullptr;
    // The first record is held whole; those after it only as far as the buffer holds them.
    const uint64_t position = m_buffer.Position();
    const size_t end = static_cast<size_t>(
        std::min<uint64_t>(m_buffer.HeldBytes(), m_headerOffset > position ? m_headerOffset - position : 0));
    size_t at = size;
    records = 1;
    while (records < count && at + kHead <= end) {
        const size_t next = CZIRKMessage::RecordSize(first + at);
        if (at + next > end)
            break;
        at += next;
        ++records;
    }
    m_buffer.Advance(at);
    bytes = at;
    return first;
}

int COmnitraceFile::GetNextMessage(const std::shared_ptr<CZIRKMessage>& message)
{
    uint32_t size = 0;
    const uint8_t* record = message ? PeekNextRecord(size) : nullptr;
    if (!record)
        return 0;
    const uint32_t stored = size - kHead - kTail;
    // Copied into the message's own buffer, which it keeps when it is read into again.
    message->LoadRecordParts(record, stored != 0 ? record + kHead : nullptr, record + kHead + stored);
    m_buffer.Advance(size);
    return 1;
}

namespace {

// Whether the buffer holds the whole record at its reading position and it ends by limit;
// no call, so that a reader's common case needs no frame, and no pointer to test for null.
inline bool HeldRecord(const CLogFileBuffer& buffer, uint64_t limit, const uint8_t*& record, uint32_t& size)
{
    const size_t held = buffer.HeldBytes();
    if (held < kHead)
        return false;
    record = buffer.Next();
    size = kHead + CZIRKMessage::StoredDataBytes(RecordField<uint32_t>(record + kRecordLengthAt)) + kTail;
    return held >= size && buffer.Position() + size <= limit;
}

// The message of a record the buffer still holds (it stays there until the next peek), built
// inline: the common way makes no call but the data's copy.
[[gnu::always_inline]] inline std::shared_ptr<CZIRKMessage> MessageOf(const uint8_t* record, uint32_t size)
{
    return CZIRKMessage::FromWholeRecord(record, size - kHead - kTail);
}

} // namespace

// The buffer's fill or start is out of line, so that the common way, a record the buffer holds,
// keeps a small frame.
std::shared_ptr<CZIRKMessage> COmnitraceFile::GetNextMessage()
{
    const uint8_t* record = nullptr;
    uint32_t size = 0;
    if (IsOpen() && HeldRecord(m_buffer, m_headerOffset, record, size)) [[likely]] {
        m_buffer.Advance(size);
        return MessageOf(record, size);
    }
    return NextMessageBeyondHeld();
}

__attribute__((noinline)) std::shared_ptr<CZIRKMessage> COmnitraceFile::NextMessageBeyondHeld()
{
    uint32_t size = 0;
    const uint8_t* record = PeekNextRecord(size);
    if (!record)
        return nullptr;
    m_buffer.Advance(size);
    return MessageOf(record, size);
}

// ---- writing ----

int COmnitraceFile::WriteMessage(const CZIRKMessage& message)
{
    if (!IsOpen() || !m_writing)
        return 0;
    const uint32_t stored = CZIRKMessage::StoredDataBytes(message.GetDataLength());
    try {
        if (!m_buffer.Writing())
            m_buffer.StartWriting();
        if (m_buffer.Position() + kHead + stored + kTail > kMaxRecordsEnd) {
            ZLOG_WARNING("%s is full: a log may not pass 4 GiB; record %llu not written", m_fileName.c_str(),
                         static_cast<unsigned long long>(message.GetMessageNumber()));
            return 0;
        }
        // The record is built in place in the buffer.
        uint8_t* record = m_buffer.Append(kHead + stored + kTail);
        message.StoreRecordParts(*reinterpret_cast<uint8_t(*)[kHead]>(record),
                                 *reinterpret_cast<uint8_t(*)[kTail]>(record + kHead + stored));
        if (stored != 0)
            std::memcpy(record + kHead, message.GetRawData(), stored);
        return 1;
    } catch (const std::exception& e) {
        ZLOG_WARNING("Write to %s failed: %s", m_fileName.c_str(), e.what());
        return 0;
    }
}

void COmnitraceFile::WriteHeaderAtEnd()
{
    CFile::SeekToEnd();
    m_inHeader = true;
    try {
        CArchive ar(this, CArchive::store, kHeaderBufferSize);
        m_header.Serialize(ar);
        ar.Close();
    } catch (...) {
        m_inHeader = false;
        throw;
    }
    m_inHeader = false;
}

// ---- finishing ----

void COmnitraceFile::Close()
{
    (void)CloseChecked();
}

bool COmnitraceFile::CloseChecked()
{
    if (!IsOpen()) {
        Unregister();
        return true;
    }
    bool done = false;
    try {
        done = m_writing ? FinishWriting() : RewriteHeader();
        CFile::Close();
    } catch (const CFileException& e) {
        ZLOG_AS(LL_WARNING, "COmnitraceFile::Close", "Close omnitrace file failed!, cause: %d, %.512s ", Cause(e.Error()),
                e.what());
        m_lastError = e.what();
        done = false;
    } catch (const std::exception& e) {
        ZLOG_AS(LL_WARNING, "COmnitraceFile::Close", "Close omnitrace file failed! err:%d", errno);
        m_lastError = e.what();
        done = false;
    }
    m_buffer.Drop();
    try {
        CFile::Close();
    } catch (const std::exception&) {
        // reported above
    }
    Unregister();
    return done;
}

bool COmnitraceFile::FinishWriting()
{
    m_buffer.Sync();
    CFile::Flush();
    const uint64_t length = CFile::SeekToEnd();
    if (length > UINT32_MAX)
        throw CFileException(EFBIG, m_fileName, "the log passes 4 GiB");
    m_headerOffset = static_cast<uint32_t>(length);
    WriteHeaderAtEnd();
    CFile::Flush();
    CFile::SeekToBegin();
    CFile::Write(&m_headerOffset, sizeof m_headerOffset);
    return true;
}

// A reader with write access writes its header back as held; a read-only reader and a
// reader of a log it could not trust leave the file alone.
bool COmnitraceFile::RewriteHeader()
{
    m_buffer.Sync();
    if (m_readOnly || m_recovered || m_fileName.empty())
        return true;
    std::lock_guard lock(m_lockWrite);
    if (ReadOffsetWord() != m_headerOffset || m_headerOffset < kFirstRecord) {
        ZLOG_WARNING("%s changed while it was read; its header is left as it is", m_fileName.c_str());
        return false;
    }
    CFile::SetLength(m_headerOffset);
    WriteHeaderAtEnd();
    CFile::Flush();
    return true;
}

int COmnitraceFile::ToReading()
{
    if (!IsOpen() || !m_writing)
        return 0;
    try {
        m_buffer.Sync();
        CFile::Flush();
        if (CFile::GetLength() == kFirstRecord) {
            CFile::Close();
            Unregister();
            if (std::remove(m_fileName.c_str()) != 0)
                ZLOG_WARNING("Cannot delete the empty log %s: %s", m_fileName.c_str(), std::strerror(errno));
            return 0;
        }
        FinishWriting();
        CFile::Flush();
        m_writing = 0;
        m_readOnly = false;
        Unregister();
        if (!ReopenBase(modeReadWrite | shareDenyNone))
            return 0;
        CFile::Seek(m_headerOffset, begin);
        return 1;
    } catch (const std::exception& e) {
        ZLOG_WARNING("Cannot turn %s to reading: %s", m_fileName.c_str(), e.what());
        m_lastError = e.what();
        return 0;
    }
}

int COmnitraceFile::ToWriting()
{
    if (m_writing)
        return 0;
    Close();
    OpenError error;
    if (!CFile::Open(m_fileName, modeReadWrite | shareDenyWrite, &error)) {
        ZLOG_ERROR("Open file %s error, reason:%d", m_fileName.c_str(), error.error);
        m_lastError = error.text;
        CNotifierHost::Instance().Show("Error re-opening file for writing.", "ZIRK", INotifier::Error);
        return 0;
    }
    try {
        m_writing = 1;
        m_readOnly = false;
        COmnitraceFileHeaderEx onDisk;
        uint32_t offset = ReadOffsetWord();
        if (!ReadHeaderAt(offset, onDisk)) {
            // The header in memory stays; the file gets a sound end first.
            if (!RepairLogFile(false))
                return 0;
            offset = m_headerOffset;
        }
        m_headerOffset = offset;
        CFile::SetLength(offset);
        CFile::SeekToEnd();
        Register();
        return 1;
    } catch (const std::exception& e) {
        ZLOG_WARNING("Cannot turn %s to writing: %s", m_fileName.c_str(), e.what());
        m_lastError = e.what();
        CFile::Close();
        return 0;
    }
}

// ---- plain file operations ----

long COmnitraceFile::Seek(long offset, unsigned from)
{
    if (offset == 0)
        return 0;
    if (offset < 0 && from == begin)
        return static_cast<long>(Seek(static_cast<int64_t>(static_cast<uint32_t>(offset)), begin));
    return static_cast<long>(static_cast<uint32_t>(Seek(static_cast<int64_t>(offset), static_cast<SeekPosition>(from))));
}

uint64_t COmnitraceFile::Seek(int64_t offset, SeekPosition from)
{
    m_buffer.Sync();
    return CFile::Seek(offset, from);
}

uint64_t COmnitraceFile::GetPosition() const
{
    return m_buffer.Reading() || m_buffer.Writing() ? m_buffer.Position() : CFile::GetPosition();
}

uint64_t COmnitraceFile::GetLength() const
{
    const uint64_t length = CFile::GetLength();
    return m_buffer.Writing() ? std::max(length, m_buffer.Position()) : length;
}

void COmnitraceFile::SetLength(uint64_t length)
{
    m_buffer.Sync();
    CFile::SetLength(length);
}

unsigned COmnitraceFile::Read(void* buffer, unsigned count)
{
    m_buffer.Sync();
    return CFile::Read(buffer, count);
}

void COmnitraceFile::Write(const void* buffer, unsigned count)
{
    if (count == 0)
        return;
    m_buffer.Sync();
    const uint64_t limit = m_inHeader ? kMaxLogLength : kMaxRecordsEnd;
    if (CFile::GetPosition() + count > limit)
        throw CFileException(EFBIG, m_fileName, "a log may not pass 4 GiB");
    CFile::Write(buffer, count);
}

void COmnitraceFile::Flush()
{
    m_buffer.Sync();
    CFile::Flush();
}

void COmnitraceFile::WriteHeld()
{
    m_buffer.Sync();
}

void COmnitraceFile::Register()
{
    Unregister();
    m_registered = COpenFileRegistry::Key(m_fileName);
    CDiskManager::ProcessOpenFiles()->Add(m_registered);
}

void COmnitraceFile::Unregister()
{
    if (m_registered.empty())
        return;
    CDiskManager::ProcessOpenFiles()->Remove(m_registered);
    m_registered.clear();
}

void COmnitraceFile::Fail(const std::string& text)
{
    ZLOG_WARNING("%s", text.c_str());
    m_lastError = text;
}

// ---- merges ----

unsigned COmnitraceFile::MergeOmnitraceFiles(const std::string& destination, const std::vector<std::string>& sources,
                                             std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return 0u;
    };
    if (const std::string why = NoMergeDestination(destination); !why.empty())
        return fail(why);
    if (HeldByWriter(destination)) {
        ZLOG_WARNING("Open file %s failed, code:%d", destination.c_str(), EBUSY);
        return fail(destination + " is being written by another program");
    }
    CReplacingFile replacing;
    auto merged = std::make_shared<COmnitraceFile>();
    if (!replacing.Open(destination, CReplacingFile::ModeRule::shared)) {
        ZLOG_WARNING("Open file %s failed, code:%d", destination.c_str(), errno);
        return fail(replacing.GetError());
    }
    if (!merged->Open(replacing.GetTempPath(), 1, 1, 0)) {
        ZLOG_WARNING("Open file %s failed, code:%d", destination.c_str(), errno);
        return fail(merged->GetLastErrorText());
    }
    std::string why;
    try {
        std::vector<uint8_t> buffer(kMergeBufferSize);
        for (const std::string& path : sources) {
            COmnitraceFile source;
            if (!source.Open(path, 0, 0, 1)) {
                ZLOG_WARNING("Open file %s failed, code:%d", path.c_str(), errno);
                why = source.GetLastErrorText();
                break;
            }
            const uint64_t records = source.GetHeaderPosition() - uint64_t{kFirstRecord};
            if (merged->GetPosition() + records > kMaxRecordsEnd) {
                ZLOG_WARNING("Merge to %s failed: the merged log would pass 4 GiB at %s", destination.c_str(), path.c_str());
                why = "the merged log would pass 4 GiB at " + path;
                break;
            }
            source.Seek(int64_t{kFirstRecord}, begin);
            CopyBytes(source, *merged, records, buffer);
            source.Close();
        }
        if (why.empty() && !merged->CloseChecked())
            why = "cannot finish " + destination + ": " + merged->GetLastErrorText();
    } catch (const std::exception& e) {
        ZLOG_WARNING("Merge to %s failed, code:%d (%s)", destination.c_str(), errno, e.what());
        why = e.what();
    }
    merged.reset(); // a failed merge is dropped unfinished
    if (why.empty() && !replacing.Commit()) {
        ZLOG_WARNING("Merge to %s failed, code:%d", destination.c_str(), errno);
        why = replacing.GetError();
    }
    return why.empty() ? 1 : fail(why);
}

unsigned COmnitraceFile::MergeOmnitraceFiles(LogMergeInfo* info)
{
    if (!info || !info->source || !info->destination || !info->source->IsOpen() || !info->destination->IsOpen())
        return 0;
    CFile& source = *info->source;
    CFile& destination = *info->destination;
    try {
        const uint64_t sourceLength = source.GetLength();
        const uint64_t destinationLength = destination.GetLength();
        if (sourceLength <= kFirstRecord || destinationLength < kFirstRecord || SameFile(source, destination))
            return 0;
        uint32_t at = 0;
        destination.SeekToBegin();
        if (destination.Read(&at, sizeof at) != sizeof at || at < kFirstRecord || at > destinationLength)
            return 0;
        if (at + (sourceLength - kFirstRecord) > kMaxRecordsEnd) {
            ZLOG_WARNING("Merge %s and %s failed: the log would pass 4 GiB", destination.GetFilePath().c_str(),
                         source.GetFilePath().c_str());
            return 0;
        }
        source.Seek(kFirstRecord, begin);
        destination.Seek(at, begin);
        std::vector<uint8_t> buffer(kMergeBufferSize);
        CopyBytes(source, destination, sourceLength - kFirstRecord, buffer);
        return 1;
    } catch (const std::exception& e) {
        ZLOG_WARNING("Merge %s and %s failed, code:%d (%s)", destination.GetFilePath().c_str(),
                     source.GetFilePath().c_str(), errno, e.what());
        return 0;
    }
}

unsigned COmnitraceFile::MergeBinLogFiles(const std::string& destination, const std::vector<std::string>& sources,
                                          std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return 0u;
    };
    if (const std::string why = NoMergeDestination(destination); !why.empty())
        return fail(why);
    if (HeldByWriter(destination)) {
        ZLOG_WARNING("Open file %s failed, code:%d", destination.c_str(), EBUSY);
        return fail(destination + " is being written by another program");
    }
    CReplacingFile replacing;
    CFile merged;
    OpenError openError;
    if (!replacing.Open(destination, CReplacingFile::ModeRule::shared)) {
        ZLOG_WARNING("Open file %s failed, code:%d", destination.c_str(), errno);
        return fail(replacing.GetError());
    }
    if (!merged.Open(replacing.GetTempPath(), modeCreate | modeWrite | shareDenyWrite, &openError)) {
        ZLOG_WARNING("Open file %s failed, code:%d", destination.c_str(), errno);
        return fail(openError.text);
    }
    std::string why;
    try {
        std::vector<uint8_t> buffer(kMergeBufferSize);
        for (const std::string& path : sources) {
            CFile source;
            if (!source.Open(path, modeRead | shareDenyNone, &openError)) {
                ZLOG_WARNING("Open file %s failed, code:%d", path.c_str(), errno);
                why = openError.text;
                break;
            }
            CopyBytes(source, merged, source.GetLength(), buffer);
        }
        merged.Close();
    } catch (const std::exception& e) {
        ZLOG_WARNING("merge bin file error:%d (%s)", errno, e.what());
        why = e.what();
    }
    if (why.empty() && !replacing.Commit()) {
        ZLOG_WARNING("merge bin file error:%d", errno);
        why = replacing.GetError();
    }
    return why.empty() ? 1 : fail(why);
}

unsigned COmnitraceFile::MergeBinLogFiles(const std::string& destination, const std::string& source)
{
    CFile from;
    if (!from.Open(source, modeRead | shareDenyNone)) {
        ZLOG_WARNING("Open file %s failed, code:%d", source.c_str(), errno);
        return 0;
    }
    CFile to;
    const unsigned flags = modeCreate | modeNoTruncate | modeReadWrite | shareDenyWrite;
    if (!to.Open(destination, flags)) {
        ZLOG_WARNING("Open file %s failed, code:%d", destination.c_str(), errno);
        return 0;
    }
    if (SameFile(from, to)) {
        ZLOG_WARNING("merge bin file error: %s is its own source", destination.c_str());
        return 0;
    }
    uint64_t oldLength = 0;
    try {
        oldLength = to.SeekToEnd();
        std::vector<uint8_t> buffer(kMergeBufferSize);
        CopyBytes(from, to, from.GetLength(), buffer);
        return 1;
    } catch (const std::exception& e) {
        ZLOG_WARNING("merge bin file error:%d (%s)", errno, e.what());
        try {
            to.SetLength(oldLength);
        } catch (const std::exception&) {
            // the destination keeps what was written
        }
        return 0;
    }
}
