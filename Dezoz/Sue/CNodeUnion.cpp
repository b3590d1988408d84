/*
 * Builds CSueUnion objects from the union texts of the database. ParseData reads the one
 * definition of a text, has ReadMember fill this object's fields and load the type a member names,
 * and then lets the union take the member from those fields. The finished union enters the shared
 * cache last, so a text that fails on the way leaves no entry. Nested unions are read by parser
 * objects of their own, which share the caches and the list of types being read.
 */
#include "CNodeUnion.h"

#include "CNodeEnum.h"
#include "CNodeStruct.h"
#include "CSueBudgetExceeded.h"
#include "CSueUnion.h"
#include "core/CLog.h"
#include "database/CBankWrapper.h"

#include <cjson/cJSON.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <strings.h>

void CNodeUnion::ParseData(const std::string& text)
{
    m_nPacked = 0;
    m_strName.clear();
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(text.c_str()), cJSON_Delete);
    if (!root) {
        if (const char* at = cJSON_GetErrorPtr())
            ZLOG_WARNING("Error parser json before: %s", at);
        return;
    }
    // Made after the fields above are cleared, as it is built from this object; the type name
    // follows once the definition is found.
    const auto target = std::make_shared<CSueUnion>(*this);
    // Unions are cached after their members: a union whose members lead back to it is not
    // read a second time while it is being read.
    std::optional<CSueDataManager::TypeScope> reading;
    try {
        if (!cJSON_IsObject(root.get()))
            throw std::runtime_error("the text is no JSON object");
        for (const cJSON* item = root->child; item; item = item->next) {
            if (IsKey(item, "packed")) {
                // Kept until the members are done and applied at the end, so "packed" counts
                // before the definition as well as after it.
                m_nPacked = item->valueint;
                continue;
            }
            // A name already set means that the definition has been read; later keys are passed
            // over, except for "packed".
            if (IsKey(item, "arraysize") || !item->string || !m_strName.empty())
                continue; // one definition per text
            if (m_pUnions->count(item->string))
                return;
            // The scope object is declared outside the try block and so lives until the method
            // returns, past the point where the union is cached.
            reading.emplace(CSueDataManager::Instance().TypesBeingRead(), item->string);
            if (!reading->Entered())
                return;
            m_strName = target->m_strTypeName = item->string;
            if (!cJSON_IsObject(item))
                throw std::runtime_error("the definition of " + m_strName + " is no object");
            for (const cJSON* member = item->child; member; member = member->next) {
                ReadMember(member);
                // A member that is refused is logged and left out, and the union goes on with the
                // others.
                if (!target->AddMember(*this))
                    ZLOG_WARNING("Loading enum %s failed!", m_strDeclType.c_str());
                m_vecDims.clear();
            }
        }
    } catch (const CSueBudgetExceeded&) {
        // Passed on to the caller, unlike the errors below, which end only this text.
        throw;
    } catch (const std::exception& e) {
        ZLOG_WARNING("Parse union data error: %s", e.what());
        return;
    }
    // A text with nothing but "packed" or "arraysize" defines no union, so there is nothing to
    // cache.
    if (m_strName.empty())
        return;
    if (m_nPacked > 0) {
        target->m_nPacked = m_nPacked;
        for (const SueElementPtr& member : target->m_listMembers)
            member->m_nPacked = m_nPacked;
    }
    // emplace does not replace an entry, so a union of that name that is already cached stays.
    m_pUnions->emplace(m_strName, target);
}

// Unlike in a structure, "t" may be absent or null and then counts as "basic"; a "t" of any other
// type than text is an error. The fields are written anew for each member, so no reset is needed
// between them.
void CNodeUnion::ReadMember(const cJSON* member)
{
    m_strMemberName = member->string ? member->string : "";
    const cJSON* d = cJSON_GetObjectItemCaseSensitive(member, "d");
    const cJSON* t = cJSON_GetObjectItemCaseSensitive(member, "t");
    if (!cJSON_IsString(d))
        throw std::runtime_error("member " + m_strMemberName + " of " + m_strName + " has no \"d\" text");
    if (t && !cJSON_IsNull(t) && !cJSON_IsString(t))
        throw std::runtime_error("the \"t\" of member " + m_strMemberName + " of " + m_strName + " is no text");
    m_strDeclType = d->valuestring;
    m_strType = cJSON_IsString(t) ? t->valuestring : "basic";
    m_vecDims = ReadDims(cJSON_GetObjectItemCaseSensitive(member, "b"), m_strMemberName);
    if (m_vecDims.empty())
        throw std::runtime_error("member " + m_strMemberName + " of " + m_strName + " has no dimension");
    const char* kind = m_strType.c_str();
    // The named type is loaded before the caller adds the member, so that it can be found in the
    // cache by then. The kind is compared in any letter case, so "Enum" loads an enumeration too.
    if (strcasecmp(kind, "struct") == 0 && !m_pStructs->count(m_strDeclType))
        std::make_shared<CNodeStruct>()->CacheByName(m_strDeclType);
    else if (strcasecmp(kind, "enum") == 0 && !m_pEnums->count(m_strDeclType))
        std::make_shared<CNodeEnum>()->CacheByName(m_strDeclType);
    else if (strcasecmp(kind, "union") == 0 && !m_pUnions->count(m_strDeclType))
        std::make_shared<CNodeUnion>()->CacheByName(m_strDeclType);
}

void CNodeUnion::CacheAll()
{
    const CBankWrapper::TextMapPtr texts = CBankWrapper::Instance(0)->GetUnionDataStr();
    if (texts)
        for (const auto& [name, text] : *texts)
            ParseData(text);
}

void CNodeUnion::CacheByName(const std::string& name)
{
    const CBankWrapper::TextMapPtr texts = CBankWrapper::Instance(0)->GetUnionDataStr();
    if (!texts)
        return;
    // An unknown name is passed over without a message, and the cache stays unchanged.
    const auto it = texts->find(name);
    if (it != texts->end())
        ParseData(it->second);
}
