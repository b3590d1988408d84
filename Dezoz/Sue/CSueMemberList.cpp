/*
 * Pairs the members of a document's first structure with the tree rows that show them and gives a
 * name, a value text and raw bytes for each. Collect walks both lists side by side, and HasRow
 * decides which elements use up a row. Texts come from the rows, bytes from the data manager's
 * cached buffer at the place SpanOf works out. Positions are counts of bytes remaining to the
 * buffer's end, so a larger number lies nearer the start.
 */
#include "CSueMemberList.h"

#include "CSueArray.h"
#include "CSueDataManager.h"
#include "CSueDocument.h"
#include "CSueEnumVariant.h"
#include "CSueStruct.h"
#include "CSueUnion.h"
#include "CSueVariant.h"

#include <algorithm>

namespace {

// Index into SLTreeItem::texts; has to equal VALUE in CSueTreeRows.cpp.
constexpr int kValueColumn = 2;

struct Span {
    int remain = 0; // remaining count at the first byte
    int length = 0;
};

// The remaining count at a value aligned to alignment, counted from the buffer's start; the
// decoder notes the count before it aligns.
int Aligned(int remain, int alignment, int cachedLength)
{
    // A count outside the buffer is passed on unchanged, and BytesOf then answers it with no
    // bytes.
    if (alignment <= 1 || remain <= 0 || remain > cachedLength)
        return remain;
    // With cachedLength 20 and remain 17 the value is noted at offset 3; alignment 4 gives pad 1
    // and the result 16, which is offset 4. The outer modulo turns a pad of 4 into 0 when the
    // offset is already aligned.
    const int pad = (alignment - (cachedLength - remain) % alignment) % alignment;
    return std::max(remain - pad, 0);
}

Span SpanOf(const CSueElement& element, int cachedLength)
{
    switch (element.m_nType) {
    case SUE_VARIANT: {
        const auto& value = static_cast<const CSueVariant&>(element);
        // An explicit packing takes the place of the value's own length as its alignment.
        return {Aligned(value.m_nRemain, value.m_nPacked > 0 ? value.m_nPacked : value.m_nLen, cachedLength),
                value.m_nLen};
    }
    case SUE_ENUM_VARIANT:
        return {Aligned(element.m_nRemain, element.m_nSize, cachedLength), element.m_nSize};
    case SUE_ARRAY: {
        int alignment = 1;
        int size = 0;
        static_cast<const CSueArray&>(element).GetLayout(alignment, size);
        return {Aligned(element.m_nRemain, alignment, cachedLength), size};
    }
    case SUE_STRUCT:
        return {Aligned(element.m_nRemain, static_cast<const CSueStruct&>(element).DecodeAlignment(), cachedLength),
                element.m_nSize};
    case SUE_UNION:
        return {Aligned(element.m_nRemain, static_cast<const CSueUnion&>(element).m_nAlign, cachedLength),
                element.m_nSize};
    default: // an enumeration definition has no bytes of its own
        return {};
    }
}

std::vector<uint8_t> BytesOf(CSueDataManager& manager, const Span& span)
{
    const int cached = manager.GetCachedLength();
    if (span.length <= 0 || span.remain <= 0 || span.remain > cached)
        return {};
    // A value cut off by the buffer's end gives the bytes there are: length 8 with 3 remaining
    // yields 3.
    const int length = std::min(span.length, span.remain);
    const uint8_t* at = manager.GetCachedData(span.remain);
    return at ? std::vector<uint8_t>(at, at + length) : std::vector<uint8_t>();
}

// Whether AddChildRows made a row for the element.
bool HasRow(const SueElementPtr& element)
{
    return element && element->m_nType != SUE_PAIR;
}

void LeafValues(const SLTreeItem& row, std::string& joined)
{
    if (!row.HasChildren()) {
        if (!joined.empty())
            joined += ',';
        joined += row.texts[kValueColumn];
        return;
    }
    for (const auto& child : row.children)
        LeafValues(*child, joined);
}

std::string ValueText(const SLTreeItem& row)
{
    // A row with children ignores its own value cell, so a char array gives the values of its
    // items and not the string shown on the array's row.
    if (!row.HasChildren())
        return row.texts[kValueColumn];
    std::string joined;
    for (const auto& child : row.children)
        LeafValues(*child, joined);
    return joined;
}

// The member's own name: an array's without its dimensions, so that a line's first word is it.
std::string NameOf(const CSueElement& element, const SLTreeItem& row)
{
    std::string name = row.texts[0];
    if (element.m_nType == SUE_ARRAY)
        name = static_cast<const CSueArray&>(element).m_strBaseName;
    const auto first = name.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // Trims blanks at both ends: in " id " first is 1 and the last letter is at 2, so 2 characters
    // are taken.
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

const CSueStruct* TopStructure(const SueElementList& elements)
{
    for (const SueElementPtr& element : elements)
        if (element && element->m_nType == SUE_STRUCT)
            return static_cast<const CSueStruct*>(element.get());
    return nullptr;
}

} // namespace

std::vector<CSueMemberList::Member> CSueMemberList::Collect(const CSueDocument& document)
{
    const SLTreeItem* root = document.Rows().Root();
    const CSueStruct* top = TopStructure(document.Elements());
    if (!root || !top)
        return {};
    CSueDataManager& manager = document.Manager();
    const int cached = manager.GetCachedLength();
    std::vector<Member> members;
    members.push_back({root->texts[0], root->texts[kValueColumn], BytesOf(manager, SpanOf(*top, cached))});
    size_t row = 0;
    for (const SueElementPtr& element : top->m_listMembers) {
        if (!HasRow(element))
            continue;
        // Rows and elements are matched by position alone, so the walk ends when the rows run out
        // and does not index past them.
        if (row >= root->children.size())
            break;
        const SLTreeItem& shown = *root->children[row++];
        members.push_back({NameOf(*element, shown), ValueText(shown), BytesOf(manager, SpanOf(*element, cached))});
    }
    return members;
}

std::vector<std::string> CSueMemberList::Lines(const std::vector<Member>& members)
{
    std::vector<std::string> lines;
    lines.reserve(members.size());
    // A member without a value text keeps the separating blank at the end of its line.
    for (const Member& member : members)
        lines.push_back(member.name + " " + member.value);
    return lines;
}
