#pragma once
#include "CSueElement.h"

#include <string>
#include <vector>

class CNodeStruct;
class CNodeUnion;

// A structure instance with its members in definition order. A structure made from a
// member description or a type name gets its members from the cached definition of its
// type at its first Build.
class CSueStruct : public CSueElement {
public:
    explicit CSueStruct(std::string typeName, std::string ownerName = {}, std::string name = {});
    CSueStruct(const CSueStruct& source);

    // A structure member ("t" "struct"), or an item of such an array.
    static std::shared_ptr<CSueStruct> FromMember(const CNodeStruct& node);
    // A structure member of a union.
    static std::shared_ptr<CSueStruct> FromMember(const CNodeUnion& node);

    bool AddMember(const SueElementPtr& element);
    // Copies layout and members (deeply) from source; names only where this one has none.
    void CopyMembers(const CSueStruct& source);
    // The members' lines, each path starting with prefix.
    std::string FormatMembers(const std::string& prefix);
    // The alignment the decoder pads the structure to.
    int DecodeAlignment() const;

    void FormatText(std::string& text) override;
    void AddMemberLayout(int alignment, int size) override;
    int Decode(const SueElementPtr& parent, const uint8_t* end, int length, int& remaining) override;
    bool Build(const SueElementPtr& parent) override;

    bool m_bBuilt = false;
    std::string m_strTypeName;
    std::string m_strOwnerName;
    std::string m_strName;
    std::string m_strCaption;
    int m_nMaxAlign = 1;
    int m_nAlignMode = 1;
    std::vector<SueElementPtr> m_listMembers;

private:
    bool TakeDefinition(const SueElementPtr& parent);
    bool ComputeLayout();
    void AddBitUnit(int bits);
};
