/*
 * Answers lookups over the records of a loaded database and builds the indexes they need.
 * FinishIndexes indexes one record vector by message id, by name and by joined key, lists the
 * first record of each name as the sorted categories, and then gives message ids their place in
 * that list. The indexes yield record numbers, so a lookup goes from key to number to record and
 * needs FinishIndexes to have run after the last change to the records. The enumeration and
 * structure name maps are searched directly and do not depend on it.
 */
#include "CDatabaseTables.h"

#include "CCategoryOrder.h"
#include "CParallelRun.h"
#include "platform/CPageAdvice.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {

// Tables with at least this many records build their indexes on several threads.
constexpr uint32_t kThreadedIndexes = 50000;
// Threads for the index build at most.
constexpr size_t kMaxIndexThreads = 8;

// FNV-1a, fed piece by piece so that a record and a lookup text hash alike.
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// Takes the hash so far and returns it extended, so hashing "A", "_" and "B" in turn equals
// hashing "A_B". The bytes are read as unsigned, or those from 0x80 up would be sign-extended into
// the high bits.
uint64_t Fnv(uint64_t h, std::string_view text)
{
    for (unsigned char c : text)
        h = (h ^ c) * kFnvPrime;
    return h;
}

// Whether key equals a + "_" + b + "_" + c.
bool JoinedEquals(std::string_view key, std::string_view a, std::string_view b, std::string_view c)
{
    // With the sizes equal, the separator positions read below are inside the key.
    if (key.size() != a.size() + b.size() + c.size() + 2)
        return false;
    if (key.substr(0, a.size()) != a || key[a.size()] != '_')
        return false;
    key.remove_prefix(a.size() + 1);
    if (key.substr(0, b.size()) != b || key[b.size()] != '_')
        return false;
    return key.substr(b.size() + 1) == c;
}

} // namespace

// Feeds the pieces in joined order with their separators, so the result equals Hash of the joined
// text. Changing one of the two without the other would make lookups by key miss.
uint64_t CDatabaseTables::JoinedKey::Hash(const EnumValsRecord& r)
{
    uint64_t h = Fnv(kFnvOffset, r.Core);
    h = Fnv(h, "_");
    h = Fnv(h, r.Module);
    h = Fnv(h, "_");
    return Fnv(h, r.Name);
}

uint64_t CDatabaseTables::JoinedKey::Hash(std::string_view key)
{
    return Fnv(kFnvOffset, key);
}

bool CDatabaseTables::JoinedKey::Same(std::string_view key, const EnumValsRecord& r)
{
    return JoinedEquals(key, r.Core, r.Module, r.Name);
}

// Compares the joined texts, not the pieces: core "A" with module "B_C" equals core "A_B" with
// module "C" when the names match, as both read "A_B_C_..." to a lookup by text.
bool CDatabaseTables::JoinedKey::Same(const EnumValsRecord& a, const EnumValsRecord& b)
{
    if (a.Core.size() + a.Module.size() + a.Name.size() != b.Core.size() + b.Module.size() + b.Name.size())
        return false;
    // Character by character through both joined texts, without making them.
    const auto at = [](const EnumValsRecord& r, size_t i) {
        // Each step takes off the piece just passed and then its separator. With core "AB" and
        // module "C", place 2 is the first separator, place 3 becomes 0 in the module, and place 4
        // is the second separator.
        if (i < r.Core.size())
            return r.Core[i];
        i -= r.Core.size();
        if (i-- == 0)
            return '_';
        if (i < r.Module.size())
            return r.Module[i];
        i -= r.Module.size();
        if (i-- == 0)
            return '_';
        return r.Name[i];
    };
    const size_t size = a.Core.size() + a.Module.size() + a.Name.size() + 2;
    for (size_t i = 0; i < size; ++i)
        if (at(a, i) != at(b, i))
            return false;
    return true;
}

uint64_t CDatabaseTables::NameKey::Hash(const NameView& v)
{
    // A byte that no text holds at a piece's end keeps ("ab", "c") apart from ("a", "bc").
    uint64_t h = Fnv(kFnvOffset, v.core);
    h = (h ^ 0x100) * kFnvPrime;
    h = Fnv(h, v.module);
    h = (h ^ 0x100) * kFnvPrime;
    return Fnv(h, v.name);
}

// Gives nullptr for an unknown id, as FindRecord does.
CDatabaseTables::RecordPtr CDatabaseTables::GetRecord(uint32_t msgId) const
{
    const uint32_t n = m_ids.Find(Recs(), msgId);
    return n == m_ids.kNone ? nullptr : Record(n);
}

// The pointer goes straight into the record vector, so it holds only as long as these tables and
// their records stay unchanged.
const EnumValsRecord* CDatabaseTables::FindRecord(uint32_t msgId) const
{
    const uint32_t n = m_ids.Find(Recs(), msgId);
    return n == m_ids.kNone ? nullptr : &Recs()[n];
}

// Copies the texts out, so the results do not depend on the tables' lifetime. For an unknown id
// the three outputs keep what they held.
bool CDatabaseTables::IDToOmnitraceName(uint32_t msgId, std::string& core, std::string& module,
                                        std::string& name) const
{
    const uint32_t n = m_ids.Find(Recs(), msgId);
    if (n == m_ids.kNone)
        return false;
    const EnumValsRecord& r = Recs()[n];
    core = r.Core;
    module = r.Module;
    name = r.Name;
    return true;
}

bool CDatabaseTables::OmnitraceNameToID(std::string_view core, std::string_view module, std::string_view name,
                                        int& reportNo, uint32_t& msgId) const
{
    // For chip types without cores the caller's core is ignored, and the search matches records
    // with an empty one.
    const NameView view{ChipHasCore(m_chipType) ? core : std::string_view(), module, name};
    const uint32_t n = m_names.Find(Recs(), view);
    if (n == m_names.kNone)
        return false;
    reportNo = Recs()[n].ReportNo;
    msgId = Recs()[n].MsgId;
    return true;
}

bool CDatabaseTables::OmnitraceNameToIDEx(const std::string& key, int& reportNo, uint32_t& msgId,
                                          int selector) const
{
    const uint32_t n = m_keys.Find(Recs(), std::string_view(key));
    if (n == m_keys.kNone)
        return false;
    const EnumValsRecord& r = Recs()[n];
    // Selector 0 asks for a record with Flag 1, and other selectors ask for Flag 0. A record with
    // a Flag of 2 or more matches neither, and a mismatch looks to the caller like an unknown key.
    const uint8_t wanted = selector == 0 ? 1 : 0;
    if (r.Flag != wanted)
        return false;
    reportNo = r.ReportNo;
    msgId = r.MsgId;
    return true;
}

bool CDatabaseTables::OmnitraceNameToReportline(const std::string& core, const std::string& module,
                                                const std::string& name, std::string& format) const
{
    int reportNo = 0;
    uint32_t msgId = 0;
    // Goes from name to id and then from id to record, so two names sharing an id get the same
    // format: if A and B are both defined under 7, A first, asking for B gives A's format.
    if (!OmnitraceNameToID(core, module, name, reportNo, msgId))
        return false;
    // The first definition read under that id gives the format.
    const RecordPtr record = GetRecord(msgId);
    if (!record)
        return false;
    format = record->Format;
    return true;
}

bool CDatabaseTables::OmnitraceNameToReportline(const std::string& key, std::string& format) const
{
    int reportNo = 0;
    uint32_t msgId = 0;
    // Selector 1 limits this overload to records whose Flag is 0.
    if (!OmnitraceNameToIDEx(key, reportNo, msgId, 1))
        return false;
    const RecordPtr record = GetRecord(msgId);
    if (!record)
        return false;
    format = record->Format;
    return true;
}

bool CDatabaseTables::GetEnumValue(const std::string& enumName, const std::string& member, uint32_t& value) const
{
    if (m_enums.empty())
        return false;
    // An unknown enumeration or member leaves this value behind, but an empty table returns
    // earlier and leaves the caller's value alone. Only the return value tells failure, as a
    // member may have this value itself.
    value = 0xFFFFFFFFu;
    const auto e = m_enums.find(enumName);
    if (e == m_enums.end())
        return false;
    const auto m = e->second.find(member);
    if (m == e->second.end())
        return false;
    value = m->second;
    return true;
}

bool CDatabaseTables::GetEnumValue(const std::string& enumName, uint32_t value, std::string& member) const
{
    if (m_enums.empty())
        return false;
    member.clear();
    const auto e = m_enums.find(enumName);
    if (e == m_enums.end())
        return false;
    // Members in name order: of two with the same value the first name wins.
    for (const auto& [name, v] : e->second) {
        if (v == value) {
            member = name;
            return true;
        }
    }
    return false;
}

bool CDatabaseTables::GetEnumByName(const std::string& enumName, EnumMembers& members) const
{
    if (enumName.empty() || m_enums.empty())
        return false;
    const auto e = m_enums.find(enumName);
    if (e == m_enums.end())
        return false;
    // Copies the whole member map; on failure the caller's map is left as it was.
    members = e->second;
    return true;
}

// Returns 0 only when there are no entries at all, and then leaves name alone. A value that is not
// listed still returns 1, with the name "Unknown".
int CDatabaseTables::GetSigEnumValue(uint32_t value, std::string& name) const
{
    if (m_sigEnums.empty())
        return 0;
    const auto it = m_sigEnums.find(value);
    name = it == m_sigEnums.end() ? "Unknown" : it->second;
    return 1;
}

bool CDatabaseTables::GetSigStructName(const std::string& name, std::string& structName) const
{
    const auto it = m_sigStructs.find(name);
    if (it == m_sigStructs.end())
        return false;
    structName = it->second;
    return true;
}

std::vector<CategoryNode> CDatabaseTables::GetCategoryNodes() const
{
    std::vector<CategoryNode> nodes;
    nodes.reserve(m_categories.size());
    // Keeps the sorted order, so a node's place in the result is the number that
    // GetMsgIndexFromTree speaks of.
    for (uint32_t n : m_categories) {
        const EnumValsRecord& r = Recs()[n];
        nodes.push_back({std::string(r.Core), std::string(r.Module), std::string(r.Name), r.MsgId});
    }
    return nodes;
}

uint32_t CDatabaseTables::GetMsgIndexFromTree(uint32_t msgId) const
{
    const uint32_t n = m_ids.Find(Recs(), msgId);
    // A known id can still have no index: if the name A is defined under id 1 and again under id
    // 2, only the first record is a category, and id 2 keeps kNoIndex.
    return n == m_ids.kNone ? kNoIndex : m_treeIndex[n];
}

std::vector<CDatabaseTables::RecordPtr> CDatabaseTables::Records() const
{
    std::vector<uint32_t> numbers;
    numbers.reserve(m_ids.Size());
    // The index holds one record number per id, so later definitions of an id are left out. The
    // sort then puts them in id order.
    m_ids.ForEach([&numbers](uint32_t n) { numbers.push_back(n); });
    std::sort(numbers.begin(), numbers.end(),
              [this](uint32_t a, uint32_t b) { return Recs()[a].MsgId < Recs()[b].MsgId; });
    std::vector<RecordPtr> records;
    records.reserve(numbers.size());
    for (uint32_t n : numbers)
        records.push_back(Record(n));
    return records;
}

void CDatabaseTables::FinishIndexes()
{
    const std::vector<EnumValsRecord>& records = Recs();
    const size_t threads = records.size() >= kThreadedIndexes ? IndexThreads() : 1;
    // The three indexes read only the records: built at once, each on a share of the threads.
    const size_t share = (threads + 2) / 3;
    const auto categories = [&] {
        std::vector<uint8_t> first; // the first record of every name
        // These steps depend on each other: the build fills first, the list is made from it, and
        // the sort orders that list. They therefore form one task.
        m_names.Build(records, share, &first);
        ListCategories(first);
        CCategoryOrder::Sort(records, m_categories, threads);
    };
    std::vector<std::function<void()>> tasks{categories, [&] { m_ids.Build(records, share); },
                                             [&] { m_keys.Build(records, share); }};
    if (threads > 1)
        CParallelRun::Run(tasks, "db-build-");
    else
        for (const auto& task : tasks)
            task();
    // Needs both the id index and the sorted categories, so it comes after the tasks have
    // finished.
    NumberMessageIndexes(threads);
}

size_t CDatabaseTables::IndexThreads()
{
    // hardware_concurrency may return 0 when the count is unknown; the lower bound turns that into
    // 1.
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxIndexThreads);
}

void CDatabaseTables::ListCategories(const std::vector<uint8_t>& first)
{
    // In file order: walking them in order reads the records and their texts front to back.
    m_categories.clear();
    m_categories.reserve(m_names.Size());
    for (uint32_t n = 0; n < first.size(); ++n)
        if (first[n])
            m_categories.push_back(n);
}

void CDatabaseTables::NumberMessageIndexes(size_t threads)
{
    const std::vector<EnumValsRecord>& records = Recs();
    CPageAdvice::Assign(m_treeIndex, records.size(), kNoIndex);
    // An id keeps its first, i.e. lowest, index, whichever thread gets to it first.
    const size_t part = (m_categories.size() + threads - 1) / std::max<size_t>(threads, 1);
    const auto number = [&](size_t from) {
        const size_t to = std::min(from + part, m_categories.size());
        for (size_t counter = from; counter < to; ++counter) {
            // Different names can share an id, and Find leads them to the same record number, so
            // blocks may compete for one slot. GetMsgIndexFromTree looks up the same number.
            const uint32_t first = m_ids.Find(records, records[m_categories[counter]].MsgId);
            std::atomic_ref<uint32_t> index(m_treeIndex[first]);
            // Lowers the slot to the smallest index offered. A failed exchange reloads was, and
            // the loop ends once the slot holds a lower one: if 3 is stored first, 7 gives up; if
            // 7 is there, 3 replaces it. Relaxed order is enough, since no other data is published
            // through the slot.
            for (uint32_t was = index.load(std::memory_order_relaxed); counter < was;)
                if (index.compare_exchange_weak(was, static_cast<uint32_t>(counter), std::memory_order_relaxed))
                    break;
        }
    };
    std::vector<std::function<void()>> tasks;
    for (size_t from = 0; from < m_categories.size(); from += part)
        tasks.push_back([&number, from] { number(from); });
    CParallelRun::Run(tasks, "db-index-");
}
