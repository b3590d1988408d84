/*
 * Turns enumeration texts from the database into CSueEnum objects in the shared cache. Both
 * caching calls fetch the map of texts and pass them to ParseData, which leaves the current name
 * and value in this object's fields and hands itself to the enumeration. An enumeration is cached
 * only once all its enumerators are read, so a bad one leaves no half-filled entry.
 */
#include "CNodeEnum.h"

#include "CSueEnum.h"
#include "core/CLog.h"
#include "database/CBankWrapper.h"

#include <cjson/cJSON.h>

#include <memory>

void CNodeEnum::ParseData(const std::string& text)
{
    // The deleter frees the tree on each of the early returns below.
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(text.c_str()), cJSON_Delete);
    if (!root) {
        if (const char* at = cJSON_GetErrorPtr())
            ZLOG_WARNING("Error parser json before: %s", at);
        return;
    }
    // Only the first entry of the object is read; further ones are ignored.
    const cJSON* definition = cJSON_IsObject(root.get()) ? root->child : nullptr;
    if (!definition || !definition->string || !cJSON_IsObject(definition)) {
        ZLOG_WARNING("Parse enum data error: %s", "the text holds no enumeration object");
        return;
    }
    m_strName = definition->string;
    // The first definition of a name stays; a later text for it changes nothing.
    if (m_pEnums->count(m_strName))
        return;
    auto enumeration = std::make_shared<CSueEnum>(*this);
    for (const cJSON* item = definition->child; item; item = item->next) {
        if (!item->string || !cJSON_IsNumber(item)) {
            ZLOG_WARNING("Parse enum data error: enumerator %s of %s is no number", item->string ? item->string : "",
                         m_strName.c_str());
            return;
        }
        // Both fields must be set before AddPair, which is given this object and not the values.
        m_strItemName = item->string;
        m_nItemValue = item->valueint;
        enumeration->AddPair(*this);
    }
    m_pEnums->emplace(m_strName, enumeration);
}

void CNodeEnum::CacheAll()
{
    const CBankWrapper::TextMapPtr texts = CBankWrapper::Instance(0)->GetEnumDataStr();
    if (texts)
        for (const auto& [name, text] : *texts)
            ParseData(text);
}

void CNodeEnum::CacheByName(const std::string& name)
{
    const CBankWrapper::TextMapPtr texts = CBankWrapper::Instance(0)->GetEnumDataStr();
    if (!texts)
        return;
    const auto it = texts->find(name);
    if (it != texts->end())
        ParseData(it->second);
}
