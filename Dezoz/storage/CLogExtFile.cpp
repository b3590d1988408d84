#include "CLogExtFile.h"

#include "CDevPtInfo.h"
#include "CDeviceValues.h"
#include "CDiskManager.h"
#include "COmnitraceFile.h"
#include "COpenFileRegistry.h"
#include "OpenExtFileRegistry.h"
#include "core/CLog.h"
#include "core/FileUtils.h"
#include "platform/CEvent.h"
#include "platform/CFileException.h"
#include "platform/CReplacingFile.h"
#include "trace/message/CZIRKMessage.h"

#include <fmt/printf.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little, "index files are little-endian");
static_assert(sizeof(CLogExtFile::ExtElement) == CLogExtFile::kElementSize);
static_assert(sizeof(CLogExtFile::ExtArea) == CLogExtFile::kAreaSize);

namespace {

constexpr char kSignature[4] = {'L', 'I', 'F', '\0'};
constexpr char kVersion2[4] = {'2', '.', '0', '\0'};
constexpr char kVersion1[4] = {'1', '.', '0', '\0'};
constexpr uint32_t kFirst = CLogExtFile::kHeaderSize; // position of the first element
constexpr uint32_t kStep = CLogExtFile::kElementSize;
constexpr uint32_t kUnchanged = 4;                     // the add value that changes nothing
constexpr uint32_t kFirstRecord = COmnitraceFile::kFirstRecord;
// A lookup reads this many elements on either side of its estimate before it searches
// the whole table.
constexpr int kWindow = 10;
// Far beyond any index's length: the byte whose lock guards the table end, areas and tail.
constexpr off_t kLayoutLockByte = 0x7FFFFFFFFFFE0000LL;
// A build looks at its cancel event before the first record and then every so many.
constexpr uint64_t kCancelPoll = 1024;
constexpr size_t kCopyBlock = 1 << 20;

std::string IndexPath(const std::string& path)
{
    return FileUtils::FullPathWithExtension(path, "lif");
}

// The table end of a file of that length read as elements to its end: whole elements only.
uint32_t WholeTableEnd(uint64_t length)
{
    if (length < kFirst)
        return kFirst;
    return static_cast<uint32_t>(std::min<uint64_t>(kFirst + (length - kFirst) / kStep * kStep, UINT32_MAX - 15));
}

// Writers of an index exclude each other across processes with this lock; readers never take
// it, so they are never refused.
bool TakeWriterLock(int fd)
{
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool SameInode(const std::string& a, const std::string& b)
{
    struct stat sa{}, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

// Writing an index under a temporary name beside it; the index takes its name only when
// finished, so that a failed or cancelled run leaves an earlier index as it was.
class CLogExtFile::Replacement {
public:
    CReplacingFile file;
    CFile held; // the earlier index, held against other writers until it is replaced
};

// Holds the layout lock of an open index: shared to read the layout, exclusive to change it.
// The waits are short: no one holds it beyond one Open, Close or count.
class CLogExtFile::LayoutLock {
public:
    LayoutLock(int fd, bool exclusive) : m_fd(fd) { Set(exclusive ? F_WRLCK : F_RDLCK); }
    ~LayoutLock() { Set(F_UNLCK); }
    LayoutLock(const LayoutLock&) = delete;
    LayoutLock& operator=(const LayoutLock&) = delete;

private:
    void Set(short type)
    {
        struct flock fl{};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = kLayoutLockByte;
        fl.l_len = 1;
        while (fcntl(m_fd, F_OFD_SETLKW, &fl) != 0 && errno == EINTR) {
        }
    }
    int m_fd;
};

CLogExtFile::CLogExtFile(std::string owner) : m_owner(std::move(owner))
{
    ResetHeader();
}

CLogExtFile::~CLogExtFile()
{
    Close();
}

void CLogExtFile::ResetHeader()
{
    std::memcpy(m_header.signature, kSignature, 4);
    std::memcpy(m_header.version, kVersion2, 4);
    m_header.reserved = 0;
    m_header.tableEnd = 0;
}

std::string CLogExtFile::GetVersion() const
{
    return std::string(m_header.version, strnlen(m_header.version, 4));
}

// ---- opening ----

bool CLogExtFile::LockPath(const std::string& fullPath)
{
    if (!OpenExtFileRegistry::Instance().Lock(fullPath))
        return false;
    m_lockedPath = fullPath;
    return true;
}

void CLogExtFile::UnlockPath()
{
    if (m_lockedPath.empty())
        return;
    OpenExtFileRegistry::Instance().Unlock(m_lockedPath);
    m_lockedPath.clear();
}

int CLogExtFile::Open(const std::string& path, int write, int create)
{
    if (CFile::IsOpen())
        Close();
    m_error.clear();
    m_errno = 0;
    m_fullPath = IndexPath(path);
    m_areas.clear();
    m_live = false;
    ZLOG_NOTICE("ext file %s was opened by %s", m_fullPath.c_str(), m_owner.c_str());
    if (write && !LockPath(m_fullPath))
        return Fail(fmt::sprintf("ext file %s is already open in this thread.", m_fullPath));
    // An index to be emptied is emptied once this writer holds it alone (StartWriting).
    const unsigned flags = write ? modeReadWrite | shareDenyWrite | (create ? modeCreate | modeNoTruncate : 0u)
                                 : modeRead | shareDenyNone;
    OpenError error;
    if (!CFile::Open(m_fullPath, flags, &error))
        return FailErrno(m_fullPath, error.error);
    if (write && !TakeWriterLock(Handle()))
        return FailErrno(m_fullPath, EBUSY);
    try {
        if (write ? StartWriting(create != 0) : StartReading())
            return 1;
    } catch (const std::exception& e) {
        m_error = std::string("Open failed: ") + e.what();
    }
    return Fail(m_error);
}

int CLogExtFile::FailErrno(const std::string& path, int code)
{
    Fail(fmt::sprintf("open ext file %s error: %s (errcode:%d)", path, std::strerror(code), code));
    m_errno = code;
    return 0;
}

int CLogExtFile::Fail(const std::string& text)
{
    m_error = text;
    m_errno = 0;
    ZLOG_AS(LL_ERROR, "CLogExtFile::Open", "%s", text.c_str());
    try {
        CFile::Close();
    } catch (const std::exception&) {
        // the open already failed
    }
    DropReplacement();
    UnlockPath();
    return 0;
}

bool CLogExtFile::StartWriting(bool truncate)
{
    ResetHeader();
    m_header.tableEnd = kFirst;
    LayoutLock layout(Handle(), true);
    if (truncate)
        CFile::SetLength(0);
    const uint64_t length = CFile::GetLength();
    if (length > 0 && !LoadLayout(length, Use::writing))
        return false;
    // The old areas and tail go (Close writes them again): elements written from the table
    // end would overwrite them under the eyes of readers.
    if (length > m_header.tableEnd)
        CFile::SetLength(m_header.tableEnd);
    WriteHeaderAt0();
    CFile::Seek(kFirst, begin);
    m_writing = 1;
    m_registered = COpenFileRegistry::Key(m_fullPath);
    CDiskManager::ProcessOpenFiles()->Add(m_registered);
    return true;
}

bool CLogExtFile::StartReading()
{
    LayoutLock layout(Handle(), false);
    if (!LoadLayout(CFile::GetLength(), OthersDenyWrite() ? Use::besideWriter : Use::reading))
        return false;
    m_writing = 0;
    return true;
}

// Reads the header, the tail and the areas of an existing index and checks them against the
// file's length. An index without a tail that is (being) written is taken as its whole
// elements up to its end.
bool CLogExtFile::LoadLayout(uint64_t length, Use use)
{
    const bool forWriting = use == Use::writing;
    Header header{};
    const bool whole = ReadAt(0, &header, sizeof header) == sizeof header;
    if (std::memcmp(header.signature, kSignature, 4) != 0) {
        m_error = "Error file format: Invalid Signature.";
        return false;
    }
    if (!whole) {
        m_error = "Error file format: file size error.";
        return false;
    }
    uint32_t tableEnd = 0;
    if (std::memcmp(header.version, kVersion2, 4) == 0) {
        bool hasTail = false;
        if (length >= kFirst + kTailSize && !LoadTail(length, hasTail))
            return false;
        if (hasTail) {
            tableEnd = m_header.tableEnd;
        } else if (forWriting) {
            if (length >= kFirst + kTailSize)
                ZLOG_AS(LL_INFO, "CLogExtFile::WriteHeader", "File tail info may be incompleted!");
            tableEnd = WholeTableEnd(length);
        } else if (use == Use::besideWriter) {
            tableEnd = WholeTableEnd(length);
            m_live = true;
        } else if (length == kFirst + kStep && header.tableEnd == length) {
            // One element, written before such an index got a tail.
            m_areas = {ExtArea{kFirst, kUnchanged, kStep, 0}};
            tableEnd = kFirst + kStep;
        } else {
            m_error = length < kFirst + kTailSize
                          ? "Error file format: file size error."
                          : fmt::sprintf("Error file format: can't find magic number in version %s.", "2.0");
            return false;
        }
    } else if (std::memcmp(header.version, kVersion1, 4) == 0) {
        tableEnd = forWriting ? WholeTableEnd(length) : header.tableEnd;
    } else {
        m_error = "Error file format: incompatible version.";
        return false;
    }
    if (tableEnd == 0) {
        m_error = "Error file format: missing tail info.";
        return false;
    }
    if (tableEnd < kFirst || (tableEnd - kFirst) % kStep != 0 || tableEnd > length) {
        m_error = fmt::sprintf("Error file format: table end %u out of range.", tableEnd);
        return false;
    }
    if (!forWriting) {
        std::memcpy(m_header.version, header.version, 4);
        m_header.reserved = header.reserved;
    }
    m_header.tableEnd = tableEnd;
    if (forWriting)
        return true;
    if (m_live)
        return true; // lookups read its first element, which may still be on its way
    if (tableEnd == kFirst || !ReadRaw(kFirst, m_first)) {
        m_error = "log count is 0.";
        return false;
    }
    return true;
}

// hasTail is set when the last bytes are a tail; false only for a tail that does not fit the
// file.
bool CLogExtFile::LoadTail(uint64_t length, bool& hasTail)
{
    Tail tail{};
    ReadExact(length - kTailSize, &tail, sizeof tail);
    hasTail = tail.magic == kTailMagic;
    if (!hasTail)
        return true;
    const uint32_t tableEnd = tail.tableEnd;
    if (tableEnd == 0) {
        m_error = "Error file format: missing tail info.";
        return false;
    }
    if (tableEnd < kFirst || (tableEnd - kFirst) % kStep != 0 ||
        uint64_t{tableEnd} + uint64_t{tail.count} * kAreaSize + kTailSize != length) {
        m_error = fmt::sprintf("Error file format: table end %u out of range.", tableEnd);
        return false;
    }
    std::vector<ExtArea> areas(tail.count);
    if (!areas.empty())
        ReadExact(tableEnd, areas.data(), areas.size() * kAreaSize);
    for (const ExtArea& a : areas) {
        if (a.start < kFirst || (a.start - kFirst) % kStep != 0 || a.length % kStep != 0 ||
            uint64_t{a.start} + a.length > tableEnd) {
            m_error = fmt::sprintf("Error file format: area at %u out of range.", a.start);
            return false;
        }
    }
    m_areas = std::move(areas);
    m_header.tableEnd = tableEnd;
    return true;
}

// ---- reading ----

unsigned CLogExtFile::ReadAt(uint64_t offset, void* buffer, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t r = pread(Handle(), static_cast<char*>(buffer) + done, count - done,
                                static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            throw CFileException(errno, GetFilePath(), "read failed");
        if (r == 0)
            break;
        done += static_cast<size_t>(r);
    }
    return static_cast<unsigned>(done);
}

void CLogExtFile::ReadExact(uint64_t offset, void* buffer, size_t count)
{
    if (ReadAt(offset, buffer, count) != count)
        throw CFileException(EIO, GetFilePath(), "the index ended early");
}

bool CLogExtFile::ReadRaw(uint64_t position, ExtElement& out)
{
    return ReadAt(position, &out, sizeof out) == sizeof out;
}

int CLogExtFile::ReadElement(uint64_t position, ExtElement& out)
{
    if (!CFile::IsOpen() || !ReadRaw(position, out))
        return 0;
    return FixedElement(position, out);
}

int CLogExtFile::FixedElement(uint64_t position, ExtElement& element) const
{
    if (std::memcmp(m_header.version, kVersion2, 4) != 0)
        return 1;
    for (const ExtArea& a : m_areas) {
        if (a.start <= position && position < uint64_t{a.start} + a.length) {
            if (a.add == 0)
                break;
            element.offset += a.add - kUnchanged;
            return 1;
        }
    }
    // Elements written since the last area are read as they were written.
    if ((m_writing || m_live) && position >= AreasEnd() && position < m_header.tableEnd)
        return 1;
    ZLOG_AS(LL_WARNING, "CLogExtFile::FixedElement",
            "Fixed element error, can't find add offset in ext info. dst offset:%u", static_cast<unsigned>(position));
    return 0;
}

uint64_t CLogExtFile::AreasEnd() const
{
    return m_areas.empty() ? kFirst : uint64_t{m_areas.back().start} + m_areas.back().length;
}

uint64_t CLogExtFile::GetOffset(uint64_t number, uint64_t* position)
{
    uint64_t found = 0;
    return GetOffset(number, found, position, true);
}

uint64_t CLogExtFile::GetOffset(uint64_t number, uint64_t& found, uint64_t* position, bool exact)
{
    found = kNotFound;
    if (position)
        *position = 0;
    const uint64_t tableEnd = m_header.tableEnd;
    if (!CFile::IsOpen() || tableEnd < kFirst + kStep)
        return kNotFound;
    try {
        ExtElement first = m_first;
        if ((m_writing || m_live) && !ReadRaw(kFirst, first))
            return kNotFound;
        if (number < first.number) {
            if (exact || !FixedElement(kFirst, first))
                return kNotFound;
            found = first.number;
            return first.offset;
        }
        // Numbers usually run on without gaps: the estimate is then the element itself.
        const uint64_t last = tableEnd - kStep;
        const uint64_t steps = number - first.number;
        const uint64_t estimate = steps >= (last - kFirst) / kStep ? last : kFirst + steps * kStep;
        ExtElement e;
        if (!ReadRaw(estimate, e))
            return kNotFound;
        if (e.number == number)
            return Found(estimate, e, found, position);
        return e.number > number ? LookBefore(number, estimate, found, position)
                                 : LookAfter(number, estimate, found, position);
    } catch (const std::exception&) {
        ZLOG_WARNING("Exception  Index=%llu, error:%d", static_cast<unsigned long long>(number), errno);
        found = kNotFound;
        if (position)
            *position = 0;
        return kNotFound;
    }
}

// The estimate holds a higher number, so the number lies before it if anywhere. A missing
// number answers the nearest higher one met stepping back from the estimate; the estimate's
// own element is not among them, so a miss whose next higher number sits at the estimate
// finds nothing.
uint64_t CLogExtFile::LookBefore(uint64_t number, uint64_t estimate, uint64_t& found, uint64_t* position)
{
    ExtElement window[kWindow + 1];
    const size_t count = std::min<uint64_t>(kWindow + 1, (estimate - kFirst) / kStep);
    const uint64_t from = estimate - count * kStep;
    if (ReadAt(from, window, count * kStep) != count * kStep)
        return kNotFound;
    bool met = false;
    uint64_t at = 0; // the lowest position met whose number is higher
    ExtElement higher;
    for (size_t i = count; i-- > 0;) {
        if (window[i].number == number)
            return Found(from + i * kStep, window[i], found, position);
        if (window[i].number < number)
            return met ? Found(at, higher, found, position) : kNotFound;
        met = true;
        at = from + i * kStep;
        higher = window[i];
    }
    // Higher numbers all the way back through the window: the rest is searched at once.
    uint64_t hit = 0;
    ExtElement e;
    if (from > kFirst && FindHigherOrEqual(number, kFirst, from, hit, e))
        return Found(hit, e, found, position);
    return met ? Found(at, higher, found, position) : kNotFound;
}

// The estimate holds a lower number: only the number itself is an answer after it.
uint64_t CLogExtFile::LookAfter(uint64_t number, uint64_t estimate, uint64_t& found, uint64_t* position)
{
    const uint64_t tableEnd = m_header.tableEnd;
    const uint64_t from = estimate + kStep;
    ExtElement window[kWindow];
    const size_t count = std::min<uint64_t>(kWindow, (tableEnd - from) / kStep);
    if (ReadAt(from, window, count * kStep) != count * kStep)
        return kNotFound;
    for (size_t i = 0; i < count; ++i) {
        if (window[i].number == number)
            return Found(from + i * kStep, window[i], found, position);
        if (window[i].number > number)
            return kNotFound;
    }
    const uint64_t rest = from + count * kStep;
    uint64_t hit = 0;
    ExtElement e;
    if (rest < tableEnd && FindHigherOrEqual(number, rest, tableEnd, hit, e) && e.number == number)
        return Found(hit, e, found, position);
    return kNotFound;
}

uint64_t CLogExtFile::Found(uint64_t at, ExtElement element, uint64_t& found, uint64_t* position) const
{
    if (!FixedElement(at, element))
        return kNotFound;
    found = element.number;
    if (position)
        *position = at;
    return element.offset;
}

// The first position in [from, to) whose number is at least number, with its element; false
// when there is none. The numbers of an index ascend.
bool CLogExtFile::FindHigherOrEqual(uint64_t number, uint64_t from, uint64_t to, uint64_t& at, ExtElement& element)
{
    constexpr uint64_t kScan = 64; // a range this small is read at once
    uint64_t lo = (from - kFirst) / kStep;
    uint64_t hi = (to - kFirst) / kStep;
    bool higherAtHi = false; // the element at hi was read and is not below number
    while (hi - lo > kScan) {
        const uint64_t mid = lo + (hi - lo) / 2;
        ExtElement e;
        if (!ReadRaw(kFirst + mid * kStep, e))
            throw CFileException(EIO, GetFilePath(), "the index ended early");
        if (e.number < number) {
            lo = mid + 1;
        } else {
            hi = mid;
            element = e;
            higherAtHi = true;
        }
    }
    std::vector<ExtElement> block(hi - lo);
    ReadExact(kFirst + lo * kStep, block.data(), block.size() * kStep);
    for (size_t i = 0; i < block.size(); ++i) {
        if (block[i].number >= number) {
            at = kFirst + (lo + i) * kStep;
            element = block[i];
            return true;
        }
    }
    at = kFirst + hi * kStep;
    return higherAtHi;
}

uint64_t CLogExtFile::GetOffsetFore(uint64_t& position)
{
    if (!CFile::IsOpen())
        return kNotFound;
    const uint64_t q = position - kStep;
    ExtElement e;
    try {
        if (position >= kFirst + kStep && q < m_header.tableEnd && (q - kFirst) % kStep == 0 && ReadElement(q, e)) {
            position = q;
            return e.offset;
        }
    } catch (const std::exception&) {
        // as for an element that cannot be read
    }
    position = 0;
    return kNotFound;
}

size_t CLogExtFile::GetOffsetsFore(uint64_t& position, uint64_t* offsets, size_t max)
{
    if (!CFile::IsOpen() || max == 0)
        return 0;
    // One read for the whole block; a short or failed one is left to the element-wise steps,
    // which stop exactly where that block would have gone wrong.
    const bool aligned = position >= kFirst + kStep && (position - kFirst) % kStep == 0;
    if (aligned && position - kStep < m_header.tableEnd) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(max, (position - kFirst) / kStep));
        std::vector<ExtElement> block(count);
        const uint64_t low = position - count * kStep;
        bool whole = false;
        try {
            whole = ReadAt(low, block.data(), count * kStep) == count * kStep;
        } catch (const std::exception&) {
            // as for a short read
        }
        if (whole) {
            size_t n = 0;
            for (size_t i = count; i-- > 0; ++n) {
                const uint64_t at = low + i * kStep;
                if (!FixedElement(at, block[i])) {
                    position = 0;
                    return n;
                }
                offsets[n] = block[i].offset;
                position = at;
            }
            if (n < max)
                position = 0; // the first element was reached
            return n;
        }
    }
    size_t n = 0;
    while (n < max) {
        const uint64_t offset = GetOffsetFore(position);
        if (offset == kNotFound)
            break;
        offsets[n++] = offset;
    }
    return n;
}

int CLogExtFile::GetAreas(uint64_t& first, uint64_t& last)
{
    if (!CFile::IsOpen())
        return 0;
    const bool v2 = std::memcmp(m_header.version, kVersion2, 4) == 0;
    if (!v2 && std::memcmp(m_header.version, kVersion1, 4) != 0)
        return 0;
    try {
        const uint64_t at = uint64_t{m_header.tableEnd} - kStep;
        ExtElement head, tail;
        if (m_header.tableEnd < kFirst + kStep || !ReadRaw(kFirst, head) || !ReadRaw(at, tail) ||
            !FixedElement(at, tail))
            return 0;
        first = head.number;
        last = tail.number;
        return 1;
    } catch (const std::exception&) {
        ZLOG_ERROR("Exception thrown from Seek or Read. err:%d", errno);
        return 0;
    }
}

unsigned CLogExtFile::GetElementCnt()
{
    if (!CFile::IsOpen()) {
        ZLOG_ERROR("Exception thrown from Seek.");
        return 0;
    }
    if (!m_writing)
        Refresh();
    return m_header.tableEnd > kFirst ? (m_header.tableEnd - kFirst) / kStep : 0;
}

// A reader takes what happened since it looked: the tail a writer wrote on closing, or, while
// a writer holds the index without a tail, its whole elements up to its length. A finished
// index without a writer stays as it was read.
void CLogExtFile::Refresh()
{
    if (std::memcmp(m_header.version, kVersion2, 4) != 0)
        return;
    try {
        LayoutLock layout(Handle(), false);
        const uint64_t length = CFile::GetLength();
        const std::string error = m_error;
        bool hasTail = false;
        const bool sound = length < kFirst + kTailSize || LoadTail(length, hasTail);
        m_error = error;
        if (hasTail && sound) {
            m_live = false;
        } else if (!hasTail && OthersDenyWrite()) {
            m_header.tableEnd = WholeTableEnd(length);
            m_live = true;
        }
        if (m_header.tableEnd > kFirst)
            ReadRaw(kFirst, m_first);
    } catch (const std::exception& e) {
        ZLOG_WARNING("Looking again at %s failed: %s", m_fullPath.c_str(), e.what());
    }
}

// ---- writing ----

void CLogExtFile::WriteAt(uint64_t offset, const void* bytes, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t w = pwrite(Handle(), static_cast<const char*>(bytes) + done, count - done,
                                 static_cast<off_t>(offset + done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            throw CFileException(w < 0 ? errno : EIO, GetFilePath(), "write failed");
        done += static_cast<size_t>(w);
    }
}

void CLogExtFile::WriteHeaderAt0()
{
    WriteAt(0, &m_header, sizeof m_header);
}

int CLogExtFile::WriteHeader()
{
    try {
        WriteHeaderAt0();
        return 1;
    } catch (const CFileException& e) {
        ZLOG_WARNING("WriteHeader failed, err:%d, cause:%d", e.Error(), e.GetCause());
        return 0;
    }
}

void CLogExtFile::WriteElement(uint64_t number, uint32_t offset, int length)
{
    const ExtElement e{number, offset, static_cast<uint32_t>(length)};
    WriteElements(&e, 1);
}

void CLogExtFile::WriteElements(const ExtElement* elements, size_t count)
{
    if (!CFile::IsOpen() || !m_writing)
        throw CFileException(EBADF, m_fullPath, "the index is not open for writing");
    const uint64_t at = CFile::GetPosition();
    const uint64_t bytes = uint64_t{count} * kStep;
    if (at + bytes > UINT32_MAX - kTailSize)
        throw CFileException(EFBIG, m_fullPath, "an index may not pass 4 GiB");
    WriteAt(at, elements, bytes);
    CFile::Seek(static_cast<int64_t>(at + bytes), begin);
    m_header.tableEnd = std::max<uint32_t>(m_header.tableEnd, static_cast<uint32_t>(at + bytes));
}

// The areas with one more for the elements written since the last one.
std::vector<CLogExtFile::ExtArea> CLogExtFile::SealedAreas() const
{
    std::vector<ExtArea> areas = m_areas;
    const uint64_t end = AreasEnd();
    if (m_header.tableEnd > end) {
        const ExtArea added{static_cast<uint32_t>(end), kUnchanged, static_cast<uint32_t>(m_header.tableEnd - end), 0};
        if (std::find(areas.begin(), areas.end(), added) == areas.end())
            areas.push_back(added);
    }
    return areas;
}

void CLogExtFile::AddArea(const ExtArea& area)
{
    if (std::find(m_areas.begin(), m_areas.end(), area) == m_areas.end())
        m_areas.push_back(area);
}

// The table, then its areas and the tail, then the header.
void CLogExtFile::FinishWriting()
{
    LayoutLock layout(Handle(), true);
    m_areas = SealedAreas();
    if (m_areas.size() > kMaxAreas)
        throw CFileException(EFBIG, m_fullPath, "an index may not hold more than 65535 areas");
    const uint32_t tableEnd = m_header.tableEnd;
    CFile::SetLength(tableEnd);
    if (tableEnd > kFirst) {
        std::string bytes(m_areas.size() * kAreaSize + kTailSize, '\0');
        std::memcpy(bytes.data(), m_areas.data(), m_areas.size() * kAreaSize);
        const Tail tail{0, static_cast<uint16_t>(m_areas.size()), 1, 0, tableEnd, kTailMagic};
        std::memcpy(bytes.data() + m_areas.size() * kAreaSize, &tail, sizeof tail);
        WriteAt(tableEnd, bytes.data(), bytes.size());
    }
    WriteHeaderAt0();
}

// The end, in its log, of the last record the index names; 4 (the first record's place)
// for an index of no element.
uint64_t CLogExtFile::LastRecordEnd()
{
    if (m_header.tableEnd < kFirst + kStep)
        return kFirstRecord;
    ExtElement last;
    if (!ReadElement(m_header.tableEnd - kStep, last))
        throw CFileException(EIO, m_fullPath, "the last element cannot be read");
    return uint64_t{last.offset} + last.length;
}

// ---- closing ----

void CLogExtFile::Close()
{
    (void)CloseChecked();
}

bool CLogExtFile::CloseChecked()
{
    if (!CFile::IsOpen()) {
        DropReplacement();
        UnlockPath();
        return false;
    }
    bool done = true;
    try {
        if (m_writing)
            FinishWriting();
        CFile::Close();
        if (m_replacement)
            done = CommitReplacement();
    } catch (const std::exception& e) {
        ZLOG_AS(LL_WARNING, "CLogExtFile::Close", "Closing %s failed: %s", m_fullPath.c_str(), e.what());
        m_error = e.what();
        done = false;
    }
    try {
        CFile::Close();
    } catch (const std::exception&) {
        // reported above
    }
    DropReplacement();
    if (!m_registered.empty()) {
        CDiskManager::ProcessOpenFiles()->Remove(m_registered);
        m_registered.clear();
    }
    UnlockPath();
    ZLOG_AS(LL_INFO, "CLogExtFile::Close", "ext file %s closed by %s", m_fullPath.c_str(), m_owner.c_str());
    return done;
}

// Closes without finishing: a replacement is dropped, an index written in place keeps what
// was written.
void CLogExtFile::Abandon()
{
    DropReplacement();
    m_writing = 0;
    (void)CloseChecked();
}

// ---- writing under a temporary name ----

bool CLogExtFile::OpenReplacement(const std::string& fullPath, bool keepOld)
{
    m_fullPath = fullPath;
    m_areas.clear();
    m_live = false;
    m_error.clear();
    m_errno = 0;
    ZLOG_AS(LL_NOTICE, "CLogExtFile::Open", "ext file %s was opened by %s", m_fullPath.c_str(), m_owner.c_str());
    if (!LockPath(fullPath))
        return Fail(fmt::sprintf("ext file %s is already open in this thread.", fullPath));
    m_replacement = std::make_unique<Replacement>();
    OpenError error;
    const bool exists = FileUtils::FileExist(fullPath);
    if (exists && !m_replacement->held.Open(fullPath, modeRead | shareDenyWrite, &error))
        return FailErrno(fullPath, error.error);
    if (exists && !TakeWriterLock(m_replacement->held.Handle()))
        return FailErrno(fullPath, EBUSY);
    if (keepOld && !exists)
        return FailErrno(fullPath, ENOENT);
    if (!m_replacement->file.Open(fullPath, CReplacingFile::ModeRule::shared))
        return FailErrno(fullPath, m_replacement->file.GetErrno());
    if (!CFile::Open(m_replacement->file.GetTempPath(), modeReadWrite | shareExclusive, &error))
        return FailErrno(fullPath, error.error);
    try {
        if (keepOld) {
            std::vector<char> buffer(kCopyBlock);
            uint64_t at = 0;
            for (unsigned got; (got = m_replacement->held.Read(buffer.data(), kCopyBlock)) > 0; at += got)
                WriteAt(at, buffer.data(), got);
        }
        if (StartWriting(false))
            return true;
    } catch (const CFileException& e) {
        m_error = std::string("Open failed: ") + e.what();
    }
    return Fail(m_error);
}

bool CLogExtFile::CommitReplacement()
{
    CReplacingFile& file = m_replacement->file;
    const std::string target = file.GetTarget();
    if (!file.Commit()) {
        m_error = fmt::sprintf("cannot replace %s: %s", target, std::strerror(file.GetErrno()));
        ZLOG_AS(LL_WARNING, "CLogExtFile::Close", "%s", m_error.c_str());
        return false;
    }
    return true;
}

void CLogExtFile::DropReplacement()
{
    if (!m_replacement)
        return;
    m_replacement->file.Discard();
    try {
        m_replacement->held.Close();
    } catch (const std::exception&) {
        // only read
    }
    m_replacement.reset();
}

// ---- building from a log ----

int CLogExtFile::CreateFromLog(const std::string& logPath, const Progress& progress, CEvent* cancel,
                               CDevPtInfo* devices)
{
    ZLOG_INFO("%s was creating by %s", FileUtils::GetTitleInPath(logPath).c_str(), m_owner.c_str());
    if (CFile::IsOpen())
        Close();
    ResetHeader();
    const std::string indexPath = IndexPath(logPath);
    if (SameInode(indexPath, logPath)) {
        m_error = "the index of " + logPath + " would replace the log itself";
        ZLOG_WARNING("%s", m_error.c_str());
        return 0;
    }
    if (!OpenReplacement(indexPath, false))
        return 0;
    std::vector<CDevPtInfo::Item> seen;
    bool built = false;
    try {
        built = BuildFrom(logPath, progress, cancel, seen);
    } catch (const std::exception& e) {
        m_error = e.what();
        ZLOG_WARNING("Building the index of %s failed: %s", logPath.c_str(), e.what());
    }
    if (!built) {
        Abandon();
        return 0;
    }
    if (!CloseChecked())
        return 0;
    if (devices)
        for (const auto& [device, value] : seen)
            devices->Add(device, value);
    return 1;
}

// The index is flushed when it takes its name: each block goes to the disk as soon as it is
// written (writeback started, not waited for), so that flush finds little left to do.
void CLogExtFile::WriteBuildBlock(const std::vector<ExtElement>& block)
{
    const uint64_t at = CFile::GetPosition();
    WriteElements(block.data(), block.size());
    sync_file_range(Handle(), static_cast<off_t>(at), static_cast<off_t>(block.size() * kElementSize),
                    SYNC_FILE_RANGE_WRITE);
}

bool CLogExtFile::BuildFrom(const std::string& logPath, const Progress& progress, CEvent* cancel,
                            std::vector<CDevPtInfo::Item>& seenDevices)
{
    COmnitraceFile log;
    if (!log.Open(logPath, 0, 0, 1)) {
        m_error = "cannot read " + logPath + ": " + log.GetLastErrorText();
        ZLOG_AS(LL_WARNING, "CLogExtFile::CreateFromLog", "%s", m_error.c_str());
        return false;
    }
    const uint64_t end = log.GetHeaderPosition();
    std::vector<ExtElement> block;
    block.reserve(kBuildBlock);
    CDeviceValues devices;
    int reported = 0;
    auto threshold = [end](int percent) { return (uint64_t(percent) * end + 99) / 100; };
    uint64_t nextReport = threshold(1);
    COmnitraceFile::RecordInfo record;
    for (uint64_t count = 0;; ++count) {
        if (cancel && count % kCancelPoll == 0 && cancel->IsSet()) {
            m_error = "the build of the index of " + logPath + " was cancelled";
            ZLOG_AS(LL_INFO, "CLogExtFile::CreateFromLog", "%s", m_error.c_str());
            return false;
        }
        if (!log.GetNextRecordInfo(record))
            break;
        block.push_back({record.number, static_cast<uint32_t>(record.offset), record.size});
        if (block.size() == kBuildBlock) {
            WriteBuildBlock(block);
            block.clear();
        }
        devices.Note(record.source, record.device, record.word);
        const uint64_t at = record.offset + record.size;
        if (progress && at >= nextReport) {
            reported = static_cast<int>(at * 100 / end);
            progress(reported);
            nextReport = threshold(reported + 1);
        }
    }
    if (log.GetPosition() < end)
        ZLOG_AS(LL_WARNING, "CLogExtFile::CreateFromLog",
                "%s: the record at %llu runs past the records' end; the index ends before it", logPath.c_str(),
                static_cast<unsigned long long>(log.GetPosition()));
    WriteElements(block.data(), block.size());
    seenDevices = devices.Seen();
    return true;
}

// ---- merging ----

// A log of no record has an index of its header alone; it adds nothing to a merge.
bool CLogExtFile::IsEmptyIndex(const std::string& path)
{
    CFile file;
    Header header{};
    if (!file.Open(IndexPath(path), modeRead | shareDenyNone) || file.GetLength() != kFirst ||
        file.Read(&header, sizeof header) != sizeof header)
        return false;
    return std::memcmp(header.signature, kSignature, 4) == 0 &&
           (std::memcmp(header.version, kVersion2, 4) == 0 || std::memcmp(header.version, kVersion1, 4) == 0);
}

// The areas through which a source's elements are read: its own, or one that keeps them
// as stored.
std::vector<CLogExtFile::ExtArea> CLogExtFile::SourceAreas() const
{
    const uint32_t bytes = m_header.tableEnd - kFirst;
    if (std::memcmp(m_header.version, kVersion2, 4) != 0)
        return {ExtArea{kFirst, kUnchanged, bytes, 0}};
    return m_writing || m_live ? SealedAreas() : m_areas;
}

// Copies the source's elements to the end of the destination's table, each source area
// moved to where its elements land with its offsets shifted to where the source's log begins
// in the merged log (logStart); returns where the source's last record ends in the merged log.
uint64_t CLogExtFile::AppendIndex(CLogExtFile& source, uint64_t logStart)
{
    const uint32_t at = m_header.tableEnd;
    const uint32_t bytes = source.m_header.tableEnd - kFirst;
    if (uint64_t{at} + bytes > UINT32_MAX - kTailSize)
        throw CFileException(EFBIG, m_fullPath, "an index may not pass 4 GiB");
    std::vector<ExtArea> moved;
    for (const ExtArea& a : source.SourceAreas()) {
        const uint64_t add = uint64_t{a.add} + logStart - kUnchanged;
        if (a.add == 0 || add > UINT32_MAX)
            throw CFileException(EINVAL, source.m_fullPath, "an area of the index cannot be moved");
        moved.push_back({at + (a.start - kFirst), static_cast<uint32_t>(add), a.length, 0});
    }
    const uint64_t end = source.LastRecordEnd() + logStart - kFirstRecord;
    if (end > UINT32_MAX)
        throw CFileException(EFBIG, m_fullPath, "the merged log would pass 4 GiB");
    std::vector<char> buffer(kCopyBlock);
    for (uint32_t done = 0; done < bytes;) {
        const uint32_t piece = std::min<uint32_t>(bytes - done, kCopyBlock);
        source.ReadExact(kFirst + done, buffer.data(), piece);
        WriteAt(at + done, buffer.data(), piece);
        done += piece;
    }
    for (const ExtArea& a : moved)
        AddArea(a);
    m_header.tableEnd = at + bytes;
    CFile::Seek(m_header.tableEnd, CFile::begin);
    return end;
}

int CLogExtFile::MergeFiles(const std::vector<std::string>& paths, std::string* error)
{
    auto fail = [&](const std::string& text) {
        ZLOG_AS(LL_WARNING, "CLogExtFile::MergeFiles", "%s", text.c_str());
        if (error)
            *error = text;
        return 0;
    };
    if (paths.size() < 2)
        return fail("Merging needs a destination and at least one index to merge into it.");
    CLogExtFile destination("LIF-DstMergeFiles");
    if (!destination.OpenReplacement(IndexPath(paths[0]), true)) {
        ZLOG_ERROR("Open file %s failed, error:%d", paths[0].c_str(), errno);
        return fail(destination.m_error);
    }
    try {
        // The destination's own elements keep their offsets: its log comes first.
        destination.m_areas = destination.SealedAreas();
        uint64_t end = destination.LastRecordEnd();
        for (size_t i = 1; i < paths.size(); ++i) {
            if (IsEmptyIndex(paths[i]))
                continue;
            // Readers would share it, but the destination is this merge's own output.
            if (SameInode(IndexPath(paths[i]), destination.m_fullPath)) {
                destination.Abandon();
                return fail(fmt::sprintf("Merge vector lif file failed! ext file %s is already open in this thread.",
                                         destination.m_fullPath));
            }
            CLogExtFile source("LIF-SrcMergeFiles");
            if (!source.Open(paths[i], 0, 0)) {
                destination.Abandon();
                return fail("Merge vector lif file failed! " + paths[i] + ": " + source.GetError());
            }
            ZLOG_INFO("pos with from endele dwpos: %u", static_cast<unsigned>(end));
            end = destination.AppendIndex(source, end);
            source.Close();
        }
        if (destination.m_areas.size() > kMaxAreas)
            throw CFileException(EFBIG, destination.m_fullPath, "an index may not hold more than 65535 areas");
    } catch (const std::exception& e) {
        ZLOG_WARNING("Merge vector lif file failed! error: %d", errno);
        destination.Abandon();
        return fail(std::string("Merge vector lif file failed! ") + e.what());
    }
    if (!destination.CloseChecked())
        return fail("Merge vector lif file failed! " + destination.m_error);
    return 1;
}

unsigned CLogExtFile::MergeFiles(LogExtMergeData* data)
{
    if (!data || !data->source || !data->destination || data->source == data->destination)
        return 0;
    CLogExtFile& source = *data->source;
    CLogExtFile& destination = *data->destination;
    if (!source.CFile::IsOpen() || !destination.CFile::IsOpen() || !destination.m_writing ||
        source.m_header.tableEnd < kFirst + kStep || SameInode(source.GetFilePath(), destination.GetFilePath()))
        return 0;
    const uint32_t tableEnd = destination.m_header.tableEnd;
    const std::vector<ExtArea> areas = destination.m_areas;
    try {
        destination.m_areas = destination.SealedAreas();
        if (std::memcmp(source.m_header.version, kVersion2, 4) == 0) {
            destination.AppendIndex(source, destination.LastRecordEnd());
        } else {
            if (data->base < kFirstRecord)
                throw CFileException(EINVAL, source.m_fullPath, "no place for the source's records");
            destination.AppendIndex(source, data->base);
        }
        ZLOG_INFO("Merge ext file %s, %s completed.", source.m_fullPath.c_str(), destination.m_fullPath.c_str());
        return 1;
    } catch (const std::exception& e) {
        ZLOG_WARNING("Merge failed, err:%d (%s)", errno, e.what());
        destination.m_header.tableEnd = tableEnd;
        destination.m_areas = areas;
        return 0;
    }
}
