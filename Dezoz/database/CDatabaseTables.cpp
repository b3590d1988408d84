#include "CDatabaseTables.h"

#include <algorithm>

namespace {

// FNV-1a, fed piece by piece so that a record and a lookup text hash alike.
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

uint64_t Fnv(uint64_t h, std::string_view text)
{
    for (unsigned char c : text)
        h = (h ^ c) * kFnvPrime;
    return h;
}

// Whether key equals a + "_" + b + "_" + c.
bool JoinedEquals(std::string_view key, std::string_view a, std::string_view b, std::string_view c)
{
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

size_t CDatabaseTables::KeyHash::operator()(const RecordPtr& r) const
{
    uint64_t h = Fnv(kFnvOffset, r->Core);
    h = Fnv(h, "_");
    h = Fnv(h, r->Module);
    h = Fnv(h, "_");
    return Fnv(h, r->Name);
}

size_t CDatabaseTables::KeyHash::operator()(std::string_view key) const
{
    return Fnv(kFnvOffset, key);
}

bool CDatabaseTables::KeyEqual::operator()(const RecordPtr& a, const RecordPtr& b) const
{
    return a->Core.size() + a->Module.size() + a->Name.size() == b->Core.size() + b->Module.size() + b->Name.size() &&
           (a->Core + "_" + a->Module + "_" + a->Name) == (b->Core + "_" + b->Module + "_" + b->Name);
}

bool CDatabaseTables::KeyEqual::operator()(std::string_view key, const RecordPtr& r) const
{
    return JoinedEquals(key, r->Core, r->Module, r->Name);
}

size_t CDatabaseTables::NameHash::operator()(const NameView& v) const
{
    // A byte that no text holds at a piece's end keeps ("ab", "c") apart from ("a", "bc").
    uint64_t h = Fnv(kFnvOffset, v.core);
    h = (h ^ 0x100) * kFnvPrime;
    h = Fnv(h, v.module);
    h = (h ^ 0x100) * kFnvPrime;
    return Fnv(h, v.name);
}

bool CDatabaseTables::NameEqual::operator()(const RecordPtr& a, const RecordPtr& b) const
{
    return a->Core == b->Core && a->Module == b->Module && a->Name == b->Name;
}

bool CDatabaseTables::NameEqual::operator()(const NameView& v, const RecordPtr& r) const
{
    return v.core == r->Core && v.module == r->Module && v.name == r->Name;
}

CDatabaseTables::CDatabaseTables(size_t textBytes)
    : m_arena(std::clamp(textBytes * 2, kMinArenaBlock, kMaxArenaBlock))
{
}

CDatabaseTables::RecordPtr CDatabaseTables::GetRecord(uint32_t msgId) const
{
    const auto it = m_ids.find(msgId);
    return it == m_ids.end() ? nullptr : it->second;
}

bool CDatabaseTables::IDToOmnitraceName(uint32_t msgId, std::string& core, std::string& module,
                                        std::string& name) const
{
    const auto it = m_ids.find(msgId);
    if (it == m_ids.end())
        return false;
    core = it->second->Core;
    module = it->second->Module;
    name = it->second->Name;
    return true;
}

bool CDatabaseTables::OmnitraceNameToID(const std::string& core, const std::string& module,
                                        const std::string& name, int& reportNo, uint32_t& msgId) const
{
    const NameView view{ChipHasCore(m_chipType) ? std::string_view(core) : std::string_view(), module, name};
    const auto it = m_names.find(view);
    if (it == m_names.end())
        return false;
    reportNo = (*it)->ReportNo;
    msgId = (*it)->MsgId;
    return true;
}

bool CDatabaseTables::OmnitraceNameToIDEx(const std::string& key, int& reportNo, uint32_t& msgId,
                                          int selector) const
{
    const auto it = m_keys.find(std::string_view(key));
    if (it == m_keys.end())
        return false;
    const uint8_t wanted = selector == 0 ? 1 : 0;
    if ((*it)->Flag != wanted)
        return false;
    reportNo = (*it)->ReportNo;
    msgId = (*it)->MsgId;
    return true;
}

bool CDatabaseTables::OmnitraceNameToReportline(const std::string& core, const std::string& module,
                                                const std::string& name, std::string& format) const
{
    int reportNo = 0;
    uint32_t msgId = 0;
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
    members = e->second;
    return true;
}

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
    for (const RecordPtr& r : m_categories)
        nodes.push_back({r->Core, r->Module, r->Name, r->MsgId});
    return nodes;
}

uint32_t CDatabaseTables::GetMsgIndexFromTree(uint32_t msgId) const
{
    const auto it = m_msgIndex.find(msgId);
    return it == m_msgIndex.end() ? kNoIndex : it->second;
}

std::vector<CDatabaseTables::RecordPtr> CDatabaseTables::Records() const
{
    std::vector<RecordPtr> records;
    records.reserve(m_ids.size());
    for (const auto& entry : m_ids)
        records.push_back(entry.second);
    std::sort(records.begin(), records.end(), [](const RecordPtr& a, const RecordPtr& b) { return a->MsgId < b->MsgId; });
    return records;
}

void CDatabaseTables::FinishCategories()
{
    m_categories.assign(m_names.begin(), m_names.end());
    std::sort(m_categories.begin(), m_categories.end(), [](const RecordPtr& a, const RecordPtr& b) {
        if (const int c = a->Core.compare(b->Core))
            return c < 0;
        if (const int c = a->Module.compare(b->Module))
            return c < 0;
        return a->Name < b->Name;
    });
    m_msgIndex.clear();
    m_msgIndex.reserve(m_categories.size());
    uint32_t counter = 0;
    for (const RecordPtr& r : m_categories)
        m_msgIndex.emplace(r->MsgId, counter++); // emplace keeps an existing index
}
