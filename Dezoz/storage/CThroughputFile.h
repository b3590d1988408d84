#pragma once
#include "platform/CFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CArchive;
class RWTSPt;

// A throughput file (.tdf): a 12-byte header (magic "PTS|", 0, version 100 as 16 bits, 0),
// then samples of 21 bytes back to back (RWTSPt). Samples are written and read one after
// another through an archive with a 4096-byte buffer, attached by Open in the direction the
// file was opened. Readers count samples from the length: (length - 12) / 21.
//
// One thread uses an object at a time; sharing between processes follows the caller's flags.
// Merges replace the destination whole (CReplacingFile), keeping its mode.
class CThroughputFile : public CFile {
public:
    static constexpr uint32_t kMagic = 0x7C535450;
    static constexpr uint16_t kVersion = 100;
    static constexpr unsigned kHeaderSize = 12;
    static constexpr unsigned kArchiveBuffer = 4096;

    CThroughputFile();
    ~CThroughputFile() override;

    // path's extension becomes "tdf"; flags are CFile's. Writing access writes the header (an
    // existing file must be a throughput file or empty); reading checks it. 1 on success.
    int Open(const std::string& path, unsigned flags);
    // Writes what the archive still holds and closes. Never throws.
    void Close() override;

    // Through the archive: WritePT on a file opened for writing, ReadPT on one opened for
    // reading (it throws the archive's end-of-file exception past the last sample).
    void WritePT(RWTSPt& sample);
    void ReadPT(RWTSPt& sample);
    // Hands the samples the archive holds to the file (no sync to the disk), so that a writer
    // that dies leaves whole samples; on a file opened for writing.
    void WriteHeldSamples();
    // 1 when the file's own position is at its end; the archive may still hold samples.
    int IsEOF();
    // Whole samples in the file.
    uint64_t GetCount() const;
    // Why the last Open failed, naming the file; empty after a success.
    const std::string& GetLastErrorText() const { return m_lastError; }

    // Appends the source's samples to the destination (both must be throughput files).
    // 1 when done; else 0, the destination is as it was and *error (if given) says why.
    static int MergeFile(const std::string& destination, const std::string& source, std::string* error = nullptr);
    // Appends the sources' samples in order; 1 when every source was appended, else 0 and
    // the destination is as it was.
    static int MergeFiles(const std::string& destination, const std::vector<std::string>& sources);
    // Makes the destination anew from the sources' samples; 1 when every source was joined,
    // else 0, the destination (if any) is as it was and *error (if given) says which file
    // and why.
    static int MergeFilesAnew(const std::string& destination, const std::vector<std::string>& sources,
                              std::string* error = nullptr);
    // 1 when the file opens for reading as a throughput file.
    static int CheckValid(const std::string& path);

private:
    struct Header {
        uint32_t magic;
        uint32_t reserved;
        uint16_t version;
        uint16_t reserved2;
    };
    static_assert(sizeof(Header) == kHeaderSize);

    bool HeaderFits(const std::string& fullPath, unsigned flags);
    int Fail(const std::string& text);
    // True for an empty file or one that starts with a throughput header (else logged).
    static bool EmptyOrThroughput(CFile& file, const std::string& fullPath);
    static int Merge(const std::string& destination, const std::vector<std::string>& sources, const char* function,
                     bool single, bool anew, std::string* error = nullptr);

    Header m_header{kMagic, 0, kVersion, 0};
    std::shared_ptr<CArchive> m_archive;
    std::string m_lastError;
};
