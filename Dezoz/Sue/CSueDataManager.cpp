#include "CSueDataManager.h"

#include "CSueEnum.h"
#include "CSueStruct.h"
#include "CSueUnion.h"

#include <algorithm>
#include <cctype>

CSueDataManager& CSueDataManager::Instance()
{
    static CSueDataManager manager;
    return manager;
}

CSueDataManager::CSueDataManager() : CThread("SueDataManager") {}

CSueDataManager::~CSueDataManager() = default;

void CSueDataManager::ClearTables()
{
    m_mapStructs.clear();
    m_mapEnums.clear();
    m_mapUnions.clear();
}

std::shared_ptr<CSueStruct> CSueDataManager::FindStructure(const std::string& name, bool copy)
{
    const auto it = m_mapStructs.find(name);
    if (it == m_mapStructs.end() || !it->second)
        return {};
    if (!copy)
        return it->second;
    auto duplicate = std::make_shared<CSueStruct>(it->second->m_strTypeName);
    duplicate->CopyMembers(*it->second);
    return duplicate;
}

std::shared_ptr<CSueUnion> CSueDataManager::FindUnionByName(const std::string& name) const
{
    const auto it = m_mapUnions.find(name);
    return it == m_mapUnions.end() ? nullptr : it->second;
}

namespace {

std::string Trim(const std::string& text)
{
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

} // namespace

std::shared_ptr<CSueEnum> CSueDataManager::FindEnumByName(const std::string& name) const
{
    std::string key = name;
    if (name.find('(') != std::string::npos) {
        // "member  (Enum)": the text inside the parentheses.
        const std::string trimmed = Trim(name);
        const size_t open = trimmed.find('(');
        key = trimmed.size() > open + 1 ? trimmed.substr(open + 1, trimmed.size() - open - 2) : std::string();
    }
    const auto it = m_mapEnums.find(key);
    return it == m_mapEnums.end() ? nullptr : it->second;
}

int CSueDataManager::FindEnumSize(const CSueEnum& enumeration)
{
    return CSueEnum::ValueWidth(enumeration.m_nMinValue, enumeration.m_nMaxValue, 0);
}

std::string CSueDataManager::GetTips(const std::string& key) const
{
    const auto it = m_mapTips.find(key);
    return it == m_mapTips.end() ? std::string() : it->second;
}

CSueDataManager::TypeScope::TypeScope(std::set<std::string>& open, std::string key)
    : m_open(open), m_key(std::move(key)), m_entered(m_open.insert(m_key).second)
{
}

CSueDataManager::TypeScope::~TypeScope()
{
    if (m_entered)
        m_open.erase(m_key);
}
