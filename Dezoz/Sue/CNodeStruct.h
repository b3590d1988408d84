#pragma once
#include "CNodeData.h"

#include <string>
#include <vector>

struct cJSON;

// Reads structure texts of the database into the structure cache and holds the member
// being read, from which the element constructors take their description. One object per
// caching call.
class CNodeStruct : public CNodeData {
public:
    void ParseData(const std::string& text);
    void CacheAll();
    void CacheByName(const std::string& name);
    // Turns the current member into an element of the structure being read.
    void UpdateStructData();
    // Clears the current member description (and the packed value).
    void ResetMember();

    std::string m_strName;       // structure being read
    std::string m_strMemberName; // current member
    std::string m_strDeclType;   // "d": declared type, or the name of its structure, enum or union
    std::string m_strType;       // "t": "struct", "enum", "union" or the C type text
    std::vector<int> m_vecDims;  // "b", outermost first; [1] for a plain member
    int m_nBits = 0;             // "f"; 0 = not a bit field
    int m_nPacked = 0;           // the text's "packed"; 0 = none

private:
    void ReadDefinition(const cJSON* definition);
    void ReadMember(const cJSON* member);
    void AddEnumMember();
    void AddUnionMember();
    std::shared_ptr<CSueStruct> m_pLast; // the structure created last by this text
};
