/*
 * Loads an XML settings file into a rapidxml tree, answers typed reads and writes by path, and
 * prints the tree back to the file. The typed getters go through ReadOrCreate and the typed
 * setters through SetText; both end in Find and SetTextLocked, which expect the caller to hold the
 * document lock. Names and values are copied into the document's own pool, because rapidxml nodes
 * store pointers and not text. Flush takes the file lock first and the document lock inside
 * ToText, and no path here takes them the other way round. FlushLater hands the same Flush to a
 * background thread that the destructor joins.
 */
#include "CXMLAdapter.h"

#include "CLog.h"
#include "FileUtils.h"
#include "platform/CAppPaths.h"
#include "platform/CReplacingFile.h"
#include "platform/CThreadName.h"

#include <rapidxml.hpp>
#include <rapidxml_print.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Without this flag rapidxml accepts a mismatched closing tag such as <a></b>. Comments and the
// XML declaration get no nodes under these flags, so the next Flush writes the file without them.
constexpr int kParseFlags = rapidxml::parse_validate_closing_tags;
constexpr const char* kReadError = "reading xml error.";

// Used when the file holds no element; the printer lays it out one element per line.
constexpr std::string_view kDefaultDocument =
    "<config>"
    "<Logger>"
    "<MaxFilesizeInMB>50</MaxFilesizeInMB>"
    "<MinFreeDiskSpace>5000</MinFreeDiskSpace>"
    "<DiskFullOperation>0</DiskFullOperation>"
    "<IsShowSplitterNextTime>true</IsShowSplitterNextTime>"
    "<RemoveOldestWhenDiskFull>true</RemoveOldestWhenDiskFull>"
    "</Logger>"
    "<Common>"
    "<IsOnline>true</IsOnline>"
    "<CommandServer>true</CommandServer>"
    "<port>10565</port>"
    "<DumpFileCount>200</DumpFileCount>"
    "</Common>"
    "<TraceDeck>"
    "<FontSize>16</FontSize>"
    "<cachecsvlog>false</cachecsvlog>"
    "</TraceDeck>"
    "<CallflowDesk>"
    "<columnwidth>"
    "<Index>10</Index>"
    "<UETime>15</UETime>"
    "<Message>51</Message>"
    "<PCTime>15</PCTime>"
    "</columnwidth>"
    "<cachetxtlog>false</cachetxtlog>"
    "</CallflowDesk>"
    "<Communications>"
    "<Device_0_Settings>"
    "<Enabled>1</Enabled>"
    "<ProtocolType>RawData</ProtocolType>"
    "<CommunicationType>Serial</CommunicationType>"
    "<DriverName>FTSER2K</DriverName>"
    "<AutoDetect>0</AutoDetect>"
    "<COMName>USB Serial Port</COMName>"
    "<COMNumber>3</COMNumber>"
    "<BaudRate>3000000</BaudRate>"
    "<SavedCOMNames/>"
    "</Device_0_Settings>"
    "<Device_1_Settings>"
    "<Enabled>0</Enabled>"
    "<CommunicationType>Serial</CommunicationType>"
    "<DriverName>FTSER2K</DriverName>"
    "<COMName>USB Serial Port</COMName>"
    "<COMNumber>4</COMNumber>"
    "<BaudRate>3000000</BaudRate>"
    "<ProtocolType>RawData</ProtocolType>"
    "</Device_1_Settings>"
    "</Communications>"
    "<Workspace>"
    "<TabbedView>"
    "<Alignment>0</Alignment>"
    "<Group0>"
    "<Tab0 Name=\"TraceDeck\">false</Tab0>"
    "<Tab1 Name=\"CallflowDesk\">false</Tab1>"
    "</Group0>"
    "</TabbedView>"
    "<DockablePane>false</DockablePane>"
    "</Workspace>"
    "</config>";

// Path components: runs of "\" or "/" separate, empty components are skipped.
std::vector<std::string_view> SplitPath(std::string_view path)
{
    // The parts are views into path, so they are valid only as long as the caller's text.
    // "\Common//port" gives "Common" and "port"; a path that is empty or all separators gives no
    // parts, which Find and SetTextLocked answer with null.
    std::vector<std::string_view> parts;
    size_t pos = 0;
    while (pos < path.size()) {
        while (pos < path.size() && FileUtils::IsSeparator(path[pos]))
            ++pos;
        size_t end = pos;
        while (end < path.size() && !FileUtils::IsSeparator(path[end]))
            ++end;
        // A trailing separator leaves end equal to pos. An empty part must not get out: rapidxml
        // takes a name length of 0 as a request to measure the string, and a view has no
        // terminator.
        if (end > pos)
            parts.push_back(path.substr(pos, end - pos));
        pos = end;
    }
    return parts;
}

// Length of the well-formed UTF-8 sequence at s[i] that XML may carry, or 0.
size_t XmlCharLength(std::string_view s, size_t i)
{
    // The lead byte gives the length and the top bits, and each following byte adds six more. For
    // E4 B8 AD, cp goes 0x4, 0x138, 0x4E2D and the result is 3.
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80)
        return (b >= 0x20 || b == '\t' || b == '\n' || b == '\r') ? 1 : 0;
    size_t len;
    uint32_t cp;
    if ((b & 0xE0) == 0xC0) {
        len = 2;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    // Tested before the loop so that a sequence cut off at the end of the text is not read past
    // it.
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Smallest code point that needs each length, indexed by len. It rejects overlong forms: C0 AF
    // decodes to 0x2F, below 0x80, and gives 0.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool ok = cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0xFFFE &&
                    cp != 0xFFFF;
    return ok ? len : 0;
}

// The text with every byte that cannot stand in an XML 1.0 UTF-8 file replaced by U+FFFD
// (control characters other than tab and line ends are dropped): a value that came from a
// device or a hand-edited file must not make the written file unreadable.
std::string WellFormedXmlText(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        // Works on the whole printed document, where the markup is ASCII and passes through
        // unchanged.
        const size_t n = XmlCharLength(s, i);
        if (n > 0) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            if (static_cast<unsigned char>(s[i]) >= 0x80)
                out.append("\xEF\xBF\xBD");
            // Only one byte is skipped, so decoding resumes at the very next one and a good
            // character after a broken sequence survives. E4 B8 41 becomes two U+FFFD and "A".
            ++i;
        }
    }
    return out;
}

std::string FolderOf(const std::string& file)
{
    return std::filesystem::path(file).parent_path().string();
}

// ok false: errno says why.
std::string ReadWholeFile(const std::string& path, bool& ok)
{
    ok = false;
    std::string bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        // A signal interrupted the read before any data came; this is no failure, so the read is
        // repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // close may overwrite errno, which the caller needs for its message.
            const int error = errno;
            close(fd);
            errno = error;
            return bytes;
        }
        if (n == 0)
            break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    ok = true;
    return bytes;
}

// Line and column of a place in the text, for a parse error.
std::string PlaceOf(const std::string& text, const char* where, const char* base)
{
    // The text is the unchanged copy of the file, while where and base point into the buffer that
    // was parsed. Only the offset between the two pointers is carried over, so a place outside the
    // buffer gives an empty string.
    if (!where || where < base || where > base + text.size())
        return {};
    const size_t at = static_cast<size_t>(where - base);
    const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    const size_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t column = lineStart == std::string::npos || at == 0 ? at + 1 : at - lineStart;
    return " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

} // namespace

CXMLAdapter::ReadError::ReadError(std::string reason) : std::runtime_error(kReadError), m_reason(std::move(reason)) {}

// Holds the document lock for reading until the end of the scope. It cannot be turned into an
// ExclusiveLock: a thread that asks for the write lock while holding this one would wait for
// itself, so the shared scope has to end first.
class CXMLAdapter::SharedLock {
public:
    explicit SharedLock(pthread_rwlock_t& lock) : m_lock(lock) { pthread_rwlock_rdlock(&m_lock); }
    ~SharedLock() { pthread_rwlock_unlock(&m_lock); }
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

private:
    pthread_rwlock_t& m_lock;
};

// Holds the document lock for writing until the end of the scope. It is needed for changes to the
// tree and also for allocations from the document's pool, which rapidxml does not synchronise.
class CXMLAdapter::ExclusiveLock {
public:
    explicit ExclusiveLock(pthread_rwlock_t& lock) : m_lock(lock) { pthread_rwlock_wrlock(&m_lock); }
    ~ExclusiveLock() { pthread_rwlock_unlock(&m_lock); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    pthread_rwlock_t& m_lock;
};

CXMLAdapter& CXMLAdapter::Instance(const std::string& fileName)
{
    // Never freed: settings may still be read while other singletons shut down at exit.
    static std::atomic<CXMLAdapter*> instance{nullptr};
    static std::mutex creating;
    // The usual path once the store exists, without the mutex. The acquire pairs with the release
    // store below, so a thread that sees the pointer also sees the loaded document.
    if (CXMLAdapter* existing = instance.load(std::memory_order_acquire))
        return *existing;
    std::lock_guard lock(creating);
    // Another thread may have made the store while this one waited for the mutex. Relaxed order is
    // enough because the mutex already orders the two threads.
    if (CXMLAdapter* existing = instance.load(std::memory_order_relaxed))
        return *existing;
    // If the constructor throws, the pointer stays null and the mutex is released.
    auto* made = new CXMLAdapter(fileName.empty() ? DefaultFileName() : fileName);
    instance.store(made, std::memory_order_release);
    return *made;
}

std::string CXMLAdapter::DefaultFileName()
{
    return CAppPaths::DataSubDir("config") + "/zirk.xml";
}

// Members are initialised in the order the class declares them, so m_fileName must stay declared
// before m_rwFile, which builds its name from it. The parameter has been moved from by then and
// must not be used.
CXMLAdapter::CXMLAdapter(std::string fileName)
    : m_document(std::make_unique<Document>()), m_fileName(std::move(fileName)), m_rwFile(m_fileName + ".lock")
{
    pthread_rwlock_init(&m_lock, nullptr); // glibc's default prefers readers
    // The destructor does not run for an object whose constructor throws, so the lock is destroyed
    // here by hand.
    try {
        Load();
    } catch (...) {
        pthread_rwlock_destroy(&m_lock);
        throw;
    }
}

CXMLAdapter::~CXMLAdapter()
{
    // Waits only for writes that FlushLater was asked for; changes nobody asked to flush are not
    // written. The join below waits without a limit, since destroying a joinable std::thread ends
    // the process. The document lock goes last because the flush thread takes it in ToText.
    WaitFlushed(std::chrono::hours(1));
    if (m_laterThread.joinable())
        m_laterThread.join();
    pthread_rwlock_destroy(&m_lock);
}

void CXMLAdapter::Load()
{
    // Runs only in the constructor, before another thread can have the object, so it takes no
    // document lock. The folder is empty for a bare file name, and then there is nothing to
    // create.
    const std::string folder = FolderOf(m_fileName);
    if (!folder.empty() && !FileUtils::DirExist(folder))
        FileUtils::MkDir(folder);
    // The new file is empty and therefore leads to the default document further down. Without
    // O_TRUNC, a file that another process creates in between keeps its content. A failure to
    // create is not reported here but shows up in the read that follows.
    if (!FileUtils::FileExist(m_fileName)) {
        const int fd = open(m_fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            close(fd);
    }

    bool readOk = false;
    std::string bytes;
    {
        std::lock_guard fileLock(m_rwFile);
        bytes = ReadWholeFile(m_fileName, readOk);
    }
    if (!readOk) {
        const std::string reason = "cannot read " + m_fileName + ": " + std::strerror(errno);
        ZLOG_ERROR("%s", kReadError);
        throw ReadError(reason);
    }
    // rapidxml parses in place and its nodes point into this buffer, so it comes from the
    // document's pool and lives as long as the nodes. The parser also writes into it, which is why
    // bytes is kept for finding the line and column.
    char* text = m_document->allocate_string(nullptr, bytes.size() + 1);
    try {
        std::memcpy(text, bytes.data(), bytes.size());
        text[bytes.size()] = '\0';
        m_document->parse<kParseFlags>(text);
    } catch (const rapidxml::parse_error& e) {
        ZLOG_ERROR("%s", kReadError);
        ZLOG_DEBUG("%s: %s", m_fileName.c_str(), e.what());
        throw ReadError(m_fileName + " is not well-formed XML: " + e.what() + PlaceOf(bytes, e.where<char>(), text));
    }
    m_root = m_document->first_node();
    // One root element is all a well-formed file may hold; a second one could not be written back.
    if (m_root && (m_root->type() != rapidxml::node_element || m_root->next_sibling())) {
        ZLOG_ERROR("%s", kReadError);
        throw ReadError(m_fileName + " holds more than one root element");
    }
    // The defaults live only in memory until a Flush writes them. clear releases the first buffer,
    // and the constant text is copied because the parser needs writable memory. From here on
    // m_root is set.
    if (!m_root) {
        ZLOG_ERROR("empty xml file. reload default info.");
        m_document->clear();
        char* text = m_document->allocate_string(nullptr, kDefaultDocument.size() + 1);
        std::memcpy(text, kDefaultDocument.data(), kDefaultDocument.size());
        text[kDefaultDocument.size()] = '\0';
        m_document->parse<kParseFlags>(text);
        m_root = m_document->first_node();
    }
}

// Digits, '-' and '.' are refused as the first character: "Tab0" passes, "0Tab" does not. Only the
// writing methods check names, so an element from the file with another name can still be read.
bool CXMLAdapter::IsValidName(std::string_view name)
{
    if (name.empty())
        return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(name[0]))
        return false;
    for (char c : name) {
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.')
            return false;
    }
    return true;
}

char* CXMLAdapter::CopyToPool(std::string_view text)
{
    // Terminated, so callers that walk the nodes may read names and values as C strings.
    char* copy = m_document->allocate_string(nullptr, text.size() + 1);
    if (!text.empty())
        std::memcpy(copy, text.data(), text.size());
    // The terminator also serves an empty text: given a value length of 0, allocate_node measures
    // the string itself. The extra byte likewise keeps allocate_string from being called with size
    // 0, which would make it measure the null source.
    copy[text.size()] = '\0';
    return copy;
}

// The caller holds the document lock. The search starts below the root, so paths leave out the
// root's name and the root itself is never returned. Among siblings of one name the first is
// taken.
CXMLAdapter::Node* CXMLAdapter::Find(std::string_view path) const
{
    const auto parts = SplitPath(path);
    if (parts.empty() || !m_root)
        return nullptr;
    Node* node = m_root;
    for (std::string_view part : parts) {
        node = node->first_node(part.data(), part.size());
        if (!node)
            return nullptr;
    }
    return node;
}

CXMLAdapter::Node* CXMLAdapter::FindChild(std::string_view path)
{
    // The lock covers the search only and is released before the caller uses the node.
    SharedLock lock(m_lock);
    return Find(path);
}

// The caller holds the document lock exclusive.
CXMLAdapter::Node* CXMLAdapter::SetTextLocked(std::string_view path, std::string_view text)
{
    const auto parts = SplitPath(path);
    if (parts.empty() || !m_root)
        return nullptr;
    // All parts are checked before anything is created, so a bad part at the end leaves no
    // half-built branch behind.
    for (std::string_view part : parts) {
        if (!IsValidName(part)) {
            ZLOG_WARNING("invalid setting path: %.*s", static_cast<int>(path.size()), path.data());
            return nullptr;
        }
    }
    Node* parent = m_root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        Node* child = parent->first_node(parts[i].data(), parts[i].size());
        if (!child) {
            child = m_document->allocate_node(rapidxml::node_element, CopyToPool(parts[i]), nullptr, parts[i].size());
            parent->append_node(child);
        }
        parent = child;
    }
    const std::string_view last = parts.back();
    // A new node is made because a parsed element also holds its text as a data child, and the
    // printer prefers children to the element's value: changing the value alone would not reach
    // the file.
    Node* node = m_document->allocate_node(rapidxml::node_element, CopyToPool(last), CopyToPool(text), last.size(), text.size());
    if (Node* old = parent->first_node(last.data(), last.size())) {
        // Inserting before the old node and then removing it keeps the element's place among its
        // siblings. The old node is only unlinked; its memory stays in the pool until the document
        // is cleared or destroyed.
        parent->insert_node(old, node);
        parent->remove_node(old);
    } else {
        parent->append_node(node);
    }
    return node;
}

CXMLAdapter::Node* CXMLAdapter::SetText(std::string_view path, std::string_view text)
{
    ExclusiveLock lock(m_lock);
    return SetTextLocked(path, text);
}

bool CXMLAdapter::SetInt(std::string_view path, int value)
{
    return SetText(path, std::to_string(value)) != nullptr;
}

bool CXMLAdapter::SetLong(std::string_view path, uint32_t value)
{
    return SetText(path, std::to_string(value)) != nullptr;
}

bool CXMLAdapter::SetBool(std::string_view path, bool value)
{
    return SetText(path, value ? "true" : "false") != nullptr;
}

void CXMLAdapter::SetNodeAttribute(std::string_view path, std::string_view name, std::string_view value)
{
    if (!IsValidName(name)) {
        ZLOG_WARNING("invalid attribute name: %.*s", static_cast<int>(name.size()), name.data());
        return;
    }
    ExclusiveLock lock(m_lock);
    Node* node = Find(path);
    if (!node)
        return;
    // The pool needs the exclusive lock taken above. The copy is needed because the caller's view
    // may end with the call, while the attribute keeps the pointer.
    char* copiedValue = CopyToPool(value);
    // Two attributes of one name would make the file unreadable XML: the value is replaced.
    if (auto* existing = node->first_attribute(name.data(), name.size())) {
        existing->value(copiedValue, value.size());
        return;
    }
    char* copiedName = CopyToPool(name);
    node->append_attribute(m_document->allocate_attribute(copiedName, copiedValue, name.size(), value.size()));
}

void CXMLAdapter::Remove(std::string_view path)
{
    ExclusiveLock lock(m_lock);
    Node* node = Find(path);
    // The node is unlinked, not freed. A later read of the same path finds nothing and adds the
    // element again with its default.
    if (node && node->parent())
        node->parent()->remove_node(node);
}

bool CXMLAdapter::ReadOrCreate(std::string_view path, std::string_view defaultText, std::string& text)
{
    {
        // The common case, a setting that exists, needs only the shared lock. The text is copied
        // while it is held, since a writer may replace the node right after.
        SharedLock lock(m_lock);
        if (const Node* node = Find(path)) {
            text.assign(node->value(), node->value_size());
            return true;
        }
    }
    // The shared scope has ended before the exclusive lock is taken. Between the two the document
    // may change, hence the second Find. This call returns the default and false even if another
    // thread's value is then found. A path with an invalid name also gives the default, but
    // nothing is added.
    text.assign(defaultText);
    ExclusiveLock lock(m_lock);
    // Another thread may have set it meanwhile; its value wins over a default.
    if (!Find(path))
        SetTextLocked(path, defaultText);
    return false;
}

std::string CXMLAdapter::GetText(std::string_view path, std::string_view defaultText, bool* found)
{
    std::string text;
    const bool exists = ReadOrCreate(path, defaultText, text);
    if (found)
        *found = exists;
    return text;
}

int CXMLAdapter::GetInt(std::string_view path, int defaultValue, bool* found)
{
    std::string text;
    const bool exists = ReadOrCreate(path, std::to_string(defaultValue), text);
    if (found)
        *found = exists;
    if (!exists)
        return defaultValue;
    // strtol stops at the first character that is not a digit, so "12abc" gives 12. Values beyond
    // int are clamped: "3000000000" gives INT_MAX.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

uint32_t CXMLAdapter::GetLong(std::string_view path, uint32_t defaultValue, bool* found)
{
    std::string text;
    const bool exists = ReadOrCreate(path, std::to_string(defaultValue), text);
    if (found)
        *found = exists;
    if (!exists)
        return defaultValue;
    size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos])))
        throw std::invalid_argument("setting " + std::string(path) + " is not a number: " + text);
    // The limit is tested after each digit, so value is at most UINT32_MAX before the next
    // multiplication and 64 bits cannot overflow. "4294967295" passes and "4294967296" throws;
    // "12abc" gives 12.
    uint64_t value = 0;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
        if (value > UINT32_MAX)
            throw std::out_of_range("setting " + std::string(path) + " is out of range: " + text);
    }
    // "-0" is accepted as 0.
    if (negative && value != 0)
        throw std::out_of_range("setting " + std::string(path) + " is negative: " + text);
    return static_cast<uint32_t>(value);
}

bool CXMLAdapter::GetBool(std::string_view path, bool defaultValue, bool* found)
{
    std::string text;
    bool exists = ReadOrCreate(path, defaultValue ? "true" : "false", text);
    bool result = defaultValue;
    if (exists) {
        // "true" is searched for first, so it wins in a text that holds both words. A text with
        // neither counts as not found, yet it stays in the document as it is.
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (text.find("true") != std::string::npos)
            result = true;
        else if (text.find("false") != std::string::npos)
            result = false;
        else
            exists = false;
    }
    if (found)
        *found = exists;
    return result;
}

std::string CXMLAdapter::ToText()
{
    std::string printed;
    {
        // The lock covers the printing only; the text is cleaned afterwards on a private copy, so
        // writers wait less.
        SharedLock lock(m_lock);
        if (m_root)
            rapidxml::print(std::back_inserter(printed), *m_root, 0);
    }
    return WellFormedXmlText(printed);
}

bool CXMLAdapter::Flush()
{
    // Taken before the text is made, so a caller that had to wait writes the document as it is
    // after the wait and not an older copy.
    std::lock_guard fileLock(m_rwFile);
    std::string bytes;
    std::string error;
    // Flush also runs on the thread of FlushLoop, where an exception that escapes would end the
    // process, so a failure to print becomes an error text and a false result.
    try {
        bytes = ToText();
    } catch (const std::exception& e) {
        ZLOG_ERROR("write xml file: %s error.", m_fileName.c_str());
        error = "cannot write " + m_fileName + ": " + e.what();
    }
    if (error.empty() && !CReplacingFile::ReplaceWith(m_fileName, bytes, CReplacingFile::ModeRule::keepOld, &error))
        ZLOG_ERROR("write xml file: %s.", m_fileName.c_str());
    std::lock_guard lock(m_flushErrorMutex);
    m_flushError = error;
    return error.empty();
}

void CXMLAdapter::FlushLater()
{
    std::lock_guard lock(m_laterMutex);
    // Set under the mutex that FlushLoop holds when it decides to stop, so a request is either
    // seen by the running loop or finds m_laterRunning false and starts a new thread.
    m_laterRequested = true;
    if (m_laterRunning)
        return;
    // The last thread said it was done under this lock: it is leaving.
    if (m_laterThread.joinable())
        m_laterThread.join();
    // Set before the thread starts, so a WaitFlushed that follows at once does not take the store
    // for idle.
    m_laterRunning = true;
    m_laterThread = std::thread([this] { FlushLoop(); });
}

void CXMLAdapter::FlushLoop()
{
    CThreadName::SetCurrent("ConfigFlush");
    std::unique_lock lock(m_laterMutex);
    while (m_laterRequested) {
        // Cleared before the write, so a request that comes during it sets the flag again and
        // leads to another round. Three requests during one write make one more write.
        m_laterRequested = false;
        // The mutex is free while the file is written, so FlushLater does not block its caller for
        // that time. A failed write is not repeated unless there is a new request.
        lock.unlock();
        Flush();
        lock.lock();
    }
    m_laterRunning = false;
    m_laterDone.notify_all();
}

bool CXMLAdapter::WaitFlushed(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_laterMutex);
    // Returns true at once when nothing is running. The flag stays set across rounds, so requests
    // made during the wait prolong it. True means the thread is done, not that the write
    // succeeded: GetFlushError tells that.
    return m_laterDone.wait_for(lock, timeout, [this] { return !m_laterRunning; });
}

std::string CXMLAdapter::GetFlushError() const
{
    // Returned as a copy made under the mutex, because a Flush on another thread may assign the
    // string at any moment.
    std::lock_guard lock(m_flushErrorMutex);
    return m_flushError;
}

