/*
 * Holds the signalling rows in two caches, one that the list reads by position and one that
 * collects rows for the text-log export. New rows enter the list's cache first and then, while
 * caching is on, the text log, each step under its own lock. Readers take a shared lock just long
 * enough to copy a row's shared pointer and format the text after letting go. A running byte total
 * follows the text log, so whatever changes that vector must change the total too.
 */
#include "CCallflowCache.h"

#include "core/CLog.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace {

// The first chars characters (code points) of a UTF-8 text.
void CutToChars(std::string& text, size_t chars)
{
    // Cuts only where a new character starts, so no UTF-8 sequence is split. For "héllo" and 2
    // characters, the third one starts at byte 3, and the three bytes of "hé" remain.
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue; // a continuation byte belongs to the character before
        if (seen++ == chars) {
            text.resize(i);
            return;
        }
    }
}

size_t CountChars(const std::string& text)
{
    // Counts the bytes that are not continuation bytes, one for each character.
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

void CCallflowCache::Add(PacketPtr packet, bool online)
{
    {
        std::unique_lock lock(m_cacheLock);
        // The oldest row leaves before the new one comes, so a cache at 5001 rows goes to 5000 and
        // back to 5001. Every later row then moves down one position.
        if (online && m_cache.Size() >= kMaxOnlineRows)
            m_cache.PopFront();
        m_cache.PushBack(packet);
    }
    if (m_textLogCaching.load()) {
        std::unique_lock lock(m_textLogLock);
        // A null packet still takes a place in the vector, so its pointer size is counted.
        m_textLogBytes += packet ? RowBytes(*packet) : sizeof(PacketPtr);
        m_textLog.push_back(std::move(packet));
        m_textLogSize.Note(m_textLog.size(), m_textLogBytes, CSizeLog::SteadyMs());
    }
}

void CCallflowCache::AddRows(std::vector<PacketPtr>&& rows, bool online)
{
    // Moved into the cache that takes them last: a copy costs a shared count change, and
    // another when the caller lets go of it.
    const bool textLog = m_textLogCaching.load();
    // The switch is read once above because it decides both whether the rows are copied or moved
    // and whether the second loop runs. Reading it again could send already emptied pointers to
    // the text log.
    std::vector<CCallflowRowDeque::Block> blocks = NewBlocksFor(rows.size());
    {
        std::unique_lock lock(m_cacheLock);
        // The blocks go in before the rows, so that the pushes below find their room ready.
        for (CCallflowRowDeque::Block& block : blocks)
            m_cache.AddBlock(std::move(block));
        for (PacketPtr& packet : rows) {
            if (online && m_cache.Size() >= kMaxOnlineRows)
                m_cache.PopFront();
            if (textLog)
                m_cache.PushBack(packet);
            else
                m_cache.PushBack(std::move(packet));
        }
    }
    if (textLog) {
        std::unique_lock lock(m_textLogLock);
        for (PacketPtr& packet : rows) {
            m_textLogBytes += packet ? RowBytes(*packet) : sizeof(PacketPtr);
            m_textLog.push_back(std::move(packet));
        }
        m_textLogSize.Note(m_textLog.size(), m_textLogBytes, CSizeLog::SteadyMs());
    }
}

std::vector<CCallflowRowDeque::Block> CCallflowCache::NewBlocksFor(size_t rows) const
{
    size_t room = 0;
    {
        // The lock is released before the blocks are made, so the room found is an estimate that
        // another thread may change meanwhile.
        std::shared_lock lock(m_cacheLock);
        room = m_cache.Room();
    }
    std::vector<CCallflowRowDeque::Block> blocks;
    // With room for 500 rows and 2500 to add, blocks are made for the remaining 2000, the last
    // perhaps partly used. The min keeps the unsigned counter from wrapping below zero on that
    // last block.
    for (size_t more = rows > room ? rows - room : 0; more > 0; more -= std::min(more, CCallflowRowDeque::kBlockRows))
        blocks.push_back(CCallflowRowDeque::NewBlock());
    return blocks;
}

size_t CCallflowCache::Size() const
{
    std::shared_lock lock(m_cacheLock);
    return m_cache.Size();
}

CCallflowCache::PacketPtr CCallflowCache::Row(size_t i) const
{
    std::shared_lock lock(m_cacheLock);
    // The size is checked under the same lock as the access, since rows may have gone since the
    // caller asked for the size.
    if (i >= m_cache.Size()) {
        ZLOG_WARNING("row %zu is not in the cache of %zu rows", i, m_cache.Size());
        return nullptr;
    }
    return m_cache[i];
}

std::string CCallflowCache::CellText(const CCallflowPacket& row, int subItem, int columns, bool& has)
{
    has = true;
    // Type takes position 2 in the five-column layout and moves Message and PCTime one to the
    // right. Sub-item 4 is thus PCTime with five columns and missing with four.
    const bool withType = columns >= kFiveColumns;
    const int message = withType ? 3 : 2;
    const int pcTime = withType ? 4 : 3;
    if (subItem == 0)
        return std::string(row.Index());
    if (subItem == 1)
        return std::string(row.UeTime());
    if (withType && subItem == 2)
        return std::string(row.Type());
    if (subItem == message)
        return std::string(row.Message());
    if (subItem == pcTime)
        return std::string(row.PcTime());
    has = false;
    return {};
}

bool CCallflowCache::DisplayText(size_t item, int subItem, int columns, size_t bufferChars, std::string& text,
                                 uint32_t& color) const
{
    const PacketPtr row = Row(item);
    if (!row)
        return false;
    // The colour is set even when the sub-item turns out to be missing; only a missing row leaves
    // text and color untouched.
    color = row->Color();
    bool has = false;
    text = CellText(*row, subItem, columns, has);
    // A text as long as the buffer or longer loses what does not fit beside the terminator.
    if (bufferChars != 0 && CountChars(text) >= bufferChars)
        CutToChars(text, bufferChars - 1);
    return has;
}

CCallflowCache::Refresh CCallflowCache::PlanRefresh(bool online, bool threadRunning) const
{
    Refresh refresh;
    if (!online && !threadRunning)
        return refresh;
    refresh.act = true;
    // The size is read once, so that the count and both flags describe the same moment.
    refresh.count = Size();
    // Resetting begins at 5000 rows, one below the bound, before row positions start to shift.
    refresh.resetItems = online && refresh.count >= kMaxOnlineRows - 1;
    refresh.scrollToEnd = online && refresh.count > 0;
    return refresh;
}

uint64_t CCallflowCache::RowNumber(const CCallflowPacket& row)
{
    uint64_t number = 0;
    const std::string_view text = row.Index();
    // from_chars leaves number at 0 when the text has no leading digits or the value overflows 64
    // bits; digits followed by other text still count.
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

long long CCallflowCache::FindRow(uint64_t number) const
{
    // The lock is held for the whole binary search, so that positions cannot shift between two
    // probes.
    std::shared_lock lock(m_cacheLock);
    const auto n = static_cast<long long>(m_cache.Size());
    if (n <= 0)
        return -1;
    long long lo = 0;
    long long hi = n - 1;
    long long mid = hi / 2;
    uint64_t value = RowNumber(*m_cache[static_cast<size_t>(mid)]);
    if (hi > 0) {
        do {
            if (value == number)
                break;
            if (value < number)
                lo = mid + 1;
            else
                hi = mid - 1;
            // When number lies below the first row, hi can reach -1; division truncates toward
            // zero, so mid is still 0 and the access stays in range. With rows 10, 20, 30 and
            // number 20, the first probe at row 1 ends the search.
            mid = (lo + hi) / 2;
            value = RowNumber(*m_cache[static_cast<size_t>(mid)]);
        } while (lo < hi);
    }
    return mid;
}

std::string CCallflowCache::CopyText(const std::vector<size_t>& rows, int columns) const
{
    std::string text;
    for (size_t i : rows) {
        // Each row is fetched under its own lock, so a long copy does not hold up the adding
        // thread for its whole length.
        const PacketPtr row = Row(i);
        if (!row)
            continue;
        for (int column = 0; column < columns; ++column) {
            bool has = false;
            std::string cell = CellText(*row, column, columns, has);
            // Tabs and line feeds separate cells and rows in the copied text, so ones inside a
            // cell would shift the columns when pasted.
            std::replace_if(cell.begin(), cell.end(), [](char c) { return c == '\t' || c == '\n'; }, ' ');
            text += cell;
            text += '\t';
        }
        text += '\n';
    }
    return text;
}

void CCallflowCache::Clear()
{
    std::unique_lock cacheLock(m_cacheLock);
    m_cache.Clear();
    // Taken while the cache lock is still held, in the order cache then text log. Code that needs
    // both must keep this order, or two threads could deadlock.
    std::unique_lock textLogLock(m_textLogLock);
    m_textLog.clear();
    m_textLogBytes = 0;
    m_textLogSize.Reset();
}

std::vector<CCallflowCache::PacketPtr> CCallflowCache::TakeTextLog()
{
    std::unique_lock lock(m_textLogLock);
    m_textLogBytes = 0;
    m_textLogSize.Reset();
    // The vector is swapped for an empty one, so the lock is held briefly however many rows there
    // are, and rows added later start a new log.
    return std::exchange(m_textLog, {});
}

void CCallflowCache::RestoreTextLog(std::vector<PacketPtr> rows)
{
    std::unique_lock lock(m_textLogLock);
    // If rows 1 and 2 were taken and 3 arrived since, the log becomes 1, 2, 3, so the next export
    // keeps the order of arrival.
    rows.insert(rows.end(), std::make_move_iterator(m_textLog.begin()), std::make_move_iterator(m_textLog.end()));
    m_textLog = std::move(rows);
    // Taking the log set the total to zero and later rows added to it, so it is counted afresh
    // over the joined rows.
    m_textLogBytes = 0;
    for (const PacketPtr& row : m_textLog)
        m_textLogBytes += row ? RowBytes(*row) : sizeof(PacketPtr);
}

size_t CCallflowCache::TextLogSize() const
{
    std::shared_lock lock(m_textLogLock);
    return m_textLog.size();
}

size_t CCallflowCache::TextLogBytes() const
{
    std::shared_lock lock(m_textLogLock);
    return m_textLogBytes;
}

size_t CCallflowCache::RowBytes(const CCallflowPacket& row)
{
    // Counts the pointer in the vector as well as the packet, matching the pointer-only size used
    // for null rows.
    return sizeof(PacketPtr) + row.Bytes();
}
