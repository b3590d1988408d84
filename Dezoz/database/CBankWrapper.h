#pragma once
#include "ASN1PKG.h"
#include "CDataReader.h"
#include "CDatabaseTables.h"
#include "EChipType.h"
#include "NVMPKG.h"
#include "platform/CReaderWriterLock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

class CPollingData;
class IPayloadSource;

// The one door to the signal database: the main program sets the database folder and
// loads through it, every decoder and viewer looks definitions up through it. One object
// serves devices 0 to 2, so they share one database.
//
// Loads take the database lock exclusively, one at a time. Lookups take no lock: each thread
// keeps the tables it last looked up in, through a reference count of its own, and takes
// them again only when the reader's stamp shows a newer load; so a lookup answers from the
// last database published, and a thread that looked up holds on to those tables until its
// next lookup or its end. Nothing handed out points into the tables unkept: records, texts
// and maps are shared references or copies that stay valid however many loads follow. The
// payload stores are forwarded here as well.
class CBankWrapper {
public:
    using RecordPtr = CDatabaseTables::RecordPtr;
    using TextMap = CDatabaseTables::TextMap;
    using TextMapPtr = std::shared_ptr<const TextMap>;
    using EnumMembers = CDatabaseTables::EnumMembers;

    // The file of the database folder that holds the database text.
    static constexpr const char* kDatabaseFileName = "reports.txt";
    // The setting that names the tshark program: a path, or a name looked up on PATH.
    static constexpr const char* kTsharkPathKey = "Common\\TsharkPath";
    static constexpr const char* kDefaultTshark = "tshark";

    // The facade; the same object for devices 0, 1 and 2, null for any other number.
    static CBankWrapper* Instance(int device);

    // A facade of its own over a reader (tools and tests). The key file is read at every
    // load; empty takes CDatabaseKey::DefaultPath().
    explicit CBankWrapper(CDataReader& reader, std::string keyFile = {});
    virtual ~CBankWrapper();
    CBankWrapper(const CBankWrapper&) = delete;
    CBankWrapper& operator=(const CBankWrapper&) = delete;

    // The database folder, set once at start-up before the first load.
    static void SetDBPath(const std::string& folder);
    static std::string GetDBPath();
    // The database file in that folder; empty while no folder is set.
    static std::string GetDBFilePath();

    // Loads the database file when its version differs from the one loaded last (the first
    // call always loads). Nonzero when loaded or not needed. Failures are logged and told to
    // the user once the lock is released; the payload stores are emptied after every reload.
    int LoadDatabase();
    // Loads the given file without the version check; the stores are left alone.
    int LoadDataBase(const std::string& path);
    // Version of the loaded database (0 before any load), read without the lock.
    int32_t GetVersion() const;
    // Version of the database file, or 0xFFFFFFFF.
    uint32_t GetVersionFromFile(EChipType& chip) const;

    // Lookups; the trailing ints are ignored, as the callers of old pass them.
    bool OmnitraceNameToIDEx(const std::string& key, int& reportNo, uint32_t& msgId, int selector) const;
    bool OmnitraceNameToID(std::string_view core, std::string_view module, std::string_view name,
                           int& reportNo, uint32_t& msgId, int = 0) const;
    bool IDToOmnitraceName(uint32_t msgId, std::string& core, std::string& module, std::string& name,
                           int = 0) const;
    bool OmnitraceNameToReportline(const std::string& core, const std::string& module, const std::string& name,
                                   std::string& format, int = 0) const;
    bool OmnitraceNameToReportline(const std::string& key, std::string& format, int = 0) const;
    // The category tree (core, module, name) from which the widgets build their trees.
    std::vector<CategoryNode> GetCategoryNodes() const;
    uint32_t GetMsgIndexFromTree(uint32_t msgId) const;
    // One past the highest message index.
    int GetMsgIndexCount() const;
    int GetMaxOmnitraceIDs() const;
    void GetMaxOmnitraceIDs(int, int, int& count) const { count = GetMaxOmnitraceIDs(); }
    RecordPtr GetReportRecord(uint32_t msgId) const;
    RecordPtr GetReportRecord(int, uint32_t msgId, bool = false) const { return GetReportRecord(msgId); }
    // The same into held, which may hold a record found before: while that one's tables are
    // still this thread's current ones, their reference is moved over instead of counted again
    // (every rendered message looks up its definition). False, held empty, when the id has none.
    bool FindReportRecord(uint32_t msgId, RecordPtr& held) const;
    // Read without the lock, like the version.
    EChipType CheckDataFormat() const;
    int GetSigEnumValue(uint32_t value, std::string& name) const;
    bool GetEnumValue(const std::string& enumName, uint32_t value, std::string& member) const;
    bool GetEnumByName(const std::string& enumName, EnumMembers& members) const;
    bool GetSigStructName(const std::string& name, std::string& structName) const;
    bool GetNvmStructName(const std::string& name, std::string& structName) const
    {
        return GetSigStructName(name, structName);
    }
    // JSON definition texts by name, kept alive with the database they came from.
    TextMapPtr GetStructDataStr() const;
    TextMapPtr GetUnionDataStr() const;
    TextMapPtr GetEnumDataStr() const;
    // The whole loaded database, for a caller that reads much of it at once.
    std::shared_ptr<const CDatabaseTables> Snapshot() const;

    // Database files for exports.
    void CopyDatabaseFiles(const std::string& targetFolder, int = 0) const;
    // Appends the database file and its size unless its path is listed already.
    void GetAllDatabaseFiles(int, std::vector<std::string>& paths, std::vector<uint32_t>& sizes) const;

    // Signalling payloads and their decoding through tshark (one decode at a time).
    int DecodeASN1Message(const std::string& protocol, const uint8_t* data, int length, std::string& text);
    int IsAsn1Message(std::string_view name) const;
    bool GetProtString(const std::string& name, std::string& protocol) const;
    std::shared_ptr<const ASN1PKG> GetASN1Data(uint64_t msgNo) const;
    void SetASN1Data(uint64_t msgNo, const std::string& module, const uint8_t* data, int length,
                     const std::string& name);
    // Instead of storing: the payload counts as let go when the source can render it again;
    // false when there is no source.
    bool LetASN1DataGo(uint64_t msgNo);
    void ClearASN1Data();
    // Reads the tshark setting again and hands it to the decoder (after the options change).
    static void ReloadTsharkPath();

    // Structure payloads.
    std::shared_ptr<const NVMPKG> GetNVMData(uint64_t msgNo) const;
    void SetNVMData(uint64_t msgNo, const std::string& module, const uint8_t* data, int length);
    bool LetNVMDataGo(uint64_t msgNo);
    void ClearNVMData();
    // Where both payload stores get a payload again that their bound let go; null: nowhere.
    static void SetPayloadSource(std::shared_ptr<IPayloadSource> source);

    // Polling records.
    void InsertPollingData(uint32_t msgId, const CPollingData& segment);
    int GetWholePollingData(uint8_t* buffer, uint32_t msgId, int& total, int& complete) const;
    int GetPollingDataLen(uint32_t msgId) const;

    // Constants the structure decoding library asks for.
    static constexpr int GetStructureAlignment() { return 1; }
    static constexpr int GetEnumerationSize() { return 0; }

private:
    int LoadIfChanged(int session, std::vector<std::string>& messages);
    int LoadFile(const std::string& path, std::vector<std::string>& messages);
    CDataReader::ErrDBCode GetVersionFromFileIn(uint32_t& version, EChipType& chip,
                                                std::string* missingFileMessage) const;
    static void ClearStores();
    static void ShowMessages(const std::vector<std::string>& messages);
    void ApplyTsharkPathOnce();

    // This thread's reference to the current tables.
    const std::shared_ptr<const CDatabaseTables>& Tables() const;
    template <class F> auto Read(F&& f) const { return f(*Tables()); }

    CDataReader& m_reader;
    const std::string m_keyFile;
    const int m_device = 0;
    mutable CReaderWriterLock m_lock{CReaderWriterLock::Prefer::Writers};
    int32_t m_cachedVersion = -1; // under m_lock held exclusively
    std::mutex m_asn1Mutex;
    bool m_tsharkApplied = false; // under m_asn1Mutex
};
