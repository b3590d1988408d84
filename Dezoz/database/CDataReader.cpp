/*
 * Turns a database text file into a set of read-only tables and publishes it by swapping a shared
 * pointer, so threads still using the former set keep it alive. A load copies the key, reads and
 * parses the file without holding the mutex, and takes the mutex again only to publish. Each
 * publication gets a new stamp, by which others can tell that their tables are outdated. The
 * version can also be read from the file alone, without a key or a full parse.
 */
#include "CDataReader.h"

#include "CDatabaseParser.h"
#include "CDbTextFile.h"
#include "CTextBuffer.h"
#include "core/CLog.h"
#include "core/CNotifierHost.h"
#include "core/FileUtils.h"

#include <cerrno>
#include <exception>
#include <sys/stat.h>

namespace {

// The first DbVersion line of an open file: the line right after a "DbVersion" header,
// even an empty one; a "<end>" there only goes on with the scan.
bool ScanVersion(CDbTextFile& file, uint32_t& version, EChipType& chip)
{
    std::string line;
    while (file.ReadLine(line)) {
        if (CDatabaseParser::SectionOf(line) != CDatabaseParser::ESection::DbVersion)
            continue;
        if (!file.ReadLine(line))
            return false;
        // With a header, "<end>", and later a second header followed by a version line, the
        // version comes from the second one.
        if (CDatabaseParser::IsEndLine(line))
            continue;
        chip = CHIP_MV210;
        CDatabaseParser::ReadVersionLine(line, version, chip);
        return true;
    }
    return false;
}

// Stamps of publications, unique in the process: a reader made where another was freed
// cannot be taken for it.
uint64_t NextStamp()
{
    static std::atomic<uint64_t> last{0};
    // fetch_add returns the value before the addition, so the first stamp is 1. Relaxed order is
    // enough, because only uniqueness matters here.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

// Indexed by ErrDBCode, so the order of the texts must follow the values of that enum.
const char* const CDataReader::ErrorCodeString[6] = {
    "No Error", "Invalid Argument", "File Not Exists", "Open File Failed", "Table/segment Not Exists", "Unknown Error",
};

// Starts with empty tables instead of a null pointer, so a Snapshot taken before any load can be
// dereferenced.
CDataReader::CDataReader(int device)
    : m_device(device), m_tables(std::make_shared<const CDatabaseTables>()), m_stamp(NextStamp())
{
}

CDataReader* CDataReader::Instance(int device)
{
    static CDataReader reader(0);
    return device >= 0 && device <= 2 ? &reader : nullptr;
}

void CDataReader::SetKey(const CDatabaseKey& key)
{
    std::lock_guard lock(m_mutex);
    m_key = key;
}

bool CDataReader::HasKey() const
{
    std::lock_guard lock(m_mutex);
    return m_key.IsSet();
}

std::shared_ptr<const CDatabaseTables> CDataReader::Snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_tables;
}

std::shared_ptr<const CDatabaseTables> CDataReader::Snapshot(uint64_t& stamp) const
{
    std::lock_guard lock(m_mutex);
    // Read under the same mutex as the pointer, so stamp and tables belong to the same
    // publication.
    stamp = m_stamp.load(std::memory_order_relaxed);
    return m_tables;
}

void CDataReader::Publish(std::shared_ptr<const CDatabaseTables> tables)
{
    {
        std::lock_guard lock(m_mutex);
        // Version and chip are taken before the swap, since afterwards tables holds the previous
        // set. The stamp is stored last with release order: a thread that reads it with acquire
        // order also sees the version and chip that go with it.
        m_version = tables->Version();
        m_chipType = tables->ChipType();
        m_tables.swap(tables);
        m_stamp.store(NextStamp(), std::memory_order_release);
    }
    // The previous tables, unless someone still keeps them, are freed outside the lock.
    tables.reset();
}

int CDataReader::LoadDataBase(const std::string& path)
{
    if (path.empty() || !FileUtils::FileExist(path)) {
        ZLOG_ERROR("Database text not found: %s", path.c_str());
        return 0;
    }
    std::string error;
    if (!BuildDBFromText(path, error)) {
        ZLOG_ERROR("%s (%s)", error.c_str(), path.c_str());
        return 0;
    }
    return 1;
}

int CDataReader::BuildDBFromText(const std::string& path, std::string& error, DbLoadReport* report)
{
    // Works on a copy of the key, so SetKey during a long parse affects only later loads and does
    // not wait for this one.
    CDatabaseKey key;
    {
        std::lock_guard lock(m_mutex);
        key = m_key;
    }
    if (!key.IsSet()) {
        error = "No database key is set";
        return 0;
    }
    try {
        CTextBuffer text;
        {
            // The inner scope closes the file before parsing begins.
            CDbTextFile file;
            if (!file.Open(path) || !file.ReadAll(text)) {
                error = "Open db text file failed!";
                return 0;
            }
        }
        CDatabaseParser parser(key, *Snapshot());
        parser.Parse(std::move(text));
        if (report)
            *report = parser.Report();
        std::shared_ptr<const CDatabaseTables> tables = parser.Finish();
        // Read before the move below, which leaves tables null. Publishing comes after all
        // parsing, so an exception from the parser leaves the former tables in use.
        const EChipType chip = tables->ChipType();
        Publish(std::move(tables));
        ZLOG_NOTICE("Database : current chip is %s(%d)", GetChipTypeName(chip), static_cast<int>(chip));
        return 1;
    } catch (const std::exception& e) {
        error = std::string("Reading the database text failed: ") + e.what();
        return 0;
    }
}

uint32_t CDataReader::ReadVersion(const std::string& path, EChipType& chip)
{
    if (path.empty()) {
        ZLOG_ERROR("strTextFile is empty");
        return kNoVersion;
    }
    CDbTextFile file;
    if (!file.Open(path)) {
        ZLOG_ERROR("Open file failed. %s", path.c_str());
        return kNoVersion;
    }
    uint32_t version = 0;
    EChipType found = CHIP_MV210;
    if (!ScanVersion(file, version, found))
        return kNoVersion;
    // chip is written only on success; after a failure the caller still has its own value.
    chip = found;
    return version;
}

CDataReader::ErrDBCode CDataReader::ReadVersion(const std::string& path, uint32_t& version, EChipType& chip)
{
    version = kNoVersion;
    // A folder, or a name the system cannot look up (too long, no access), exists for all
    // we know: it fails to open.
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return DB_FILE_NOT_EXISTS;
    CDbTextFile file;
    if (!file.Open(path))
        return DB_OPEN_FILE_FAILED;
    uint32_t found = 0;
    EChipType foundChip = CHIP_MV210;
    if (!ScanVersion(file, found, foundChip))
        return DB_TABLE_NOT_EXISTS;
    version = found;
    chip = foundChip;
    return DB_NO_ERROR;
}

CDataReader::ErrDBCode CDataReader::GetVersionFromFile(const std::string& path, uint32_t& version, EChipType& chip,
                                                       std::string* deferredMessage)
{
    if (!FileUtils::FileExist(path)) {
        const std::string text = "File Not Exists. (" + path + ")";
        ZLOG_ERROR("%s", text.c_str());
        // A caller that must not show a message now, for instance because it holds a lock, passes
        // a string and shows the text later.
        if (deferredMessage)
            *deferredMessage = text;
        else
            CNotifierHost::Instance().Show(text, "ZIRK", INotifier::Error);
        return DB_FILE_NOT_EXISTS;
    }
    const ErrDBCode code = ReadVersion(path, version, chip);
    if (code != DB_NO_ERROR) {
        // Copied first, because the logging call may change errno.
        const int err = errno;
        ZLOG_ERROR("%s. ErrorCode:%u", ErrorCodeString[code], static_cast<unsigned>(err));
    }
    return code;
}

int CDataReader::GetPrintLevel(const std::string& word)
{
    return CDatabaseParser::GetPrintLevel(word);
}

const char* CDataReader::GetChipTypeName(EChipType chip)
{
    // There is no default case, so a compiler can warn when an enumerator is missing; a value
    // outside the enum falls through to the text at the end.
    switch (chip) {
    case CHIP_MV210:
        return "MV210";
    case CHIP_MV240:
        return "MV240";
    case CHIP_MV220:
        return "MV220/310/320";
    case CHIP_MV400:
        return "MV400";
    }
    return "Unknown chip";
}
