#pragma once
#include "platform/PlatformTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CFile;
class CThroughputFile;

// What one capture of a device received, kept in the RecvDump folder: the raw byte stream
// as it came off the port ("<name>.bin") and its throughput samples ("<name>.tdf", the core's
// throughput file). Files are made when the first bytes arrive; Close finishes both.
//
// A dump may begin without a name: it keeps what comes in memory until it is given one
// (TakeName), and names itself from its name source when it must store something (a full
// buffer, a throughput sample, Close with bytes held).
//
// Threads: every call on any thread, one at a time per object (an internal mutex).
class CRecvDumpWriter {
public:
    using NameSource = std::function<std::string()>;

    // folder: where the files go; baseName: the capture's name without extension.
    CRecvDumpWriter(std::string folder, std::string baseName);
    // A dump that waits for its name; nameSource gives one when it must store something first.
    CRecvDumpWriter(std::string folder, NameSource nameSource);
    ~CRecvDumpWriter();
    CRecvDumpWriter(const CRecvDumpWriter&) = delete;
    CRecvDumpWriter& operator=(const CRecvDumpWriter&) = delete;

    // "UE<device>_<yyyymmdd>_<hhmmss>", unique in the folder.
    static std::string NewBaseName(const std::string& folder, int device, const SYSTEMTIME& start);
    // "<title>" for the first name given (given 0), then "<title>_<given>" ...: the first not
    // in the folder; given counts the names handed out.
    static std::string TitledBaseName(const std::string& folder, const std::string& title, int& given);

    // Bytes of the stream; the count of bytes stored (0 when the file cannot be written,
    // which is logged once and ends the dump).
    size_t Append(const uint8_t* bytes, size_t count);
    // Makes the files now rather than at the first bytes; false when they cannot be made.
    bool Create();
    // A dump that waits for its name takes this one and makes its files now, with what it
    // holds; false (and nothing changes) for a dump that has a name.
    bool TakeName(const std::string& baseName);
    bool AwaitsName() const;
    // One throughput sample (kind 0).
    void AddSample(const SYSTEMTIME& time, uint32_t value);
    void Close();

    std::string BinPath() const;
    std::string TdfPath() const;
    uint64_t StoredBytes() const;

private:
    bool OpenLocked();
    void FlushLocked();
    void FailLocked(const char* what);
    // A dump that waits for its name takes its own before it stores anything.
    void NameItselfLocked();
    std::string BinPathLocked() const;
    std::string TdfPathLocked() const;

    const std::string m_folder;
    std::string m_baseName; // empty while it waits for its name
    NameSource m_nameSource;
    mutable std::mutex m_mutex;
    std::unique_ptr<CFile> m_bin;
    std::unique_ptr<CThroughputFile> m_tdf;
    std::string m_buffer; // stream bytes not yet written
    uint64_t m_stored = 0;
    bool m_failed = false;
    bool m_closed = false;
};
