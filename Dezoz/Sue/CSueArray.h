#pragma once
#include "CSueElement.h"
#include "CSueItemList.h"

#include <cstdint>
#include <functional>
#include <memory>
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
// An open array whose items all take the same bytes keeps them as views (see CSueItemList):
// a decode copies the array's bytes and decodes only the items already made, so a buffer of
// records costs about its own size until rows are asked for. Items whose size varies (an
// open array inside them) are all made at each decode, as for a fixed array.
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

    // Calls visit with every item in order until it returns false. Items not made yet are
    // decoded one after another into one scratch element, which visit must not keep.
    void VisitItems(const std::function<bool(size_t, const SueElementPtr&)>& visit);
    // The item at index of an open array made and decoded from the array's bytes.
    SueElementPtr MakeView(size_t index);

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
    CSueItemList m_vecItems{*this};
    bool m_bOpen = false;

private:
    template <class Node> void MakeItems(Node& node);
    SueElementPtr MakeItem(CNodeStruct& node, int index);
    SueElementPtr MakeItem(CNodeUnion& node, int index);
    void NameItem(CSueElement& item, size_t index, const std::string& base) const;
    // Where an open array's items lie: the first at the cursor, the others from the aligned
    // start, stride bytes apart.
    struct OpenLayout {
        int alignment = 1;
        int stride = 0;
        int start = 0;
        size_t count = 0;
    };
    bool Reopen(const uint8_t* end, int length, int remaining);
    void OpenItemSpacing(int& alignment, int& stride) const;
    // Makes the items views; false when they do not all take stride bytes.
    bool OpenAsViews(const uint8_t* end, int length, int remaining, const OpenLayout& layout);
    // A built copy of the prototype; empty when it cannot be built.
    SueElementPtr MakeScratch();
    void DecodeView(CSueElement& item, size_t index);
    static std::string BaseOf(const std::string& name);

    // The item an open array copies at each decode.
    SueElementPtr m_pOpenItem;
    // The views' bytes: those from the first item to the end of the buffer they were decoded
    // from, which ended at m_pViewBytes->data() + size (positions are remaining counts).
    std::shared_ptr<const std::vector<uint8_t>> m_pViewBytes;
    int m_nViewLength = 0;
    int m_nViewFirst = 0;
    int m_nViewStart = 0;
    int m_nViewStride = 0;
};
