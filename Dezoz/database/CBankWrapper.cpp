/*
 * Gives the rest of the program one entry to the trace database and the payload stores. A load
 * takes m_lock exclusively, reads the key, hands it to the reader and then loads the tables;
 * messages for the user are collected meanwhile and shown once the lock is released. Record
 * lookups and snapshots use tables cached per thread, fetched anew when the reader's stamp
 * changes. Payload calls are forwarded to process-wide banks, and decodes run one at a time under
 * m_asn1Mutex.
 */
#include "CBankWrapper.h"

#include "CASN1DataBank.h"
#include "CASN1Handler.h"
#include "CDatabaseKey.h"
#include "CNVMDataBank.h"
#include "CPollingDataManager.h"
#include "IPayloadSource.h"
#include "core/CLog.h"
#include "core/CNotifierHost.h"
#include "core/CXMLAdapter.h"
#include "core/FileUtils.h"
#include "platform/CProcessRunner.h"
#include "platform/CThreadName.h"

#include <algorithm>
#include <exception>

namespace {

// The database folder of the process.
struct DBPath {
    std::mutex mutex;
    std::string folder;
};

// Built on first use, so the folder can be set even from another file's static initialisation.
DBPath& TheDBPath()
{
    static DBPath path;
    return path;
}

// Numbers the calls of LoadDatabase across all wrappers, starting at 1, so that the log lines of
// overlapping loads can be told apart.
std::atomic<int> g_loadCount{0};

// The tables this thread last looked up in, with their stamp. The reference count is the
// thread's own (one release of the shared tables when it goes), so lookups on several
// threads write no common cache line.
struct ThreadTables {
    uint64_t stamp = 0;
    std::shared_ptr<const CDatabaseTables> tables;
};
// Reached through a plain pointer: a thread-local with a destructor is reached through a
// wrapper call per lookup, and lookups come millions of times a log.
[[gnu::tls_model("initial-exec")]] constinit thread_local ThreadTables* t_tables = nullptr;

// The destructor clears the plain pointer before the tables member goes, so t_tables does not keep
// pointing at a destroyed object while the thread winds down.
struct OwnTables {
    ThreadTables tables;
    ~OwnTables() { t_tables = nullptr; }
};

// Only a thread's first call reaches the thread_local object with its guard and destructor
// registration; later calls return through the plain pointer.
ThreadTables& MyTables()
{
    if (ThreadTables* mine = t_tables) [[likely]]
        return *mine;
    static thread_local OwnTables own; // goes with the thread
    t_tables = &own.tables;
    return own.tables;
}

// The bounds test keeps a code beyond the string table from reading past its end.
const char* CodeText(CDataReader::ErrDBCode code)
{
    return code < std::size(CDataReader::ErrorCodeString) ? CDataReader::ErrorCodeString[code] : "Unknown Error";
}

// A setting of blanks only becomes empty, which ResolveTshark then replaces by the default
// program.
std::string TrimmedSetting(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// The setting as a program path: a bare name is looked up on PATH.
std::string ResolveTshark(const std::string& setting)
{
    std::string program = TrimmedSetting(setting);
    if (program.empty())
        program = CBankWrapper::kDefaultTshark;
    // Anything with a slash is taken as a path and not checked here; "tshark" is searched for,
    // "./tshark" is not.
    if (program.find('/') != std::string::npos)
        return program;
    std::string found = CProcessRunner::FindOnPath(program);
    if (found.empty())
        ZLOG_WARNING("tshark program \"%s\" not found on PATH", program.c_str());
    // An empty result makes CASN1Handler::SetTsharkPath look for "tshark" on PATH, so a misspelt
    // bare name falls back to the usual program.
    return found;
}

} // namespace

// Devices 0, 1 and 2 all get the same wrapper around reader 0; other numbers give null, so callers
// with an unchecked number must test the result.
CBankWrapper* CBankWrapper::Instance(int device)
{
    if (device < 0 || device > 2)
        return nullptr;
    static CBankWrapper bank(*CDataReader::Instance(0));
    return &bank;
}

// The reader is held by reference and must outlive the wrapper. An empty keyFile means that the
// default key path is looked up at each load.
CBankWrapper::CBankWrapper(CDataReader& reader, std::string keyFile) : m_reader(reader), m_keyFile(std::move(keyFile))
{
}

CBankWrapper::~CBankWrapper() = default;

void CBankWrapper::SetDBPath(const std::string& folder)
{
    DBPath& path = TheDBPath();
    std::lock_guard lock(path.mutex);
    path.folder = folder;
}

std::string CBankWrapper::GetDBPath()
{
    DBPath& path = TheDBPath();
    std::lock_guard lock(path.mutex);
    // The copy is made while the lock is held, so a concurrent SetDBPath cannot change the string
    // halfway through.
    return path.folder;
}

std::string CBankWrapper::GetDBFilePath()
{
    std::string folder = GetDBPath();
    if (folder.empty())
        return {};
    // Trailing separators are reduced to exactly one: "/data//" shrinks to "/data" and then gets
    // its slash back. The size test keeps the root "/" from being stripped to nothing.
    while (folder.size() > 1 && FileUtils::IsSeparator(folder.back()))
        folder.pop_back();
    if (!FileUtils::IsSeparator(folder.back()))
        folder += '/';
    return folder + kDatabaseFileName;
}

// ---- loading ----

int CBankWrapper::LoadDatabase()
{
    const int session = ++g_loadCount;
    ZLOG_NOTICE("WaitToWrite (Device%d, ThreadID:%u). SessionID:%d", m_device, CThreadName::CurrentId(), session);
    // Message boxes wait until the lock is released: the user-interface thread may be
    // looking something up while it shows them.
    std::vector<std::string> messages;
    int result = 0;
    try {
        result = LoadIfChanged(session, messages);
    } catch (...) {
        // By now unwinding has released the lock inside LoadIfChanged, so the messages gathered
        // before the exception can be shown without blocking others.
        ShowMessages(messages);
        throw;
    }
    ShowMessages(messages);
    return result;
}

// Returns 0 when the version or the load fails, 1 when the loaded version is already current, and
// otherwise what LoadFile gives. Messages are only collected, since the exclusive lock is held to
// the end.
int CBankWrapper::LoadIfChanged(int session, std::vector<std::string>& messages)
{
    std::unique_lock lock(m_lock);
    uint32_t version = 0;
    EChipType chip = CHIP_MV210;
    std::string missingFile;
    const CDataReader::ErrDBCode code = GetVersionFromFileIn(version, chip, &missingFile);
    if (!missingFile.empty())
        messages.push_back(missingFile);
    if (code != CDataReader::DB_NO_ERROR) {
        ZLOG_ERROR("GetVersionFromFileIn return %s", CodeText(code));
        const std::string text = std::string("Load Database failed due to:\n") + "database format error " + CodeText(code);
        ZLOG_ERROR("%s", text.c_str());
        messages.push_back(text);
        return 0;
    }
    // A cached -1 never counts as a match. Without that test a file of version 0xFFFFFFFF, which
    // casts to -1, would pass for already loaded.
    if (m_cachedVersion != -1 && m_cachedVersion == static_cast<int32_t>(version)) {
        ZLOG_NOTICE("Cancelled Load database due to Version not changed");
        return 1;
    }
    const std::string path = GetDBFilePath();
    ZLOG_NOTICE("CDataReader LoadDatabase ... (Device%d, VER:0x%08X, Path: %s)", m_device, version, path.c_str());
    int loaded = 0;
    try {
        loaded = LoadFile(path, messages);
    } catch (...) {
        ClearStores(); // the payloads belong to the database that was there before
        throw;
    }
    ZLOG_NOTICE("Finished CDataReader LoadDatabase (Device%d)", m_device);
    // The cached version moves only after a successful load, so a file that failed is tried again
    // on the next call instead of being taken as unchanged.
    if (loaded)
        m_cachedVersion = m_reader.GetVersion();
    ZLOG_NOTICE("LoadDatabase Done. SessionID:%d", session);
    // Reached after failed loads as well as successful ones; only the early returns above, for a
    // bad version or an unchanged one, keep the stored payloads.
    ClearStores();
    return loaded;
}

// Loads the given file without the version comparison of LoadDatabase, so the same file is read
// again on each call.
int CBankWrapper::LoadDataBase(const std::string& path)
{
    std::vector<std::string> messages;
    int result = 0;
    try {
        // The lock lives only inside the try block, so it is released before either ShowMessages
        // call.
        std::unique_lock lock(m_lock);
        result = LoadFile(path, messages);
    } catch (...) {
        ShowMessages(messages);
        throw;
    }
    ShowMessages(messages);
    return result;
}

// Under the exclusive lock. The key is read at every load, so a replaced key file counts
// from the next load on.
int CBankWrapper::LoadFile(const std::string& path, std::vector<std::string>& messages)
{
    const std::string keyFile = m_keyFile.empty() ? CDatabaseKey::DefaultPath() : m_keyFile;
    CDatabaseKey key;
    std::string error;
    // The reader has not been touched yet, so a bad key file leaves its earlier key and tables in
    // place.
    if (!CDatabaseKey::LoadFile(keyFile, key, error)) {
        const std::string text = "Load Database failed due to:\n" + error;
        ZLOG_ERROR("%s", text.c_str());
        messages.push_back(text);
        return 0;
    }
    // The key must be in the reader before the load starts, because LoadDataBase is given only the
    // path.
    m_reader.SetKey(key);
    return m_reader.LoadDataBase(path);
}

// Takes no lock itself, because LoadIfChanged calls it with m_lock already held and a second lock
// on the same thread could deadlock. An empty folder is reported as a missing file, without
// filling missingFileMessage.
CDataReader::ErrDBCode CBankWrapper::GetVersionFromFileIn(uint32_t& version, EChipType& chip,
                                                          std::string* missingFileMessage) const
{
    if (GetDBPath().empty()) {
        ZLOG_ERROR("strDBPath is empty");
        return CDataReader::DB_FILE_NOT_EXISTS;
    }
    return CDataReader::GetVersionFromFile(GetDBFilePath(), version, chip, missingFileMessage);
}

// Both banks are process-wide, so this drops the payloads of every wrapper, not just this one's.
void CBankWrapper::ClearStores()
{
    CASN1DataBank::Instance().Clear();
    CNVMDataBank::Instance().Clear();
}

void CBankWrapper::ShowMessages(const std::vector<std::string>& messages)
{
    for (const std::string& text : messages)
        CNotifierHost::Instance().Show(text, "ZIRK", INotifier::Error);
}

// This is the version the reader holds; GetVersionFromFile below reads the one in the file on
// disk, which may differ until the next load.
int32_t CBankWrapper::GetVersion() const
{
    return m_reader.GetVersion();
}

uint32_t CBankWrapper::GetVersionFromFile(EChipType& chip) const
{
    std::shared_lock lock(m_lock);
    return CDataReader::ReadVersion(GetDBFilePath(), chip);
}

// ---- lookups ----

const std::shared_ptr<const CDatabaseTables>& CBankWrapper::Tables() const
{
    ThreadTables& mine = MyTables();
    // While the stamp matches, nothing shared is written. The second test covers a new thread,
    // whose stamp of 0 could equal the reader's before any tables were fetched.
    if (mine.stamp != m_reader.Stamp() || !mine.tables) {
        uint64_t stamp = 0;
        std::shared_ptr<const CDatabaseTables> shared = m_reader.Snapshot(stamp);
        const CDatabaseTables* tables = shared.get();
        // This builds a separate reference count for the thread: the deleter owns one reference to
        // the shared tables and gives it up when the last local pointer goes. Copying the reader's
        // pointer directly would make all threads update one counter.
        mine.tables.reset(tables, [keep = std::move(shared)](const CDatabaseTables*) mutable { keep.reset(); });
        // The stamp comes from the same Snapshot call as the tables. One read earlier could belong
        // to older tables if a load finished in between.
        mine.stamp = stamp;
    }
    // The reference points into the thread's cache and a later refresh replaces its content, so
    // whoever keeps the tables must copy the pointer, as Snapshot does.
    return mine.tables;
}

bool CBankWrapper::OmnitraceNameToIDEx(const std::string& key, int& reportNo, uint32_t& msgId, int selector) const
{
    return Read([&](const CDatabaseTables& r) { return r.OmnitraceNameToIDEx(key, reportNo, msgId, selector); });
}

// The unnamed last int is accepted and ignored, here and in the three lookups that follow.
bool CBankWrapper::OmnitraceNameToID(std::string_view core, std::string_view module, std::string_view name,
                                     int& reportNo, uint32_t& msgId, int) const
{
    return Read([&](const CDatabaseTables& r) { return r.OmnitraceNameToID(core, module, name, reportNo, msgId); });
}

bool CBankWrapper::IDToOmnitraceName(uint32_t msgId, std::string& core, std::string& module, std::string& name,
                                     int) const
{
    return Read([&](const CDatabaseTables& r) { return r.IDToOmnitraceName(msgId, core, module, name); });
}

bool CBankWrapper::OmnitraceNameToReportline(const std::string& core, const std::string& module,
                                             const std::string& name, std::string& format, int) const
{
    return Read([&](const CDatabaseTables& r) { return r.OmnitraceNameToReportline(core, module, name, format); });
}

bool CBankWrapper::OmnitraceNameToReportline(const std::string& key, std::string& format, int) const
{
    return Read([&](const CDatabaseTables& r) { return r.OmnitraceNameToReportline(key, format); });
}

std::vector<CategoryNode> CBankWrapper::GetCategoryNodes() const
{
    return Read([](const CDatabaseTables& r) { return r.GetCategoryNodes(); });
}

uint32_t CBankWrapper::GetMsgIndexFromTree(uint32_t msgId) const
{
    return Read([&](const CDatabaseTables& r) { return r.GetMsgIndexFromTree(msgId); });
}

int CBankWrapper::GetMsgIndexCount() const
{
    return Read([](const CDatabaseTables& r) { return r.GetMsgIndexCount(); });
}

int CBankWrapper::GetMaxOmnitraceIDs() const
{
    return Read([](const CDatabaseTables& r) { return r.GetMaxOmnitraceIDs(); });
}

// Starts with an empty pointer, so each call takes a new reference; loops do better to call
// FindReportRecord with one pointer that they reuse. An unknown id gives null.
CBankWrapper::RecordPtr CBankWrapper::GetReportRecord(uint32_t msgId) const
{
    RecordPtr record;
    FindReportRecord(msgId, record);
    return record;
}

bool CBankWrapper::FindReportRecord(uint32_t msgId, RecordPtr& held) const
{
    const std::shared_ptr<const CDatabaseTables>& tables = Tables();
    const EnumValsRecord* record = tables->FindRecord(msgId);
    if (!record) {
        held.reset();
        return false;
    }
    // Neither pointer ordering before the other means that they share one reference count, so held
    // already keeps these tables alive. Comparing addresses would not do, as held points at a
    // record and tables at the whole set.
    const bool sameTables = held && !held.owner_before(tables) && !tables.owner_before(held);
    // With the same tables the move hands the existing reference on and no count changes;
    // otherwise a new reference is taken and the old tables are let go. Either way the record
    // stays valid as long as held does.
    held = sameTables ? RecordPtr(std::move(held), record) : RecordPtr(tables, record);
    return true;
}

// The chip type is atomic in the reader: every trace message asks for it several times
// while it is rendered, so it is read without the lock.
EChipType CBankWrapper::CheckDataFormat() const
{
    return m_reader.CheckDataFormat();
}

int CBankWrapper::GetSigEnumValue(uint32_t value, std::string& name) const
{
    return Read([&](const CDatabaseTables& r) { return r.GetSigEnumValue(value, name); });
}

bool CBankWrapper::GetEnumValue(const std::string& enumName, uint32_t value, std::string& member) const
{
    return Read([&](const CDatabaseTables& r) { return r.GetEnumValue(enumName, value, member); });
}

bool CBankWrapper::GetEnumByName(const std::string& enumName, EnumMembers& members) const
{
    return Read([&](const CDatabaseTables& r) { return r.GetEnumByName(enumName, members); });
}

bool CBankWrapper::GetSigStructName(const std::string& name, std::string& structName) const
{
    return Read([&](const CDatabaseTables& r) { return r.GetSigStructName(name, structName); });
}

// Returns a copy, so the caller's tables stay alive and unchanged when a later load brings in new
// ones.
std::shared_ptr<const CDatabaseTables> CBankWrapper::Snapshot() const
{
    return Tables();
}

CBankWrapper::TextMapPtr CBankWrapper::GetStructDataStr() const
{
    auto tables = Snapshot();
    // The pointer leads to the map but owns the whole set of tables, so the map outlives this call
    // and any reload. The union and enum versions below work the same way.
    return TextMapPtr(tables, &tables->GetStructDataStr());
}

CBankWrapper::TextMapPtr CBankWrapper::GetUnionDataStr() const
{
    auto tables = Snapshot();
    return TextMapPtr(tables, &tables->GetUnionDataStr());
}

CBankWrapper::TextMapPtr CBankWrapper::GetEnumDataStr() const
{
    auto tables = Snapshot();
    return TextMapPtr(tables, &tables->GetEnumDataStr());
}

// ---- database files ----

void CBankWrapper::CopyDatabaseFiles(const std::string& targetFolder, int) const
{
    // The shared lock keeps a load from running during the copy, while other readers may go on.
    std::shared_lock lock(m_lock);
    const std::string file = GetDBFilePath();
    if (!file.empty())
        FileUtils::CopyFileToDir(file, targetFolder);
}

void CBankWrapper::GetAllDatabaseFiles(int, std::vector<std::string>& paths, std::vector<uint32_t>& sizes) const
{
    std::shared_lock lock(m_lock);
    const std::string file = GetDBFilePath();
    // A path already listed is skipped, so asking for several devices that share one file lists it
    // once. Both vectors grow together, which keeps each size at the index of its path.
    if (file.empty() || std::find(paths.begin(), paths.end(), file) != paths.end())
        return;
    paths.push_back(file);
    sizes.push_back(static_cast<uint32_t>(FileUtils::GetFileSize(file)));
}

// ---- payload stores ----

int CBankWrapper::DecodeASN1Message(const std::string& protocol, const uint8_t* data, int length, std::string& text)
{
    // Decodes wait for one another here, and the lock also guards m_tsharkApplied, which
    // ApplyTsharkPathOnce reads and sets.
    std::lock_guard lock(m_asn1Mutex);
    ApplyTsharkPathOnce();
    return CASN1Handler::Instance().DecodeASN1Message(protocol, data, length, text) ? 1 : 0;
}

// The dissector table never changes, so asking it need not wait for a running decode.
int CBankWrapper::IsAsn1Message(std::string_view name) const
{
    return CASN1Handler::Instance().IsAsn1Message(name) ? 1 : 0;
}

bool CBankWrapper::GetProtString(const std::string& name, std::string& protocol) const
{
    return CASN1Handler::Instance().GetProtString(name, protocol);
}

std::shared_ptr<const ASN1PKG> CBankWrapper::GetASN1Data(uint64_t msgNo) const
{
    return CASN1DataBank::Instance().GetData(msgNo);
}

void CBankWrapper::SetASN1Data(uint64_t msgNo, const std::string& module, const uint8_t* data, int length,
                               const std::string& name)
{
    // Here module is the dump name that the payload is filed under, and name is the message name
    // that decides the suffix; the two are easy to swap.
    CASN1DataBank::Instance().SetData(msgNo, module, data, length, name);
}

bool CBankWrapper::LetASN1DataGo(uint64_t msgNo)
{
    return CASN1DataBank::Instance().LetGo(msgNo);
}

void CBankWrapper::ClearASN1Data()
{
    CASN1DataBank::Instance().Clear();
}

void CBankWrapper::ApplyTsharkPathOnce()
{
    if (m_tsharkApplied)
        return;
    // Set before the reload, so a configuration that cannot be read is not tried again at each
    // decode; a later change needs a call to ReloadTsharkPath.
    m_tsharkApplied = true;
    ReloadTsharkPath();
}

void CBankWrapper::ReloadTsharkPath()
{
    std::string setting = kDefaultTshark;
    try {
        setting = CXMLAdapter::Instance().GetText(kTsharkPathKey, kDefaultTshark);
    } catch (const std::exception& e) {
        // The exception ends here and setting keeps its default, so an unreadable configuration
        // does not stop the decode.
        ZLOG_ERROR("cannot read the configuration, looking for tshark on PATH: %s", e.what());
    }
    CASN1Handler::Instance().SetTsharkPath(ResolveTshark(setting));
}

std::shared_ptr<const NVMPKG> CBankWrapper::GetNVMData(uint64_t msgNo) const
{
    return CNVMDataBank::Instance().GetData(msgNo);
}

void CBankWrapper::SetNVMData(uint64_t msgNo, const std::string& module, const uint8_t* data, int length)
{
    CNVMDataBank::Instance().SetData(msgNo, module, data, length);
}

bool CBankWrapper::LetNVMDataGo(uint64_t msgNo)
{
    return CNVMDataBank::Instance().LetGo(msgNo);
}

void CBankWrapper::ClearNVMData()
{
    CNVMDataBank::Instance().Clear();
}

void CBankWrapper::SetPayloadSource(std::shared_ptr<IPayloadSource> source)
{
    // The first bank gets a copy and the second the moved pointer. In the opposite order the copy
    // would be made from an empty pointer.
    CASN1DataBank::Instance().SetSource(source);
    CNVMDataBank::Instance().SetSource(std::move(source));
}

void CBankWrapper::InsertPollingData(uint32_t msgId, const CPollingData& segment)
{
    // Polling segments are kept by the manager that m_device selects, and ClearStores does not
    // touch them, so a database load leaves them in place.
    CPollingDataManager::Instance(m_device).InsertData(msgId, segment);
}

int CBankWrapper::GetWholePollingData(uint8_t* buffer, uint32_t msgId, int& total, int& complete) const
{
    return CPollingDataManager::Instance(m_device).GetWholeData(buffer, msgId, total, complete);
}

int CBankWrapper::GetPollingDataLen(uint32_t msgId) const
{
    return CPollingDataManager::Instance(m_device).GetDataLen(msgId);
}
