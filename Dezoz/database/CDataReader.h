#pragma once
#include "CDatabaseKey.h"
#include "CDatabaseTables.h"
#include "DbLoadReport.h"
#include "EChipType.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The loaded signal database: reads a database text ("reports.txt") into one immutable
// CDatabaseTables per load and answers the lookups over it.
//
// A load builds its tables aside and publishes them when done. The lookups below read the
// current tables without a lock: callers keep loads out while they look up. Snapshot() hands
// out the current tables to keep; they stay valid however many loads follow. Every
// publication gets a stamp no other publication of any reader in the process had, so a
// caller that keeps tables with their stamp knows them current while Stamp() still gives it.
// Version, chip type and stamp are atomic.
class CDataReader {
public:
    enum ErrDBCode : uint32_t {
        DB_NO_ERROR = 0,
        DB_INVALID_ARGUMENT = 1,
        DB_FILE_NOT_EXISTS = 2,
        DB_OPEN_FILE_FAILED = 3,
        DB_TABLE_NOT_EXISTS = 4,
        DB_UNKNOWN_ERROR = 5,
    };
    static const char* const ErrorCodeString[6];
    static constexpr uint32_t kNoVersion = 0xFFFFFFFFu;

    explicit CDataReader(int device = 0);
    CDataReader(const CDataReader&) = delete;
    CDataReader& operator=(const CDataReader&) = delete;

    // The process's reader, shared by devices 0, 1 and 2; null for any other number.
    static CDataReader* Instance(int device);

    // The key with which the enciphered lines are read. A load needs one.
    void SetKey(const CDatabaseKey& key);
    bool HasKey() const;

    // Nonzero when the file was read. A missing file, one that cannot be opened or a
    // missing key changes nothing.
    int LoadDataBase(const std::string& path);
    // The load after the path checks; error text set when it fails. *report (when given)
    // says what the text held beside its tables.
    int BuildDBFromText(const std::string& path, std::string& error, DbLoadReport* report = nullptr);

    // Version-only reading. The unsigned forms give the version or kNoVersion.
    static uint32_t ReadVersion(const std::string& path, EChipType& chip);
    static uint32_t GetVersionFromFile(const std::string& path, EChipType& chip) { return ReadVersion(path, chip); }
    static ErrDBCode ReadVersion(const std::string& path, uint32_t& version, EChipType& chip);
    // As ReadVersion, and tells the user of a missing file. A caller holding the database
    // lock passes deferredMessage and shows that text itself once the lock is released.
    static ErrDBCode GetVersionFromFile(const std::string& path, uint32_t& version, EChipType& chip,
                                        std::string* deferredMessage = nullptr);

    static int GetPrintLevel(const std::string& word);
    static const char* GetChipTypeName(EChipType chip);

    // The current tables, to keep past the next load; with their stamp.
    std::shared_ptr<const CDatabaseTables> Snapshot() const;
    std::shared_ptr<const CDatabaseTables> Snapshot(uint64_t& stamp) const;
    // The stamp of the current tables; never 0.
    uint64_t Stamp() const { return m_stamp.load(std::memory_order_acquire); }
    int Device() const { return m_device; }

    // Database facts.
    int32_t GetVersion() const { return static_cast<int32_t>(m_version.load()); }
    EChipType CheckDataFormat() const { return m_chipType.load(); }
    std::string GetBuildInfo() const { return Tables().BuildInfo(); }

    // Lookups over the current tables (see CDatabaseTables).
    CDatabaseTables::RecordPtr GetRecord(uint32_t msgId) const { return Tables().GetRecord(msgId); }
    void GetMaxOmnitraceIDs(int& count) const { count = Tables().GetMaxOmnitraceIDs(); }
    bool IDToOmnitraceName(uint32_t msgId, std::string& core, std::string& module, std::string& name) const
    {
        return Tables().IDToOmnitraceName(msgId, core, module, name);
    }
    bool OmnitraceNameToID(std::string_view core, std::string_view module, std::string_view name,
                           int& reportNo, uint32_t& msgId) const
    {
        return Tables().OmnitraceNameToID(core, module, name, reportNo, msgId);
    }
    bool OmnitraceNameToIDEx(const std::string& key, int& reportNo, uint32_t& msgId, int selector) const
    {
        return Tables().OmnitraceNameToIDEx(key, reportNo, msgId, selector);
    }
    bool OmnitraceNameToReportline(const std::string& core, const std::string& module, const std::string& name,
                                   std::string& format) const
    {
        return Tables().OmnitraceNameToReportline(core, module, name, format);
    }
    bool OmnitraceNameToReportline(const std::string& key, std::string& format) const
    {
        return Tables().OmnitraceNameToReportline(key, format);
    }
    bool GetEnumValue(const std::string& enumName, const std::string& member, uint32_t& value) const
    {
        return Tables().GetEnumValue(enumName, member, value);
    }
    bool GetEnumValue(const std::string& enumName, uint32_t value, std::string& member) const
    {
        return Tables().GetEnumValue(enumName, value, member);
    }
    bool GetEnumByName(const std::string& enumName, CDatabaseTables::EnumMembers& members) const
    {
        return Tables().GetEnumByName(enumName, members);
    }
    int GetSigEnumValue(uint32_t value, std::string& name) const { return Tables().GetSigEnumValue(value, name); }
    bool GetSigStructName(const std::string& name, std::string& structName) const
    {
        return Tables().GetSigStructName(name, structName);
    }
    bool GetCastedNvmName(const std::string& name, std::string& structName) const
    {
        return Tables().GetSigStructName(name, structName);
    }
    const CDatabaseTables::TextMap& GetStructDataStr() const { return Tables().GetStructDataStr(); }
    const CDatabaseTables::TextMap& GetUnionDataStr() const { return Tables().GetUnionDataStr(); }
    const CDatabaseTables::TextMap& GetEnumDataStr() const { return Tables().GetEnumDataStr(); }
    // The category tree as a list of nodes; the message index is already numbered.
    std::vector<CategoryNode> GetCategoryNodes() const { return Tables().GetCategoryNodes(); }
    uint32_t GetMsgIndexFromTree(uint32_t msgId) const { return Tables().GetMsgIndexFromTree(msgId); }
    int GetMsgIndexCount() const { return Tables().GetMsgIndexCount(); }

private:
    const CDatabaseTables& Tables() const { return *m_tables; }
    void Publish(std::shared_ptr<const CDatabaseTables> tables);

    const int m_device;
    mutable std::mutex m_mutex; // guards m_key and the writing and copying of m_tables
    CDatabaseKey m_key;
    std::shared_ptr<const CDatabaseTables> m_tables;
    std::atomic<uint64_t> m_stamp;
    std::atomic<uint32_t> m_version{0};
    std::atomic<EChipType> m_chipType{CHIP_MV210};
};
