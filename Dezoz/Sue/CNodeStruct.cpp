/*
 * Builds CSueStruct objects from the structure texts of the database and loads the types their
 * members name. For each member ReadMember fills this object's fields, UpdateStructData makes an
 * element from them and adds it to the cached structure, and ResetMember clears them for the next.
 * Types not yet cached are read by a new parser object, so the fields of the member in hand stay
 * untouched. All parsers fill the same caches, which is how a nested read hands back its result.
 */
#include "CNodeStruct.h"

#include "CNodeEnum.h"
#include "CNodeUnion.h"
#include "CSueArray.h"
#include "CSueBudgetExceeded.h"
#include "CSueEnumVariant.h"
#include "CSueStruct.h"
#include "CSueUnion.h"
#include "CSueVariant.h"
#include "core/CLog.h"
#include "database/CBankWrapper.h"

#include <cjson/cJSON.h>

#include <memory>
#include <stdexcept>

void CNodeStruct::ParseData(const std::string& text)
{
    // CacheAll sends many texts through one object, so nothing may be left from the text before;
    // an old m_pLast would receive this text's packed value.
    m_strName.clear();
    m_nPacked = 0;
    m_pLast.reset();
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(text.c_str()), cJSON_Delete);
    if (!root) {
        if (const char* at = cJSON_GetErrorPtr())
            ZLOG_WARNING("Error parser json before: %s", at);
        return;
    }
    try {
        if (!cJSON_IsObject(root.get()))
            throw std::runtime_error("the text is no JSON object");
        // Each key other than "packed" and "arraysize" is taken as a definition, so one text may
        // hold several. A name that is already cached ends the reading of the text.
        for (const cJSON* item = root->child; item; item = item->next) {
            if (IsKey(item, "packed")) {
                m_nPacked = item->valueint;
            } else if (!IsKey(item, "arraysize") && item->string) {
                m_strName = item->string;
                if (m_pStructs->count(m_strName))
                    return;
                ReadDefinition(item);
            }
        }
    } catch (const CSueBudgetExceeded&) {
        // Stands before the general handler, so that this exception reaches the caller instead of
        // being logged as a bad definition.
        throw;
    } catch (const std::exception& e) {
        ZLOG_WARNING("Parse struct data error: %s", e.what());
        return;
    }
    // A "packed" read after the last member counts (a member resets it).
    if (m_nPacked > 0 && m_pLast) {
        // The value goes to the structure and to each of its direct members. With several
        // definitions in the text, only the last one receives it.
        m_pLast->m_nPacked = m_nPacked;
        for (const SueElementPtr& member : m_pLast->m_listMembers)
            member->m_nPacked = m_nPacked;
    }
}

void CNodeStruct::ReadDefinition(const cJSON* definition)
{
    // Cached before its members, so a member that names this structure finds it.
    m_pLast = std::make_shared<CSueStruct>(m_strName);
    m_pStructs->emplace(m_strName, m_pLast);
    if (!cJSON_IsObject(definition))
        throw std::runtime_error("the definition of " + m_strName + " is no object");
    for (const cJSON* member = definition->child; member; member = member->next) {
        // The order matters: the element is built from the fields just read, and they are cleared
        // only afterwards.
        ReadMember(member);
        UpdateStructData();
        ResetMember();
    }
}

// Both "d" and "t" must be texts; "b" and "f" may be missing. A failure is thrown and ends the
// whole text, not just this member.
void CNodeStruct::ReadMember(const cJSON* member)
{
    m_strMemberName = member->string ? member->string : "";
    const cJSON* d = cJSON_GetObjectItemCaseSensitive(member, "d");
    const cJSON* t = cJSON_GetObjectItemCaseSensitive(member, "t");
    if (!cJSON_IsString(d) || !cJSON_IsString(t))
        throw std::runtime_error("member " + m_strMemberName + " of " + m_strName + " has no \"d\" or \"t\" text");
    m_strDeclType = d->valuestring;
    m_strType = t->valuestring;
    m_vecDims = ReadDims(cJSON_GetObjectItemCaseSensitive(member, "b"), m_strMemberName);
    const cJSON* f = cJSON_GetObjectItemCaseSensitive(member, "f");
    // Without an "f" the field is not written, so the 0 that marks a plain member comes from
    // ResetMember.
    if (f && !cJSON_IsNull(f)) {
        if (!cJSON_IsNumber(f) || f->valuedouble < 0 || f->valuedouble > 64)
            throw std::runtime_error("bit width of " + m_strMemberName + " is not 0 to 64");
        m_nBits = f->valueint;
    }
}

void CNodeStruct::UpdateStructData()
{
    // Empty when "b" is an empty array or neither a number nor an array.
    if (m_vecDims.empty())
        throw std::runtime_error("member " + m_strMemberName + " of " + m_strName + " has no dimension");
    std::shared_ptr<CSueStruct>& structure = (*m_pStructs)[m_strName];
    if (!structure)
        structure = std::make_shared<CSueStruct>(m_strName);
    // A nested read below may add to the same map, so the structure is held by a pointer of its
    // own and not through the map entry.
    const std::shared_ptr<CSueStruct> target = structure;
    // ReadDims gives [1] for a missing "b", so a member declared with a dimension of 1 is also
    // treated as plain and not as an array.
    const bool plain = m_vecDims.size() == 1 && m_vecDims.front() == 1;
    if (m_strType == "struct") {
        // A structure that names itself is already in the cache here, so it is not loaded again
        // and the recursion ends.
        if (!m_pStructs->count(m_strDeclType))
            std::make_shared<CNodeStruct>()->CacheByName(m_strDeclType);
        target->AddMember(plain ? SueElementPtr(CSueStruct::FromMember(*this))
                                : SueElementPtr(std::make_shared<CSueArray>(*this, nullptr, -1)));
    } else if (m_strType == "enum") {
        if (!m_pEnums->count(m_strDeclType))
            std::make_shared<CNodeEnum>()->CacheByName(m_strDeclType);
        const auto it = m_pEnums->find(m_strDeclType);
        if (it == m_pEnums->end()) {
            // An enumeration that cannot be loaded costs only this member: it is left out and the
            // reading goes on with the next.
            ZLOG_WARNING("Loading enum %s failed!", m_strDeclType.c_str());
            return;
        }
        if (plain) {
            // The label joins both names: member "mode" of type "Mode_e" reads "mode  (Mode_e)".
            target->AddMember(std::make_shared<CSueEnumVariant>(it->second, m_strMemberName + "  (" + m_strDeclType + ")"));
            return;
        }
        // The items carry the type's name, while the array around them carries the member's.
        const auto prototype = std::make_shared<CSueEnumVariant>(it->second, m_strDeclType);
        for (int count : m_vecDims)
            target->AddMember(std::make_shared<CSueArray>(prototype, m_strMemberName, count));
    } else if (m_strType == "union") {
        if (!m_pUnions->count(m_strDeclType))
            std::make_shared<CNodeUnion>()->CacheByName(m_strDeclType);
        const auto it = m_pUnions->find(m_strDeclType);
        if (it == m_pUnions->end()) {
            ZLOG_WARNING("Loading union %s failed!", m_strDeclType.c_str());
            return;
        }
        if (plain) {
            // The cached union is shared by all who look it up, so the member's name is set on a
            // copy.
            auto copy = std::make_shared<CSueUnion>(*it->second);
            copy->m_strName = m_strMemberName;
            target->AddMember(copy);
            return;
        }
        for (int count : m_vecDims)
            target->AddMember(std::make_shared<CSueArray>(it->second, m_strMemberName, count));
    } else {
        // Reached by any other type text, as the kinds above are compared letter for letter.
        target->AddMember(plain ? SueElementPtr(std::make_shared<CSueVariant>(*this))
                                : SueElementPtr(std::make_shared<CSueArray>(*this, nullptr, -1)));
    }
}

// Needed after each member, since ReadMember writes some fields only when their key is present: a
// bit width of 3 would otherwise pass to the next member that has no "f".
void CNodeStruct::ResetMember()
{
    m_strMemberName.clear();
    m_strDeclType.clear();
    m_strType.clear();
    m_vecDims.clear();
    m_nBits = 0;
    m_nPacked = 0;
}

void CNodeStruct::CacheAll()
{
    // Some names are cached by the time their text comes up, because an earlier structure needed
    // them; ParseData skips those.
    const CBankWrapper::TextMapPtr texts = CBankWrapper::Instance(0)->GetStructDataStr();
    if (texts)
        for (const auto& [name, text] : *texts)
            ParseData(text);
}

void CNodeStruct::CacheByName(const std::string& name)
{
    const CBankWrapper::TextMapPtr texts = CBankWrapper::Instance(0)->GetStructDataStr();
    if (!texts)
        return;
    // A name without a text leaves the cache as it is and logs nothing, so a caller has to look in
    // the cache to learn whether the load worked.
    const auto it = texts->find(name);
    if (it != texts->end())
        ParseData(it->second);
}
