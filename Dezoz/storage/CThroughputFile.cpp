/*
 * Reads, writes and merges files that hold a header followed by samples of one fixed size. Open
 * checks or writes the header and then attaches an archive, whose direction decides whether
 * WritePT or ReadPT may be used; Close empties that archive before it closes the file. Counting
 * and merging go by file length alone and never decode a sample, so they depend on kHeaderSize and
 * RWTSPt::kSize matching what is stored. A merge builds a complete new file and swaps it in as its
 * last step.
 */
#include "CThroughputFile.h"

#include "RWTSPt.h"
#include "core/CLog.h"
#include "core/FileUtils.h"
#include "platform/CArchive.h"
#include "platform/CArchiveException.h"
#include "platform/CFileException.h"
#include "platform/CReplacingFile.h"

#include <cerrno>
#include <stdexcept>

namespace {

constexpr unsigned kThroughputCopyBlock = 64 * 1024;

// Open and Merge both take the file name from here, so the same path from a caller leads to the
// same file in either.
std::string ThroughputPath(const std::string& path)
{
    return FileUtils::FullPathWithExtension(path, "tdf");
}

// Where the whole samples of a file of that length end.
uint64_t SamplesEnd(uint64_t length)
{
    // The result is never below kHeaderSize, even for a file shorter than that, so callers can
    // subtract the header without wrapping around.
    if (length < CThroughputFile::kHeaderSize)
        return CThroughputFile::kHeaderSize;
    // The integer division drops a cut sample: for a header and two and a half samples, the end
    // lies after the second.
    return CThroughputFile::kHeaderSize + (length - CThroughputFile::kHeaderSize) / RWTSPt::kSize * RWTSPt::kSize;
}

// Copies from the current positions of both files, so the caller seeks first. A count of 150000
// goes in pieces of 65536, 65536 and 18928 bytes. A short read is written as far as it came and
// the loop goes on; a read of nothing throws, so that a source which shrank meanwhile does not
// pass as fully copied.
void Copy(CFile& from, CFile& to, uint64_t count)
{
    std::vector<char> buffer(kThroughputCopyBlock);
    while (count > 0) {
        const auto piece = static_cast<unsigned>(std::min<uint64_t>(count, kThroughputCopyBlock));
        const unsigned got = from.Read(buffer.data(), piece);
        if (got == 0)
            throw CFileException(EIO, from.GetFilePath(), "the file ended early");
        to.Write(buffer.data(), got);
        count -= got;
    }
}

} // namespace

CThroughputFile::CThroughputFile() = default;

CThroughputFile::~CThroughputFile()
{
    // Close catches standard exceptions itself, so a failed last write is logged and does not
    // leave the destructor.
    Close();
}

// Writing keeps what a file holds only when it is a throughput file: anything else is
// refused rather than overwritten.
bool CThroughputFile::HeaderFits(const std::string& fullPath, unsigned flags)
{
    const bool truncates = (flags & modeCreate) && !(flags & modeNoTruncate);
    CFile probe;
    // Contents about to be truncated need no check. A file that cannot be opened for reading
    // passes as well: it may simply not exist yet, and the real open reports any other trouble.
    if (truncates || !probe.Open(fullPath, modeRead | shareDenyNone))
        return true;
    if (EmptyOrThroughput(probe, fullPath))
        return true;
    m_lastError = fullPath + " is not a throughput file";
    return false;
}

int CThroughputFile::Fail(const std::string& text)
{
    // Called before Open has made an archive, so closing the base file is enough. The 0 is Open's
    // own failure value, which lets it return this call directly.
    m_lastError = text;
    CFile::Close();
    return 0;
}

bool CThroughputFile::EmptyOrThroughput(CFile& file, const std::string& fullPath)
{
    if (file.GetLength() == 0)
        return true;
    // Starts zeroed so that a short read leaves no undefined fields; the length test below refuses
    // a file cut inside its header.
    Header header{};
    file.SeekToBegin();
    file.Read(&header, sizeof header);
    if (header.magic == kMagic && header.version == kVersion && file.GetLength() >= kHeaderSize)
        return true;
    ZLOG_AS(LL_WARNING, "CThroughputFile::Open", "Unknown format, %s, 0x%8X", fullPath.c_str(), header.magic);
    return false;
}

int CThroughputFile::Open(const std::string& path, unsigned flags)
{
    if (IsOpen())
        Close();
    m_lastError.clear();
    const std::string full = ThroughputPath(path);
    // The low two bits of the flags hold the access mode; of their four values, 3 is refused.
    const unsigned access = flags & 3;
    if (access == 3) {
        m_lastError = "no access mode for " + full;
        return 0;
    }
    // Checked before the file is opened for writing, because the write branch below puts a new
    // header over the start of whatever is there.
    if (access != modeRead && !HeaderFits(full, flags))
        return 0;
    OpenError error;
    if (!CFile::Open(full, flags, &error)) {
        ZLOG_WARNING("Open file %s failed, error:%d", full.c_str(), error.error);
        m_lastError = error.text;
        return 0;
    }
    try {
        if (access == modeRead) {
            Header header{};
            Read(&header, sizeof header);
            if (header.magic != kMagic) {
                ZLOG_WARNING("Unknown format, %s, 0x%8X", full.c_str(), header.magic);
                return Fail(full + " is not a throughput file");
            }
            if (header.version != kVersion) {
                ZLOG_WARNING("Error version:%s, %d | %d", full.c_str(), header.version, kVersion);
                return Fail(full + " is a throughput file of version " + std::to_string(header.version) +
                            ", not " + std::to_string(kVersion));
            }
            m_header = header;
            // Made only now because the archive goes on from the file's current position, which
            // the read above has moved past the header.
            m_archive = std::make_shared<CArchive>(this, CArchive::load, kArchiveBuffer);
        } else {
            m_header = Header{kMagic, 0, kVersion, 0};
            SeekToBegin();
            Write(&m_header, sizeof m_header);
            m_archive = std::make_shared<CArchive>(this, CArchive::store, kArchiveBuffer);
        }
    } catch (const std::exception& e) {
        ZLOG_WARNING("Open file %s failed: %s", full.c_str(), e.what());
        m_lastError = e.what();
        // The archive holds a pointer to this file, so it goes before the file is closed.
        m_archive.reset();
        try {
            CFile::Close();
        } catch (const std::exception&) {
            // the open already failed
        }
        return 0;
    }
    ZLOG_NOTICE("Open file:%s", full.c_str());
    return 1;
}

void CThroughputFile::Close()
{
    // Closing the archive writes the samples still in its buffer, which needs the file open. The
    // two steps have separate try blocks so that the file is closed even when those samples could
    // not be written.
    try {
        if (m_archive)
            m_archive->Close();
    } catch (const std::exception& e) {
        ZLOG_WARNING("Samples of %s not written: %s", GetFilePath().c_str(), e.what());
    }
    m_archive.reset();
    try {
        CFile::Close();
    } catch (const std::exception& e) {
        ZLOG_WARNING("Closing %s failed: %s", GetFilePath().c_str(), e.what());
    }
}

void CThroughputFile::WritePT(RWTSPt& sample)
{
    if (!m_archive)
        throw CFileException(EBADF, GetFilePath(), "the throughput file is not open");
    // WritePT and ReadPT call the same Serialize, and the archive's direction decides which way
    // the data goes. Without this test, writing to a file opened for reading would overwrite the
    // caller's sample.
    if (!m_archive->IsStoring())
        throw CArchiveException(CArchiveException::readOnly, "the throughput file is open for reading");
    sample.Serialize(*m_archive);
}

void CThroughputFile::WriteHeldSamples()
{
    // Pushes samples from the archive's buffer into the file without closing it; does nothing when
    // the file is closed or open for reading.
    if (m_archive && m_archive->IsStoring())
        m_archive->Flush();
}

void CThroughputFile::ReadPT(RWTSPt& sample)
{
    if (!m_archive)
        throw CFileException(EBADF, GetFilePath(), "the throughput file is not open");
    if (!m_archive->IsLoading())
        throw CArchiveException(CArchiveException::writeOnly, "the throughput file is open for writing");
    sample.Serialize(*m_archive);
}

int CThroughputFile::IsEOF()
{
    return IsOpen() && GetPosition() == GetLength() ? 1 : 0;
}

uint64_t CThroughputFile::GetCount() const
{
    // Counts whole samples by file length, so a header alone gives 0 and a cut sample is left out.
    // Samples still in the archive's buffer are not counted until they are flushed.
    const uint64_t length = GetLength();
    return length > kHeaderSize ? (length - kHeaderSize) / RWTSPt::kSize : 0;
}

int CThroughputFile::CheckValid(const std::string& path)
{
    CThroughputFile file;
    // Valid means that the file opens and its magic and version match; the samples are not looked
    // at, so a file ending in a cut sample passes.
    if (!file.Open(path, modeRead | shareDenyNone))
        return 0;
    file.Close();
    return 1;
}

int CThroughputFile::MergeFile(const std::string& destination, const std::string& source, std::string* error)
{
    // The flag for a single source changes only the log texts. As with MergeFiles, the destination
    // must already exist, because its samples come first in the result.
    return Merge(destination, {source}, "CThroughputFile::MergeFile", true, false, error);
}

int CThroughputFile::MergeFiles(const std::string& destination, const std::vector<std::string>& sources)
{
    return Merge(destination, sources, "CThroughputFile::MergeFiles", false, false);
}

int CThroughputFile::MergeFilesAnew(const std::string& destination, const std::vector<std::string>& sources,
                                    std::string* error)
{
    // Here the old destination is neither opened nor checked: it may be missing, and if it exists
    // its samples are not carried over.
    return Merge(destination, sources, "CThroughputFile::MergeFiles", false, true, error);
}

// Copies whole samples only: a cut sample at the end of a file would shift every sample
// after it. The merged file is written beside the destination and takes its place only when
// every source was appended, so a failure or a crash leaves the destination as it was.
int CThroughputFile::Merge(const std::string& destination, const std::vector<std::string>& sources,
                           const char* function, bool single, bool anew, std::string* error)
{
    // Returns 0 so that a caller can report and fail in one statement; the error text is optional.
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return 0;
    };
    const std::string full = ThroughputPath(destination);
    CFile held; // the old destination, held exclusively so that no one changes it meanwhile
    uint64_t end = kHeaderSize;
    if (!anew) {
        OpenError openError;
        if (!held.Open(full, modeRead | shareExclusive, &openError)) {
            ZLOG_AS(LL_WARNING, "CThroughputFile::Open", "Open file %s failed, error:%d", full.c_str(), openError.error);
            ZLOG_AS(LL_WARNING, function, "Open file %s failed, error:%d", destination.c_str(), openError.error);
            return fail(openError.text);
        }
        try {
            if (!EmptyOrThroughput(held, full))
                return fail(full + " is not a throughput file");
            ZLOG_AS(LL_NOTICE, "CThroughputFile::Open", "Open file:%s", full.c_str());
            const uint64_t length = held.GetLength();
            // An empty destination is accepted: length 0 gives an end of kHeaderSize, so no cut
            // sample is reported and the copy below takes 0 bytes.
            end = SamplesEnd(length);
            if (length > end)
                ZLOG_AS(LL_WARNING, function, "%s ends in a cut sample of %zu bytes; it is dropped",
                        destination.c_str(), static_cast<size_t>(length - end));
        } catch (const std::exception& e) {
            ZLOG_AS(LL_WARNING, function, "Open file %s failed, error:%d", destination.c_str(), errno);
            return fail(e.what());
        }
    }
    CReplacingFile merged;
    CFile to;
    OpenError openError;
    if (!merged.Open(full)) {
        ZLOG_AS(LL_WARNING, function, "Open file %s failed, error:%d", destination.c_str(), errno);
        return fail(merged.GetError());
    }
    if (!to.Open(merged.GetTempPath(), modeReadWrite | shareExclusive, &openError)) {
        ZLOG_AS(LL_WARNING, function, "Open file %s failed, error:%d", destination.c_str(), errno);
        return fail(openError.text);
    }
    std::string current = single ? sources.front() : std::string();
    try {
        // A new header is written instead of copying the old one, so an empty destination gets one
        // too.
        const Header header{kMagic, 0, kVersion, 0};
        to.Write(&header, sizeof header);
        if (!anew) {
            held.Seek(kHeaderSize, begin);
            Copy(held, to, end - kHeaderSize);
        }
        for (const std::string& source : sources) {
            current = source;
            CThroughputFile from;
            // Opening the source as a throughput file verifies its header before anything is
            // copied. The copy then reads the file directly, past the archive, which is why the
            // position is set explicitly below.
            if (!from.Open(source, modeRead | shareDenyWrite)) {
                if (single)
                    ZLOG_AS(LL_WARNING, function, "Open file %s failed! error:%d", source.c_str(), errno);
                else
                    ZLOG_AS(LL_WARNING, function, "Open read file %s failed, error:%d", source.c_str(), errno);
                throw std::runtime_error(from.GetLastErrorText());
            }
            const uint64_t sourceLength = from.GetLength();
            if (SamplesEnd(sourceLength) != sourceLength)
                ZLOG_AS(LL_WARNING, function, "%s ends in a cut sample; it is not copied", source.c_str());
            from.Seek(kHeaderSize, begin);
            Copy(from, to, SamplesEnd(sourceLength) - kHeaderSize);
        }
        // Closed before the commit, so that an error while finishing the file throws while the old
        // destination is still in place.
        to.Close();
        if (!merged.Commit())
            throw std::runtime_error(merged.GetError());
        if (single)
            ZLOG_AS(LL_NOTICE, function, "Merge file %s and %s Done.", destination.c_str(), current.c_str());
        return 1;
    } catch (const std::exception& e) {
        if (single)
            ZLOG_AS(LL_WARNING, function, "Merge file %s and %s failed, error:%d", destination.c_str(), current.c_str(),
                    errno);
        else
            ZLOG_AS(LL_WARNING, function, "Merge files failed, error:%d (%s)", errno, e.what());
        return fail(e.what());
    }
}
