#pragma once
#include "CSueElement.h"

#include <string>
#include <vector>

class CNodeUnion;

// A union instance: all members overlap, one of them is shown and decoded at a time.
class CSueUnion : public CSueElement {
public:
    // The template of a union type, made before its members are read.
    explicit CSueUnion(CNodeUnion& node);
    // A union listed under typeName whose members come from the cached union definition
    // (typeName itself when definition is empty) at its first Build.
    explicit CSueUnion(std::string typeName, std::string definition = {});
    CSueUnion(const CSueUnion& source);

    // Adds the parser's current member; false when its enumeration is not cached.
    bool AddMember(CNodeUnion& node);
    void CopyMembers(const CSueUnion& source);
    // Shows the member at index (true), or the last one when the index is past the end.
    bool SelectMember(int index);
    bool SelectMemberByName(const std::string& name);
    std::string GetCurMemberName();
    // The name under which a member is listed and chosen.
    static std::string ListedName(const CSueElement& member);

    void FormatText(std::string& text) override;
    void AddMemberLayout(int alignment, int size) override;
    int Decode(const SueElementPtr& parent, const uint8_t* end, int length, int& remaining) override;
    bool Build(const SueElementPtr& parent) override;

    std::string m_strTypeName;
    std::vector<std::string> m_vecMemberNames;
    std::vector<SueElementPtr> m_listMembers;
    SueElementPtr m_pCurMember;
    bool m_bBuilt = false;
    int m_nAlign = 1;
    std::string m_strName;
    // The union type whose definition gives the members: for a union member of a union the
    // member's declared type, while m_strTypeName is the member's name.
    std::string m_strDefName;

private:
    const std::string& DefinitionName() const { return m_strDefName.empty() ? m_strTypeName : m_strDefName; }
    void CopyLayoutAndMembers(const CSueUnion& source);
    void Grow(const CSueElement& member);
};
