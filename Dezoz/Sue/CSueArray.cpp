/*
 * Makes, lays out, decodes and prints the items of an array, with one nested array object for each
 * index of an outer dimension. Fixed arrays get their items in the constructor; an open array gets
 * one prototype, and Decode has Reopen derive the item count from the bytes left. Reopen first
 * tries views over a saved copy of the bytes and otherwise makes every item. Views are decoded
 * later by MakeView, or passed through one scratch element by VisitItems. Positions count the
 * bytes remaining before the buffer's end, so decoding runs towards zero. Build and Decode call
 * shared_from_this, so the array must be owned by a shared_ptr.
 */
#include "CSueArray.h"

#include "CNodeStruct.h"
#include "CNodeUnion.h"
#include "CSueDataManager.h"
#include "CSueEnumVariant.h"
#include "CSueStruct.h"
#include "CSueUnion.h"
#include "CSueVariant.h"
#include "core/CLog.h"

#include <algorithm>
#include <numeric>
#include <strings.h>
#include <type_traits>

namespace {

// The leading blank matters: it stays in the base name that BaseOf cuts from a decorated name.
std::string Index(int index)
{
    return " [" + std::to_string(index) + "]";
}

std::string Subscript(const std::string& base, size_t index)
{
    return base + "[" + std::to_string(index) + "]";
}

// Restores a member description's dimensions when the items are made.
class DimsScope {
public:
    explicit DimsScope(std::vector<int>& dims) : m_dims(dims), m_saved(dims) {}
    // Runs on an exception too. Each nesting level saves the dimensions it was given, so the next
    // sibling array starts from the same ones.
    ~DimsScope() { m_dims = m_saved; }
    DimsScope(const DimsScope&) = delete;
    DimsScope& operator=(const DimsScope&) = delete;

private:
    std::vector<int>& m_dims;
    const std::vector<int> m_saved;
};

} // namespace

CSueArray::CSueArray(CNodeStruct& node, const CSueArray* parent, int index)
    : CSueElement(SUE_ARRAY), m_strName(node.m_strMemberName), m_pParentArray(parent), m_nIndex(index)
{
    const bool ofStructs = strcasecmp(node.m_strType.c_str(), "struct") == 0;
    m_strItemType = node.m_strType == "struct" ? node.m_strDeclType : node.m_strType;
    // Every kind other than a structure counts as basic at this point; MakeItems replaces the kind
    // with ITEM_ARRAY when there is more than one dimension.
    m_nItemKind = ofStructs ? ITEM_STRUCT : ITEM_BASIC;
    MakeItems(node);
}

CSueArray::CSueArray(CNodeUnion& node, const CSueArray* parent, int index)
    : CSueElement(SUE_ARRAY), m_strName(node.m_strMemberName), m_pParentArray(parent), m_nIndex(index)
{
    m_strItemType = node.m_strDeclType;
    m_nItemKind = node.m_strType == "struct" ? ITEM_STRUCT : ITEM_BASIC;
    MakeItems(node);
}

// Shared by both member descriptions. Dimensions {2, 3} give two nested arrays, each made with {3}
// and so holding three items. A missing or negative first dimension counts as 0.
template <class Node> void CSueArray::MakeItems(Node& node)
{
    const int count = node.m_vecDims.empty() ? 0 : std::max(node.m_vecDims.front(), 0);
    m_nSize = m_nCount = count;
    if (node.m_vecDims.size() > 1)
        m_nItemKind = ITEM_ARRAY;
    {
        // While items are made the node describes a single item: nested arrays see the dimensions
        // without the first one, other items see a single dimension of 1.
        DimsScope restore(node.m_vecDims);
        if (m_nItemKind == ITEM_ARRAY)
            node.m_vecDims.erase(node.m_vecDims.begin());
        else
            node.m_vecDims.assign(1, 1);
        for (int i = 0; i < count; ++i)
            AddItem(MakeItem(node, i));
        // Only structure members can be open. The prototype is also the first list item, so Build
        // reaches it, while m_nSize stays 0 until a decode.
        if (count == 0 && std::is_same_v<Node, CNodeStruct>) {
            m_pOpenItem = MakeItem(node, 0);
            AddItem(m_pOpenItem);
            m_bOpen = true;
        }
    }
    // Has to follow the making of the items, because the name includes the sizes of nested arrays,
    // and precede the reset of m_pParentArray, whose chain it walks.
    MakeName();
    m_strBaseName = BaseOf(m_strName);
    m_pParentArray = nullptr;
}

// The index goes only to nested arrays, which put it into their names at once; structures and
// basic values get theirs from NameItem during Build.
SueElementPtr CSueArray::MakeItem(CNodeStruct& node, int index)
{
    switch (m_nItemKind) {
    case ITEM_ARRAY:
        return std::make_shared<CSueArray>(node, this, index);
    case ITEM_STRUCT:
        return CSueStruct::FromMember(node);
    default:
        return std::make_shared<CSueVariant>(node);
    }
}

SueElementPtr CSueArray::MakeItem(CNodeUnion& node, int index)
{
    switch (m_nItemKind) {
    case ITEM_ARRAY:
        return std::make_shared<CSueArray>(node, this, index);
    case ITEM_STRUCT:
        return CSueStruct::FromMember(node);
    default:
        return std::make_shared<CSueVariant>(node.m_strMemberName, node.m_strDeclType, node.m_strType, m_nDevice);
    }
}

// Each item is an independent copy of the prototype. A null prototype, or one of a type not
// handled below, adds no items.
CSueArray::CSueArray(const SueElementPtr& prototype, const std::string& name, int count)
    : CSueElement(SUE_ARRAY, prototype ? prototype->m_nDevice : 0)
{
    count = std::max(count, 1);
    m_nSize = m_nCount = count;
    m_strName = name;
    if (prototype && prototype->m_nType == SUE_STRUCT) {
        m_nItemKind = ITEM_STRUCT;
        m_strItemType = static_cast<const CSueStruct&>(*prototype).m_strTypeName;
        for (int i = 0; i < count; ++i)
            AddItem(CSueElement::Copy(prototype, m_nDevice));
    } else if (prototype && prototype->m_nType == SUE_UNION) {
        m_nItemKind = ITEM_UNION;
        const std::string& type = static_cast<const CSueUnion&>(*prototype).m_strTypeName;
        // The array itself takes the type's name here, while name goes into the item labels: for
        // name "u" and type "T" the first item becomes "u [0]  (T)".
        m_strItemType = m_strName = type;
        for (int i = 0; i < count; ++i) {
            auto item = std::static_pointer_cast<CSueUnion>(CSueElement::Copy(prototype, m_nDevice));
            item->m_strTypeName = name + Index(i) + "  (" + item->m_strTypeName + ")";
            AddItem(item);
        }
    } else if (prototype && prototype->m_nType == SUE_ENUM_VARIANT) {
        m_nItemKind = ITEM_ENUM;
        const std::string& type = static_cast<const CSueEnumVariant&>(*prototype).m_strName;
        m_strItemType = type;
        for (int i = 0; i < count; ++i) {
            auto item = std::static_pointer_cast<CSueEnumVariant>(CSueElement::Copy(prototype, m_nDevice));
            // The label overwrites the item's own name, so the type is read from the prototype,
            // which the copies leave untouched.
            item->m_strName = name + Index(i) + "  (" + type + ")";
            AddItem(item);
        }
    }
    m_strBaseName = BaseOf(m_strName);
}

// The view bytes are shared with the source, which is fine because they are const and a decode
// replaces the pointer instead of writing into them. m_pParentArray is not carried over, as it is
// set only during construction.
CSueArray::CSueArray(const CSueArray& source)
    : CSueElement(source),
      m_strName(source.m_strName),
      m_strBaseName(source.m_strBaseName),
      m_strItemType(source.m_strItemType),
      m_nItemKind(source.m_nItemKind),
      m_nIndex(source.m_nIndex),
      m_nCount(source.m_nCount),
      m_bOpen(source.m_bOpen),
      m_pViewBytes(source.m_pViewBytes),
      m_nViewLength(source.m_nViewLength),
      m_nViewFirst(source.m_nViewFirst),
      m_nViewStart(source.m_nViewStart),
      m_nViewStride(source.m_nViewStride)
{
    m_pOpenItem = m_vecItems.CopyFrom(source.m_vecItems, m_nDevice, source.m_pOpenItem);
    // Covers a prototype for which CopyFrom returned nothing; without it the copy could not be
    // reopened.
    if (source.m_pOpenItem && !m_pOpenItem)
        m_pOpenItem = CSueElement::Copy(source.m_pOpenItem, m_nDevice);
}

int CSueArray::AddItem(const SueElementPtr& item)
{
    m_vecItems.push_back(item);
    return static_cast<int>(m_vecItems.size()) - 1;
}

// "a [4]" gives "a " with its blank, so item 0 is later called "a [0]". A name without a bracket
// is returned whole.
std::string CSueArray::BaseOf(const std::string& name)
{
    return name.substr(0, name.find('['));
}

void CSueArray::MakeName()
{
    const size_t at = m_strName.size();
    // Walks from the inside out but inserts at the same place each time, so the outermost index
    // ends up first. The array with index -1 ends the walk.
    for (const CSueArray* outer = m_pParentArray; outer && outer->m_nIndex >= 0; outer = outer->m_pParentArray)
        m_strName.insert(at, Index(outer->m_nIndex));
    if (m_pParentArray)
        m_strName += Index(m_nIndex);
    m_strName += Index(m_nSize);
    if (m_nItemKind != ITEM_ARRAY)
        return;
    // Follows the first item of each level to add the inner dimensions. With dimensions {2, 3, 4}
    // the outer array "a" becomes "a [2] [3] [4]", and its item 1 becomes "a [1] [3] [4]".
    for (const CSueArray* item = this; item && item->m_nItemKind == ITEM_ARRAY;) {
        const SueElementPtr first = item->m_vecItems.empty() ? nullptr : item->m_vecItems.front();
        if (!first || first->m_nType != SUE_ARRAY)
            break;
        item = static_cast<const CSueArray*>(first.get());
        m_strName += Index(item->m_nSize);
    }
}

// Nested arrays, unions and enumerations are left alone, since their names were made in the
// constructors.
void CSueArray::NameItem(CSueElement& item, size_t index, const std::string& base) const
{
    if (m_nItemKind == ITEM_STRUCT && item.m_nType == SUE_STRUCT)
        static_cast<CSueStruct&>(item).m_strName = Subscript(base, index);
    else if (m_nItemKind == ITEM_BASIC && item.m_nType == SUE_VARIANT)
        static_cast<CSueVariant&>(item).m_strName = Subscript(base, index);
}

bool CSueArray::Build(const SueElementPtr& parent)
{
    m_strBaseName = BaseOf(m_strName);
    const SueElementPtr self = shared_from_this();
    // Views not made yet are built when they are made.
    for (size_t i = 0; i < m_vecItems.size(); ++i) {
        const SueElementPtr* item = m_vecItems.Made(i);
        if (!item)
            continue;
        NameItem(**item, i, m_strBaseName);
        if (!(*item)->Build(self))
            return false;
    }
    // Reported after the items are built, because the layout is read from the first item. A failed
    // item returns earlier, so the parent then gets no layout from this array.
    if (parent) {
        int alignment = 1;
        int size = 0;
        GetLayout(alignment, size);
        parent->AddMemberLayout(alignment, size);
    }
    return true;
}

void CSueArray::GetLayout(int& alignment, int& size) const
{
    alignment = 1;
    size = 0;
    // One item stands for all. An array kept as views, or an empty one, is measured by its
    // prototype; without one the result is alignment 1 and size 0.
    const SueElementPtr first = m_vecItems.empty() || m_vecItems.IsViews() ? m_pOpenItem : m_vecItems.front();
    if (!first)
        return;
    int unit = 0;
    switch (first->m_nType) {
    case SUE_VARIANT:
        // Ten values of 4 bytes give alignment 4 and size 40.
        alignment = unit = static_cast<const CSueVariant&>(*first).m_nLen;
        break;
    case SUE_STRUCT:
        alignment = static_cast<const CSueStruct&>(*first).m_nMaxAlign;
        unit = first->m_nSize;
        break;
    case SUE_UNION:
        alignment = static_cast<const CSueUnion&>(*first).m_nAlign;
        unit = first->m_nSize;
        break;
    case SUE_ENUM_VARIANT:
        alignment = unit = first->m_nSize;
        break;
    case SUE_ARRAY:
        // Nested arrays: the alignment of their items, and their whole byte size.
        static_cast<const CSueArray&>(*first).GetLayout(alignment, unit);
        break;
    default:
        break;
    }
    // The product is formed in 64 bits so that a large count does not overflow int. An open array
    // not yet decoded has m_nSize 0 and adds alignment but no bytes.
    size = RoundUp(int64_t{unit} * m_nSize, 1);
}

// Where an open array's items start (their alignment) and how far apart they lie.
void CSueArray::OpenItemSpacing(int& alignment, int& stride) const
{
    // Needs a prototype, which Reopen checks first. Unlike GetLayout this gives the distance
    // between items, including packing and padding.
    const CSueElement& item = *m_pOpenItem;
    switch (item.m_nType) {
    case SUE_VARIANT: {
        const auto& value = static_cast<const CSueVariant&>(item);
        // Packing replaces the natural alignment but never shrinks the stride: length 2 packed to
        // 4 gives 4 and 4, length 8 packed to 4 gives alignment 4 and stride 8.
        alignment = value.m_nPacked > 0 ? value.m_nPacked : value.m_nLen;
        stride = std::max(value.m_nLen, value.m_nPacked);
        break;
    }
    case SUE_STRUCT:
        alignment = static_cast<const CSueStruct&>(item).DecodeAlignment();
        stride = RoundUp(item.m_nSize, alignment);
        break;
    case SUE_UNION:
        alignment = static_cast<const CSueUnion&>(item).m_nAlign;
        stride = RoundUp(item.m_nSize, alignment);
        break;
    case SUE_ARRAY:
        static_cast<const CSueArray&>(item).GetLayout(alignment, stride);
        break;
    default:
        alignment = stride = item.m_nSize;
        break;
    }
}

// Makes as many items as the remaining bytes hold, as views when they all take the same bytes.
// Items of an earlier decode are kept (a decode overwrites all their values), so a union
// member chosen in one stays chosen.
bool CSueArray::Reopen(const uint8_t* end, int length, int remaining)
{
    if (!m_pOpenItem)
        return false;
    OpenLayout layout;
    OpenItemSpacing(layout.alignment, layout.stride);
    layout.start = std::min(remaining, length);
    Align(length, layout.start, layout.alignment);
    // Only whole items count: a start of 50 with stride 12 gives 4 and leaves 2 bytes. A stride of
    // 0 gives no items instead of a division by zero.
    layout.count = layout.stride > 0 ? static_cast<size_t>(std::max(layout.start, 0) / layout.stride) : 0;
    m_pViewBytes.reset();
    // Views copy the last remaining bytes before end, so a cursor beyond the buffer's length may
    // not take this path.
    if (layout.count > 0 && remaining <= length && OpenAsViews(end, length, remaining, layout)) {
        m_nSize = static_cast<int>(layout.count);
        return true;
    }
    std::vector<SueElementPtr>& items = m_vecItems.Hold(layout.count);
    const std::string base = BaseOf(m_strName);
    const SueElementPtr self = shared_from_this();
    for (size_t i = 0; i < items.size(); ++i) {
        // Items kept from an earlier decode are already named and built; only empty slots need a
        // copy.
        if (items[i])
            continue;
        items[i] = CSueElement::Copy(m_pOpenItem, m_nDevice);
        NameItem(*items[i], i, base);
        if (!items[i]->Build(self))
            return false;
    }
    m_nSize = static_cast<int>(layout.count);
    return true;
}

SueElementPtr CSueArray::MakeScratch()
{
    SueElementPtr item = CSueElement::Copy(m_pOpenItem, m_nDevice);
    return item && item->Build(shared_from_this()) ? item : nullptr;
}

bool CSueArray::OpenAsViews(const uint8_t* end, int length, int remaining, const OpenLayout& layout)
{
    CSueDataManager& manager = CSueDataManager::Instance();
    const size_t counted = manager.ElementsCounted();
    const SueElementPtr scratch = MakeScratch();
    if (!scratch)
        return false;
    // The cost of one item, measured on the scratch. The scratch is thereby counted already, which
    // is why only count - 1 more are added below; count must be at least 1.
    const size_t perItem = manager.ElementsCounted() - counted;
    // Every alignment a decode pads to divides this unit, so items whose starts agree modulo
    // it decode alike: checking one period of them (and the unaligned first) checks all.
    const int64_t unit = std::lcm(std::lcm(int64_t{840}, int64_t{std::max(layout.alignment, 1)}),
                                  int64_t{std::max(GetStructureAlignment(), 1)});
    // With a unit of 840 and a stride of 12 the starts repeat after 70 items, so at most 71 are
    // decoded here however long the array is.
    const size_t period = static_cast<size_t>(unit / std::gcd(unit, int64_t{layout.stride}));
    const SueElementPtr self = shared_from_this();
    for (size_t i = 0; i < std::min(layout.count, period + 1); ++i) {
        int at = i == 0 ? remaining : layout.start - static_cast<int>(i) * layout.stride;
        scratch->Decode(self, end, length, at);
        // Each item must end exactly where the next begins: with start 50 and stride 12, item 1
        // runs from 38 to 26. Any other end means the sizes vary, and Reopen then makes all items.
        if (at != layout.start - static_cast<int>(i + 1) * layout.stride)
            return false;
    }
    // The budget counts the items as if they were all made: rows or text may make them.
    manager.CountElements(perItem * (layout.count - 1));
    // Copied so that views can still be decoded after the caller's buffer has gone.
    m_pViewBytes = std::make_shared<const std::vector<uint8_t>>(end - remaining, end);
    m_nViewLength = length;
    m_nViewFirst = remaining;
    m_nViewStart = layout.start;
    m_nViewStride = layout.stride;
    m_vecItems.ShowViews(layout.count);
    // The last item is decoded last, as a decode of every item would leave shared state.
    const size_t last = layout.count - 1;
    // Views made for an earlier buffer still hold its values and are decoded again from the new
    // bytes.
    for (const auto& [index, item] : m_vecItems.MadeViews())
        if (index != last)
            DecodeView(*item, index);
    if (const SueElementPtr* made = m_vecItems.Made(last))
        DecodeView(**made, last);
    else
        DecodeView(*scratch, last);
    return true;
}

void CSueArray::DecodeView(CSueElement& item, size_t index)
{
    // Item 0 starts at the cursor itself, before any padding; with start 50 and stride 12, item 2
    // starts at 26. The end position is dropped because the stride already fixes it.
    int at = index == 0 ? m_nViewFirst : m_nViewStart - static_cast<int>(index) * m_nViewStride;
    item.Decode(shared_from_this(), m_pViewBytes->data() + m_pViewBytes->size(), m_nViewLength, at);
}

SueElementPtr CSueArray::MakeView(size_t index)
{
    // Valid only while the array is kept as views. OpenAsViews has by then copied and built the
    // same prototype successfully, so neither result is tested again.
    SueElementPtr item = CSueElement::Copy(m_pOpenItem, m_nDevice);
    NameItem(*item, index, BaseOf(m_strName));
    item->Build(shared_from_this());
    DecodeView(*item, index);
    return item;
}

void CSueArray::VisitItems(const std::function<bool(size_t, const SueElementPtr&)>& visit)
{
    SueElementPtr scratch;
    const std::string base = BaseOf(m_strName);
    for (size_t i = 0; i < m_vecItems.size(); ++i) {
        const SueElementPtr* item = m_vecItems.Made(i);
        if (!item) {
            // Made only when the first unmade item is met, then reused. Unmade items therefore
            // stay unmade, and a long array can be walked without filling the list; if no scratch
            // can be made the walk just ends.
            if (!scratch && !(scratch = MakeScratch()))
                return;
            NameItem(*scratch, i, base);
            DecodeView(*scratch, i);
            item = &scratch;
        }
        if (!visit(i, *item))
            return;
    }
}

int CSueArray::Decode(const SueElementPtr&, const uint8_t* end, int length, int& remaining)
{
    m_nRemain = remaining;
    if (m_bOpen && !Reopen(end, length, remaining)) {
        // Its items cannot be made: the array owns the rest of the buffer, so the decode ends here.
        ZLOG_WARNING("Open array %s: its items cannot be built", m_strName.c_str());
        m_vecItems.clear();
        m_nSize = m_nCount = 0;
        remaining = 0;
        return remaining;
    }
    m_nCount = m_nSize;
    // Moves the cursor past all views at once: start 50 less 4 items of 12 leaves 2.
    if (m_vecItems.IsViews()) {
        // The views were decoded by Reopen.
        remaining = m_nViewStart - m_nSize * m_nViewStride;
        return remaining;
    }
    const SueElementPtr self = shared_from_this();
    // Order matters, since each item moves remaining on to the start of the next.
    for (const SueElementPtr& item : m_vecItems)
        item->Decode(self, end, length, remaining);
    return remaining;
}

void CSueArray::FormatText(std::string& text)
{
    // The parameter works both ways: it brings in the path before the array and takes back the
    // finished lines. An array without items leaves it empty.
    const std::string prefix = text;
    // A nested array's path already holds the array's name and its outer index.
    const std::string base = m_nIndex >= 0 ? std::string() : m_strBaseName;
    std::string all;
    VisitItems([&](size_t i, const SueElementPtr& element) {
        // For item 1 of "a" the path is "a [1]"; a nested array receives that as its prefix and,
        // with an empty base, writes "a [1][2]" for its own item 2.
        std::string line = prefix + Subscript(base, i);
        CSueElement& item = *element;
        if (m_nItemKind == ITEM_BASIC && item.m_nType == SUE_VARIANT) {
            line += " = " + static_cast<CSueVariant&>(item).m_strValue + "\n";
        } else if (m_nItemKind == ITEM_ENUM && item.m_nType == SUE_ENUM_VARIANT) {
            line += " = " + static_cast<CSueEnumVariant&>(item).ValueText() + "\n";
        } else if (item.m_nType == SUE_STRUCT) {
            auto& structure = static_cast<CSueStruct&>(item);
            // Replaces the line instead of extending it. A structure without an owner name is
            // given an empty prefix, so the array path is not passed on.
            line = structure.FormatMembers(structure.m_strOwnerName.empty() ? std::string() : line + ".");
        } else {
            // Nested arrays and the remaining kinds get the path in line and replace it with their
            // text, under the same convention as here.
            item.FormatText(line);
        }
        all += line;
        return true;
    });
    text = all;
}
