/*
 * Keeps a byte per message index that says whether the message is shown, and turns message ids
 * into indexes through the device's database at each call. Changes by id run through SetEntry,
 * IndexOf and SetPassAt, and lines of a filter file join that path once their names are resolved
 * to an id. IsPassFilter reads the same bytes. Readers and writers take no lock: they load the
 * current table's pointer once and work on that table, while ReplaceTable publishes a new one.
 */
#include "COmnitraceFilterEx.h"

#include "COmnitraceFilterFile.h"
#include "IOmnitraceFilterEvent.h"
#include "core/CLog.h"
#include "core/FileUtils.h"
#include "database/CBankWrapper.h"
#include "platform/CAppPaths.h"
#include "trace/message/CZIRKMessage.h"

#include <cerrno>
#include <string_view>

namespace {

constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

// The header length a complete omnitrace message of the chip family carries.
uint32_t FullHeaderLen(const CZIRKMessage& m)
{
    // For an unflagged omnitrace message the length follows from the chip alone: 8 bytes for
    // MV210, 4 for the others. CHeadFilter::Decide uses the same two numbers, and both must change
    // together or the two verdicts drift apart.
    if (!m.IsOmnitraceProtocol() || m.GetFlag() != 0)
        return m.GetHeaderLen();
    return m.CheckFormat() == CHIP_MV210 ? 8 : 4;
}

} // namespace

COmnitraceFilterEx::COmnitraceFilterEx(int device) : m_device(device)
{
    // The table has to exist before the file is applied, since SetPassAt refuses every index
    // without one. Filling it with 1 lets messages pass that the file does not name.
    ReplaceTable(1);
    LoadDefault();
}

COmnitraceFilterEx::~COmnitraceFilterEx() = default;

void COmnitraceFilterEx::ReplaceTable(uint8_t fill)
{
    // Without a database the count is 0 and the table gets a single entry.
    const CBankWrapper* bank = CBankWrapper::Instance(m_device);
    auto table = std::make_unique<PassTable>();
    // One entry per message index, and one spare as the table always had.
    table->length = (bank ? bank->GetMsgIndexCount() : 0) + 1;
    table->entries = std::make_unique<std::atomic<uint8_t>[]>(static_cast<size_t>(table->length));
    for (int i = 0; i < table->length; ++i)
        table->entries[i].store(fill, std::memory_order_relaxed);
    std::lock_guard lock(m_tablesMutex);
    // The release store comes after the length and the entries are written, so a thread that loads
    // the pointer with acquire sees them filled, although the entries themselves are stored
    // relaxed.
    m_pTable.store(table.get(), std::memory_order_release);
    m_tables.push_back(std::move(table));
}

int64_t COmnitraceFilterEx::IndexOf(uint32_t msgId) const
{
    const CBankWrapper* bank = CBankWrapper::Instance(m_device);
    const uint32_t index = bank ? bank->GetMsgIndexFromTree(msgId) : kNoIndex;
    return index == kNoIndex ? -1 : static_cast<int64_t>(index);
}

int COmnitraceFilterEx::GetFilterLength() const
{
    const PassTable* table = m_pTable.load(std::memory_order_acquire);
    return table ? table->length : 0;
}

int COmnitraceFilterEx::GetPassAt(int index) const
{
    const PassTable* table = m_pTable.load(std::memory_order_acquire);
    if (!table || index < 0 || index >= table->length)
        return -1;
    return table->entries[index].load(std::memory_order_relaxed) != 0 ? 1 : 0;
}

bool COmnitraceFilterEx::SetPassAt(int index, int pass)
{
    const PassTable* table = m_pTable.load(std::memory_order_acquire);
    if (!table || index < 0 || index >= table->length)
        return false;
    table->entries[index].store(pass ? 1 : 0, std::memory_order_relaxed);
    return true;
}

bool COmnitraceFilterEx::SetEntry(uint32_t msgId, int pass)
{
    const int64_t index = IndexOf(msgId);
    // The range is checked before the cast: an index of 0x80000000 would otherwise become a
    // negative int.
    return index >= 0 && index <= INT32_MAX && SetPassAt(static_cast<int>(index), pass);
}

int COmnitraceFilterEx::IsPassFilter(const std::shared_ptr<CZIRKMessage>& message)
{
    if (!message || message->IsEmpty())
        return 1;
    // A message too short for its header passes before its id is asked for: with MV210, 6 bytes
    // pass here and 8 go on to the lookup.
    if (message->GetDataLength() < FullHeaderLen(*message))
        return 1;
    const uint32_t msgId = message->GetMsgId();
    const int64_t index = IndexOf(msgId);
    if (index < 0)
        return 1;
    try {
        const PassTable* table = m_pTable.load(std::memory_order_acquire);
        const int length = table ? table->length : 0;
        // The index comes from the database as it is now, the length from when the table was made.
        // With 501 entries, index 500 is read, while 501 is logged and the message is hidden.
        if (index < length)
            return table->entries[index].load(std::memory_order_relaxed) != 0 ? 1 : 0;
        ZLOG_ERROR("get msg index error, index : %u, maxid:%d, msgid:%u", static_cast<uint32_t>(index), length, msgId);
        return 0;
    } catch (...) {
        ZLOG_WARNING("unknown msgid:%u,error:%d", msgId, errno);
        return 1;
    }
}

void COmnitraceFilterEx::UpdateFilterBuffer()
{
    ReplaceTable(0);
}

void COmnitraceFilterEx::UpdateFilter(uint32_t msgId, int pass)
{
    SetEntry(msgId, pass);
}

void COmnitraceFilterEx::SetFilterPass(uint32_t msgId, int pass)
{
    if (!SetEntry(msgId, pass))
        return;
    // Told after the flag is stored, so a listener that reads the table back finds the change. It
    // is also called when the flag already had this value.
    if (IOmnitraceFilterEvent* listener = m_pListener.load())
        listener->OnFilterChanged(msgId, pass);
}

void COmnitraceFilterEx::FillAll(uint8_t value)
{
    const PassTable* table = m_pTable.load(std::memory_order_acquire);
    if (!table || table->length <= 0)
        return;
    // The flags change one by one, so a pass test on another thread may meet old and new values
    // during the loop. The listener gets one call for the whole table.
    for (int i = 0; i < table->length; ++i)
        table->entries[i].store(value, std::memory_order_relaxed);
    if (IOmnitraceFilterEvent* listener = m_pListener.load())
        listener->OnAllFiltersChanged(value);
}

void COmnitraceFilterEx::OpenFilters()
{
    FillAll(1);
}

void COmnitraceFilterEx::CloseFilters()
{
    FillAll(0);
}

void COmnitraceFilterEx::AddOjbect(IOmnitraceFilterEvent* listener)
{
    m_pListener.store(listener);
}

void COmnitraceFilterEx::RemoveObject(IOmnitraceFilterEvent* listener)
{
    // Compares and clears in one step, so a listener set by another thread in between is kept. On
    // a mismatch only the local parameter is overwritten.
    m_pListener.compare_exchange_strong(listener, nullptr);
}

// ---- the default filter file ----

std::string COmnitraceFilterEx::DefaultFilterPath()
{
    // The first folder that has the file wins. If none has it, the path in the first folder is
    // returned all the same, and LoadFilterFile then finds nothing to read.
    const auto dirs = CAppPaths::SearchDirs();
    for (const std::string& dir : dirs)
        if (FileUtils::FileExist(dir + "/" + kDefaultFileName))
            return dir + "/" + kDefaultFileName;
    return dirs.empty() ? std::string() : dirs.front() + "/" + kDefaultFileName;
}

void COmnitraceFilterEx::LoadDefault()
{
    LoadFilterFile(DefaultFilterPath());
}

void COmnitraceFilterEx::LoadFilterFile(const std::string& path)
{
    std::string content;
    std::string error;
    if (path.empty() || !COmnitraceFilterFile::ReadText(path, content, error)) // missing, or a folder
        return;
    const CBankWrapper* bank = CBankWrapper::Instance(m_device);
    if (!bank)
        return;
    // Unlike COmnitraceFilterFile::Parse, this asks for no header and does not stop at "[END]".
    // When two lines name the same message, the later one counts.
    COmnitraceFilterFile::ForEachLine(content, [&](std::string_view line) {
        if (line.empty())
            return true;
        const COmnitraceFilterFile::Line cut = COmnitraceFilterFile::CutLine(line);
        // Only the last character decides: a rest of "1" or "01" shows the message, while "10" or
        // an empty rest hides it.
        const int pass = !cut.rest.empty() && cut.rest.back() == '1' ? 1 : 0;
        int reportNo = 0;
        uint32_t msgId = 0;
        if (bank->OmnitraceNameToID(cut.core, cut.module, cut.name, reportNo, msgId))
            SetEntry(msgId, pass);
        return true;
    });
}
