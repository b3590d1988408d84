#pragma once
#include "CNodeData.h"

#include <string>
#include <vector>

struct cJSON;

// Reads union texts of the database into the union cache and holds the member being read.
// One object per caching call.
class CNodeUnion : public CNodeData {
public:
    void ParseData(const std::string& text);
    void CacheAll();
    void CacheByName(const std::string& name);

    std::string m_strName;       // union being read
    std::string m_strMemberName; // current member
    std::string m_strDeclType;   // "d": the C type text, or the name of its structure, enum or union
    std::vector<int> m_vecDims;  // "b"
    std::string m_strType;       // the member's kind: "basic" (default), "pointer", "struct", "enum", "union"
    int m_nPacked = 0;

private:
    void ReadMember(const cJSON* member);
};
