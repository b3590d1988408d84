#include "CDatabaseTables.h"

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
    static const std::string kNoCore;
    const auto c = m_tree.find(ChipHasCore(m_chipType) ? core : kNoCore);
    if (c == m_tree.end())
        return false;
    const auto m = c->second.find(module);
    if (m == c->second.end())
        return false;
    const auto n = m->second.find(name);
    if (n == m->second.end())
        return false;
    reportNo = n->second->ReportNo;
    msgId = n->second->MsgId;
    return true;
}

bool CDatabaseTables::OmnitraceNameToIDEx(const std::string& key, int& reportNo, uint32_t& msgId,
                                          int selector) const
{
    const auto it = m_keys.find(key);
    if (it == m_keys.end())
        return false;
    const uint8_t wanted = selector == 0 ? 1 : 0;
    if (it->second->Flag != wanted)
        return false;
    reportNo = it->second->ReportNo;
    msgId = it->second->MsgId;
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
    for (const auto& [core, modules] : m_tree)
        for (const auto& [module, names] : modules)
            for (const auto& [name, record] : names)
                nodes.push_back({core, module, name, record->MsgId});
    return nodes;
}

uint32_t CDatabaseTables::GetMsgIndexFromTree(uint32_t msgId) const
{
    const auto it = m_msgIndex.find(msgId);
    return it == m_msgIndex.end() ? kNoIndex : it->second;
}

void CDatabaseTables::NumberMessageIndex()
{
    m_msgIndex.clear();
    uint32_t counter = 0;
    for (const auto& [core, modules] : m_tree)
        for (const auto& [module, names] : modules)
            for (const auto& [name, record] : names)
                m_msgIndex.emplace(record->MsgId, counter++); // emplace keeps an existing index
}
