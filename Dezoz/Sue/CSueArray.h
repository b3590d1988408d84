#pragma once
#include "CSueElement.h"

#include <string>
#include <vector>

class CNodeStruct;
class CNodeUnion;

// Kinds of array items (the value of m_nItemKind).
enum ESueArrayItem : int {
    ITEM_STRUCT = 0, // CSueStruct
    ITEM_ENUM = 1,   // CSueEnumVariant
    ITEM_BASIC = 2,  // CSueVariant
    ITEM_UNION = 3,  // CSueUnion
    ITEM_ARRAY = 4,  // nested CSueArray, one per index of the first dimension
};

// The items of an array member, or of one index of an outer dimension. An array whose first
// dimension is 0 is open: its item count follows the bytes that remain when it is decoded.
class CSueArray : public CSueElement {
public:
    // From a structure member description; parent and index name a nested array.
    CSueArray(CNodeStruct& node, const CSueArray* parent, int index);
    // From a union member description.
    CSueArray(CNodeUnion& node, const CSueArray* parent, int index);
    // count (at least 1) copies of a structure, union or enumeration value, named after name.
    CSueArray(const SueElementPtr& prototype, const std::string& name, int count);
    CSueArray(const CSueArray& source);

    int AddItem(const SueElementPtr& item);
    // Decorates m_strName with the indexes of the enclosing arrays and the dimensions.
    void MakeName();
    // Alignment of an item and byte size of the whole array, as the layout counts them.
    void GetLayout(int& alignment, int& size) const;

    void FormatText(std::string& text) override;
    int Decode(const SueElementPtr& parent, const uint8_t* end, int length, int& remaining) override;
    bool Build(const SueElementPtr& parent) override;

    std::string m_strName;
    std::string m_strBaseName;
    std::string m_strItemType;
    int m_nItemKind = ITEM_BASIC;
    // The enclosing array of a nested array; set only while the array is made.
    const CSueArray* m_pParentArray = nullptr;
    int m_nIndex = -1;
    int m_nCount = 0;
    std::vector<SueElementPtr> m_vecItems;
    bool m_bOpen = false;

private:
    template <class Node> void MakeItems(Node& node);
    SueElementPtr MakeItem(CNodeStruct& node, int index);
    SueElementPtr MakeItem(CNodeUnion& node, int index);
    void NameItem(size_t index, const std::string& base);
    bool Reopen(int length, int remaining);
    void OpenItemSpacing(int& alignment, int& stride) const;
    static std::string BaseOf(const std::string& name);

    // The item an open array copies at each decode.
    SueElementPtr m_pOpenItem;
};
