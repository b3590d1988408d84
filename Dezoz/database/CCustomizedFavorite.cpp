/*
 * Holds a list of favourite messages twice, as the lines of a text file and as a map from message
 * id to names, both guarded by one lock. Construction reads the first list file found, cuts each
 * line into fields and asks the database for its id. Adding and deleting change list and map
 * together and write the whole file again while the lock is held. Refresh has to follow the load
 * of another database, since the ids kept here came from the one loaded when they were resolved.
 */
#include "CCustomizedFavorite.h"

#include "CBankWrapper.h"
#include "core/CLog.h"
#include "platform/CAppPaths.h"
#include "platform/PlatformTypes.h"
#include "storage/FileUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file's bytes as they were when it was opened; false when it cannot be read.
bool ReadText(const std::string& path, std::string& text)
{
    // The size is measured once and that many bytes are asked for. A file that shrinks meanwhile
    // yields fewer: text is then cut to what arrived and the result is false.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    text.assign(static_cast<size_t>(size > 0 ? size : 0), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    const bool whole = in.gcount() == static_cast<std::streamsize>(text.size());
    text.resize(static_cast<size_t>(in.gcount()));
    return whole;
}

bool WriteFavoriteBytes(int fd, const std::string& bytes)
{
    size_t done = 0;
    // One write may take only part: if 60 of 100 bytes go out, the next call starts at offset 60
    // and asks for 40. A call interrupted by a signal is repeated, while a result of zero counts
    // as failure so the loop cannot spin.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes a new file beside the old and renames it over, so a failed save leaves the old.
bool ReplaceFile(const std::string& path, const std::string& bytes)
{
    // The data folder may not have its settings folder yet.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // mkostemp creates the file for its owner only, hence the fchmod. The fsync must precede the
    // rename, or after a crash the name could lead to a file whose bytes never reached the disk.
    const bool written = WriteFavoriteBytes(fd, bytes) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    // Closed whatever came before, so that a failed write does not leak the descriptor.
    const bool closed = ::close(fd) == 0;
    if (written && closed && ::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

} // namespace

CCustomizedFavorite& CCustomizedFavorite::Instance()
{
    static CCustomizedFavorite favorites(
        [] {
            std::vector<std::string> dirs;
            for (const std::string& dir : CAppPaths::SearchDirs())
                dirs.push_back(dir + "/settings");
            return dirs;
        }(),
        *CBankWrapper::Instance(0));
    return favorites;
}

CCustomizedFavorite::CCustomizedFavorite(std::vector<std::string> settingsDirs, CBankWrapper& bank)
    : m_dirs(std::move(settingsDirs)), m_bank(bank)
{
    if (!m_dirs.empty())
        m_savePath = m_dirs.front() + "/" + kFileName;
    LoadFile();
}

CCustomizedFavorite::~CCustomizedFavorite()
{
    // A file that could not be read is not replaced by an empty list on the way out.
    if (!m_readFailed || m_changed)
        SaveProfiles();
}

std::string CCustomizedFavorite::TimeNow()
{
    const SYSTEMTIME t = GetLocalSystemTime();
    char text[64];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d:%02d.%03d", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds);
    return text;
}

bool CCustomizedFavorite::ParseLine(std::string_view line, FavoriteEntry& entry)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const size_t first = line.find(',');
    // A missing first comma makes second npos too, so one test covers both. Commas after the third
    // stay in the time: "a,b,c,d,e" gives the name "c" and the time "d,e", while "a,b,c" gives an
    // empty time.
    const size_t second = first == std::string_view::npos ? first : line.find(',', first + 1);
    if (second == std::string_view::npos)
        return false;
    const size_t third = line.find(',', second + 1);
    entry.core = std::string(line.substr(0, first));
    entry.module = std::string(line.substr(first + 1, second - first - 1));
    if (third == std::string_view::npos) {
        entry.name = std::string(line.substr(second + 1));
        entry.time.clear();
    } else {
        entry.name = std::string(line.substr(second + 1, third - second - 1));
        entry.time = std::string(line.substr(third + 1));
    }
    return true;
}

bool CCustomizedFavorite::SameNames(const FavoriteEntry& a, const FavoriteEntry& b)
{
    return a.core == b.core && a.module == b.module && a.name == b.name;
}

std::optional<uint32_t> CCustomizedFavorite::Resolve(const FavoriteEntry& entry) const
{
    int reportNo = 0;
    uint32_t id = 0;
    if (!m_bank.OmnitraceNameToID(entry.core, entry.module, entry.name, reportNo, id))
        return std::nullopt;
    return id;
}

void CCustomizedFavorite::LoadFile()
{
    // Folder order outranks name order: the old name in the first folder wins over the new name in
    // the second. The inner break leaves only the loop over names, hence the second test below it.
    for (const std::string& dir : m_dirs) {
        for (const char* name : {kFileName, kOldFileName}) {
            const std::string path = dir + "/" + name;
            if (FileUtils::FileExist(path)) {
                m_readPath = path;
                break;
            }
        }
        if (!m_readPath.empty())
            break;
    }
    if (m_readPath.empty())
        return;
    std::string text;
    if (!ReadText(m_readPath, text)) {
        m_readFailed = true;
        ZLOG_WARNING("open file %s failed!, error:%d", m_readPath.c_str(), errno);
    }
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        Item item;
        if (!ParseLine(line, item.entry)) {
            item.raw = std::string(line);
        } else {
            item.id = Resolve(item.entry);
        }
        std::unique_lock lock(m_lock);
        // emplace keeps an entry already there, so when two lines resolve to one id the map holds
        // the first, while both lines stay in the list.
        if (item.id)
            m_byId.emplace(*item.id, item.entry);
        m_items.push_back(std::move(item));
    }
}

// Takes no lock itself: the methods that change the list call it with m_lock held exclusively, and
// a std::shared_mutex must not be locked again by the thread that owns it.
bool CCustomizedFavorite::SaveProfiles() const
{
    if (m_savePath.empty())
        return false;
    std::string text;
    for (const Item& item : m_items) {
        // Loading skips blank lines, so a non-empty raw reliably marks a line that is no entry. An
        // entry read without a time gains a comma: "a,b,c" is written back as "a,b,c,".
        if (!item.raw.empty())
            text += item.raw;
        else
            text += item.entry.core + "," + item.entry.module + "," + item.entry.name + "," + item.entry.time;
        text += '\n';
    }
    if (ReplaceFile(m_savePath, text))
        return true;
    ZLOG_WARNING("save file %s failed!, error:%d", m_savePath.c_str(), errno);
    return false;
}

void CCustomizedFavorite::AddNewSignal(uint32_t msgId)
{
    FavoriteEntry entry;
    entry.time = TimeNow();
    std::unique_lock lock(m_lock);
    if (m_byId.count(msgId))
        return;
    if (!m_bank.IDToOmnitraceName(msgId, entry.core, entry.module, entry.name))
        return;
    // A line of these names that the database lacked when it was resolved becomes this one.
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Item& item) {
        return item.raw.empty() && !item.id && SameNames(item.entry, entry);
    });
    // The line found keeps its place and its old time; only the id is filled in.
    if (it != m_items.end()) {
        it->id = msgId;
        m_byId.emplace(msgId, it->entry);
    } else {
        m_items.push_back(Item{entry, msgId, {}});
        m_byId.emplace(msgId, entry);
    }
    m_changed = true;
    SaveProfiles();
}

void CCustomizedFavorite::DelSignal(uint32_t msgId)
{
    std::unique_lock lock(m_lock);
    auto found = m_byId.find(msgId);
    if (found == m_byId.end())
        return;
    const FavoriteEntry names = found->second;
    // Names are compared as well as ids, so duplicate lines that never got an id go too. Raw lines
    // are kept.
    std::erase_if(m_items, [&](const Item& item) {
        return item.raw.empty() && (item.id == msgId || SameNames(item.entry, names));
    });
    m_byId.erase(found);
    m_changed = true;
    SaveProfiles();
}

int CCustomizedFavorite::Find(uint32_t msgId) const
{
    std::shared_lock lock(m_lock);
    return m_byId.count(msgId) ? 1 : 0;
}

void CCustomizedFavorite::Refresh()
{
    std::unique_lock lock(m_lock);
    m_byId.clear();
    for (Item& item : m_items) {
        if (!item.raw.empty())
            continue;
        // An entry the database no longer knows loses its id but stays in the list. Nothing is
        // saved here, as the file holds names and no ids.
        item.id = Resolve(item.entry);
        if (item.id)
            m_byId.emplace(*item.id, item.entry);
    }
}
