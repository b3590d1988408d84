/*
 * Turns decoded elements into tree rows and writes edits of those rows back into the data
 * manager's cached buffer. FillTree drops the old rows, AddChildRows recurses through the
 * elements, and RenderSubtree then rewrites the leaf values in decimal or hexadecimal. Rows keep
 * texts and an offset, not the elements; the offset counts bytes remaining to the buffer's end,
 * and Write depends on it. Edits arrive through EndLabelEdit, where a union choice decodes the
 * union again and replaces the rows below it.
 */
#include "CSueTreeRows.h"

#include "CSueArray.h"
#include "CSueDataManager.h"
#include "CSueEnum.h"
#include "CSueEnumVariant.h"
#include "CSuePair.h"
#include "CSueStruct.h"
#include "CSueUnion.h"
#include "CSueValueFormat.h"
#include "CSueVariant.h"
#include "core/CLog.h"
#include "core/CNotifierHost.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kUpdateModeData = "CSueTreeCtrl::UpdateModeData";
constexpr const char* kSetItemData = "CSueTreeCtrl::SetItemData";
constexpr const char* kChangeUnionMember = "CSueTreeCtrl::ChangeUnionMember";

// Indexes into SLTreeItem::texts; CSueMemberList.cpp repeats the number of VALUE.
enum EColumn { NAME = 0, TYPE = 1, VALUE = 2, DESC = 3 };

bool TextHas(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

std::string ItemName(const std::string& base, int index)
{
    return base + "[" + std::to_string(index) + "]";
}

std::string Decimal(long long value)
{
    return std::to_string(value);
}

// An enumerator's value in the hexadecimal display before it is rendered by width.
std::string Hexadecimal(int value)
{
    char text[16];
    // The cast shows a negative value as its bit pattern: -1 becomes 0xffffffff with a 32-bit int.
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    return text;
}

// An array's name as its row shows it: with its dimension when the name has none, with the
// item count when that differs from the dimension in the name (an open array's is 0).
std::string ArrayRowName(const CSueArray& array, int count)
{
    const std::string& name = array.m_strName;
    const size_t bracket = name.find('[');
    // A name "data" with size 4 becomes "data[4]"; "data[8]" holding 3 items becomes "data [3]".
    // Every path yields a bracket, which AddArrayRows relies on when it cuts the name.
    if (bracket == std::string::npos)
        return ItemName(name, array.m_nSize);
    if (count == array.m_nSize && !array.m_bOpen)
        return name;
    std::string base = name.substr(0, bracket);
    // If nothing but blanks precede the bracket, npos + 1 wraps to 0 and the base becomes empty.
    base.erase(base.find_last_not_of(' ') + 1);
    return base + " [" + std::to_string(count) + "]";
}

// The characters of an array of char items, up to the first zero.
std::string CharString(CSueArray& array, int count)
{
    const bool isUnsigned = TextHas(array.m_strItemType, "unsigned");
    std::string text;
    array.VisitItems([&](size_t i, const SueElementPtr& item) {
        if (i >= static_cast<size_t>(count))
            return false;
        if (!item || item->m_nType != SUE_VARIANT)
            return true;
        const std::string& value = static_cast<const CSueVariant&>(*item).m_strValue;
        // An item without a value is passed over and does not end the string, unlike a zero byte.
        if (value.empty())
            return true;
        // The value is decimal text, so a signed char of "-1" has to become byte 255 before it can
        // be shown as a character.
        const long number = std::strtol(value.c_str(), nullptr, 10);
        const auto byte = isUnsigned ? static_cast<uint8_t>(number)
                                     : static_cast<uint8_t>(static_cast<int8_t>(number));
        if (byte == 0)
            return false;
        text += CSueValueFormat::ByteCharacter(byte);
        return true;
    });
    return text;
}

std::string ValueText(const CSueVariant& value)
{
    if (!value.m_strValue.empty())
        return value.m_strValue;
    // Without a single value, the entry at the first dimension minus one is shown: a first
    // dimension of 3 picks the third of m_vecValues. The fallback "0" means a value row does not
    // start out blank.
    const int dims = value.m_vecDims.empty() ? 1 : std::max(value.m_vecDims.front(), 1);
    const size_t last = static_cast<size_t>(dims - 1);
    if (last < value.m_vecValues.size() && !value.m_vecValues[last].empty())
        return value.m_vecValues[last];
    return "0";
}

} // namespace

CSueTreeRows::CSueTreeRows(CSueDataManager& manager) : m_manager(manager) {}

// ---- Filling ---------------------------------------------------------------------------

int CSueTreeRows::FillTree(const SueElementList& elements, const std::string& name, bool hexadecimal)
{
    // Set before any row is made, because AddEnumValueRow already reads it.
    m_decimalDisplay = !hexadecimal;
    ResetScope reset(*this);
    EndEdit();
    // ValueRemain aligns against this length, so it must be current before AddTopRows runs.
    m_length = m_manager.GetCachedLength();
    m_root = AddTopRows(elements, name);
    // The cache is keyed by the enumeration's address, which a later decode may use again for
    // another enumeration. Rows share ownership of their lists and keep them after this.
    m_choices.clear();
    if (m_root) {
        RenderSubtree(m_root);
        ToggleItem(m_root, 0, 0);
    }
    return 1;
}

void CSueTreeRows::EndEdit()
{
    FreeAll();
    // The rows are gone after FreeAll, so the root pointer must not outlive them.
    m_root = nullptr;
}

SLTreeItem* CSueTreeRows::AddTopRows(const SueElementList& elements, const std::string& name)
{
    SLTreeItem* last = nullptr;
    for (const SueElementPtr& element : elements) {
        if (!element || element->m_nType != SUE_STRUCT)
            continue;
        const auto& structure = static_cast<const CSueStruct&>(*element);
        SLTreeItem* row = nullptr;
        // A structure of the requested type shows its type name and caption; one of another type
        // shows the requested name, with its own type in the Type column.
        if (structure.m_strTypeName == name) {
            row = AddItem(nullptr, structure.m_strTypeName, ROW_STRUCT);
            row->texts[DESC] = structure.m_strCaption;
        } else if (structure.m_strTypeName == "Signal") {
            row = AddItem(nullptr, "Signal", ROW_UNION);
            row->texts[TYPE] = "union";
        } else {
            row = AddItem(nullptr, name, ROW_STRUCT);
            row->texts[TYPE] = structure.m_strTypeName;
        }
        row->offset = structure.m_nRemain;
        AddChildRows(structure.m_listMembers, row);
        last = row;
    }
    return last;
}

// Adds at most one direct row for an element, in element order. CSueMemberList::Collect pairs rows
// and members by position, so a type that gets no row here must also be refused by its HasRow.
void CSueTreeRows::AddChildRows(const SueElementList& elements, SLTreeItem* parent)
{
    for (const SueElementPtr& element : elements) {
        if (!element)
            continue;
        switch (element->m_nType) {
        case SUE_ARRAY:
            AddArrayRows(static_cast<CSueArray&>(*element), parent);
            break;
        case SUE_ENUM:
            AddEnumRow(static_cast<const CSueEnum&>(*element), parent);
            break;
        case SUE_ENUM_VARIANT:
            AddEnumValueRow(static_cast<CSueEnumVariant&>(*element), parent);
            break;
        case SUE_UNION:
            AddUnionRow(static_cast<CSueUnion&>(*element), parent);
            break;
        case SUE_STRUCT: {
            const auto& structure = static_cast<const CSueStruct&>(*element);
            AddStructRow(structure, parent, structure.m_strName, elements);
            break;
        }
        case SUE_VARIANT:
            AddValueRow(static_cast<const CSueVariant&>(*element), parent);
            break;
        default: // an enumerator on its own has no bytes to show
            break;
        }
    }
}

void CSueTreeRows::AddArrayRows(CSueArray& array, SLTreeItem* parent)
{
    // A count of 0 falls back to the size the array was declared with.
    const int count = array.m_nCount != 0 ? array.m_nCount : array.m_nSize;
    const std::string name = ArrayRowName(array, count);
    SLTreeItem* row = AddItem(parent, name, ROW_ARRAY);
    row->offset = array.m_nRemain;
    row->texts[TYPE] = array.m_strItemType;
    // The string goes on the array's own row; the items still get their rows below.
    if (TextHas(array.m_strItemType, "char") && array.m_nItemKind == ITEM_BASIC && count > 0)
        row->texts[VALUE] = CharString(array, count);

    // Cuts the last dimension, so items of "data[4]" are named "data[0]", "data[1]" and so on, and
    // those of "m[2][3]" start with "m[2][0]".
    const std::string base = name.substr(0, name.rfind('['));
    // The count may exceed the items there are, so the smaller number bounds the rows.
    const int items = std::min(count, static_cast<int>(array.m_vecItems.size()));
    const int kind = array.m_nItemKind;
    // VisitItems may hand over one scratch element again and again, so the callback copies what a
    // row needs and keeps no pointer to item.
    array.VisitItems([&](size_t index, const SueElementPtr& item) {
        const int i = static_cast<int>(index);
        if (kind == ITEM_STRUCT) {
            if (i >= items)
                return false;
            if (item && item->m_nType == SUE_STRUCT)
                AddStructRow(static_cast<const CSueStruct&>(*item), row, ItemName(base, i), {});
        } else if (kind == ITEM_BASIC) {
            if (i >= items)
                return false;
            if (!item || item->m_nType != SUE_VARIANT)
                return true;
            const auto& value = static_cast<const CSueVariant&>(*item);
            SLTreeItem* itemRow = AddItem(row, ItemName(base, i), ROW_VALUE);
            itemRow->offset = ValueRemain(value.m_nRemain, value.m_nPacked > 0 ? value.m_nPacked : value.m_nLen);
            itemRow->texts[TYPE] = array.m_strItemType;
            itemRow->texts[VALUE] = ValueText(value);
        } else {
            // For the other kinds the item's own type picks the row, and the name comes from the
            // element instead of an index.
            AddChildRows({item}, row);
        }
        return true;
    });
}

void CSueTreeRows::AddStructRow(const CSueStruct& structure, SLTreeItem* parent, const std::string& name,
                                const SueElementList& walked)
{
    // An unnamed structure shows its type name in the Name column and leaves the Type column
    // blank.
    SLTreeItem* row = AddItem(parent, name.empty() ? structure.m_strTypeName : name, ROW_STRUCT);
    if (!name.empty())
        row->texts[TYPE] = structure.m_strTypeName;
    row->offset = structure.m_nRemain;
    row->texts[DESC] = structure.m_strCaption;
    // When the list being walked is the structure's own, descending would go round without end, so
    // the row stays childless. Array items pass an empty temporary list, which does not match.
    if (&structure.m_listMembers != &walked)
        AddChildRows(structure.m_listMembers, row);
}

std::shared_ptr<const std::vector<std::string>> CSueTreeRows::EnumChoices(const CSueEnum& enumeration)
{
    // Rows of the same enumeration share one list, so a long array of enumeration values does not
    // repeat the names. A null pair becomes an empty name, which keeps the positions equal to
    // those in m_listPairs.
    auto& shared = m_choices[&enumeration];
    if (!shared) {
        auto names = std::make_shared<std::vector<std::string>>();
        names->reserve(enumeration.m_listPairs.size());
        for (const auto& pair : enumeration.m_listPairs)
            names->push_back(pair ? pair->m_strName : std::string());
        shared = std::move(names);
    }
    return shared;
}

void CSueTreeRows::AddEnumRow(const CSueEnum& enumeration, SLTreeItem* parent)
{
    SLTreeItem* row = AddItem(parent, enumeration.m_strName, ROW_ENUM);
    row->offset = enumeration.m_nRemain;
    if (enumeration.m_pCurPair) {
        row->texts[TYPE] = enumeration.m_pCurPair->m_strName;
        row->texts[VALUE] = Decimal(enumeration.m_pCurPair->m_nValue);
    } else if (!enumeration.m_listPairs.empty()) {
        row->choices = EnumChoices(enumeration);
        row->texts[TYPE] = row->Choices().front();
        row->texts[VALUE] = "0";
        // Editor kind 1 makes EndLabelEdit send a change of the Type column to ApplyChoice.
        row->editorKind = 1;
    }
}

void CSueTreeRows::AddEnumValueRow(CSueEnumVariant& value, SLTreeItem* parent)
{
    const CSueEnum* enumeration = value.m_pEnum.get();
    const bool missing = !value.HasValue();
    std::shared_ptr<CSuePair> shown = value.m_pCurPair;
    bool mismatch = missing;
    // Without a pair of its own, the value borrows the enumeration's current pair or else the
    // first one. A raw value of 7 shown beside a first pair of value 0 is then marked as a
    // mismatch, and the description gives the real 7.
    if (!shown && enumeration) {
        shown = enumeration->m_pCurPair;
        if (!shown && !enumeration->m_listPairs.empty())
            shown = enumeration->m_listPairs.front();
        mismatch = missing || (shown && shown->m_nValue != value.m_nRawValue);
    }
    value.m_bValueMismatch = mismatch;

    SLTreeItem* row = AddItem(parent, value.m_strName, ROW_ENUM);
    row->offset = ValueRemain(value.m_nRemain, value.m_nSize);
    if (shown) {
        row->texts[TYPE] = shown->m_strName;
        // RenderLeaf formats this again by width, but the text stays as written here when
        // ValueShape finds no enumeration under the row's name.
        row->texts[VALUE] = m_decimalDisplay ? Decimal(shown->m_nValue) : Hexadecimal(shown->m_nValue);
    } else if (!missing) {
        row->texts[VALUE] = Decimal(value.m_nRawValue);
    }
    if (enumeration && !enumeration->m_listPairs.empty()) {
        row->choices = EnumChoices(*enumeration);
        row->editorKind = 1;
    }
    if (missing)
        row->texts[DESC] = "Fields error or missing in enumparm " + value.m_strName + "!";
    else if (mismatch)
        row->texts[DESC] = "Wrong Value, real value: " + Decimal(value.m_nRawValue);
    // A blank cell also makes RenderLeaf return early, so the description set above is not
    // replaced by a parse error.
    if (missing)
        row->texts[VALUE].clear();
}

void CSueTreeRows::AddUnionRow(CSueUnion& union_, SLTreeItem* parent)
{
    // A union with nothing chosen yet opens on its first member, so that the row has a current
    // name and something to show below it.
    if (!union_.m_pCurMember || union_.m_vecMemberNames.empty())
        union_.SelectMember(0);
    SLTreeItem* row = AddItem(parent, union_.m_strTypeName, ROW_UNION);
    row->offset = union_.m_nRemain;
    row->texts[TYPE] = union_.GetCurMemberName();
    row->choices = std::make_shared<const std::vector<std::string>>(union_.m_vecMemberNames);
    row->editorKind = 1;
    ShowUnionMember(union_, row);
}

void CSueTreeRows::ShowUnionMember(const CSueUnion& union_, SLTreeItem* row)
{
    // The rows already shown stay in place when there is no member to replace them.
    if (!union_.m_pCurMember) {
        CNotifierHost::Instance().Show("Union is not found", "ZIRK", INotifier::Warning);
        return;
    }
    // HideItem needs the rows alive, so it runs before clear() lets go of them.
    for (const auto& child : row->children)
        HideItem(child.get());
    row->children.clear();
    // Marks the row collapsed, which is the state ToggleItem starts from in ChangeUnionMember.
    row->expanded = false;
    AddChildRows({union_.m_pCurMember}, row);
}

void CSueTreeRows::AddValueRow(const CSueVariant& value, SLTreeItem* parent)
{
    SLTreeItem* row = AddItem(parent, value.m_strName, ROW_VALUE);
    row->offset = ValueRemain(value.m_nRemain, value.m_nPacked > 0 ? value.m_nPacked : value.m_nLen);
    row->texts[TYPE] = value.m_strType;
    row->texts[VALUE] = ValueText(value);
    // A bit field shares its bytes with its neighbours while Write replaces whole bytes, so the
    // row gets no editor.
    if (value.m_nBits > 0)
        row->editorKind = kNoEditor;
}

// Gives the count at the value's first byte after padding, by the same arithmetic as Aligned in
// CSueMemberList.cpp; the two must agree. With m_length 24, remain 14 and alignment 8 the offset
// is 10, pad is 6 and the result 8, which is offset 16.
int CSueTreeRows::ValueRemain(int remain, int alignment) const
{
    if (alignment <= 1 || remain <= 0 || remain > m_length)
        return remain;
    const int pad = (alignment - (m_length - remain) % alignment) % alignment;
    return std::max(remain - pad, 0);
}

// ---- Rendering -------------------------------------------------------------------------

void CSueTreeRows::SetHexDisplay(bool hexadecimal)
{
    // Leaves the mode as it was when there are no rows to redraw; FillTree sets it afresh in any
    // case.
    if (m_decimalDisplay == !hexadecimal || !m_root || !m_root->HasChildren())
        return;
    m_decimalDisplay = !hexadecimal;
    UpdateModeData(m_root);
}

void CSueTreeRows::UpdateModeData(SLTreeItem* row)
{
    RenderSubtree(row);
    NotifyAllChanged();
}

void CSueTreeRows::RenderSubtree(SLTreeItem* row)
{
    if (!row)
        return;
    // Only leaves are parsed as numbers. The text CharString puts on an array's row is no number,
    // and rendering it would mark the row as wrong.
    if (!row->HasChildren()) {
        RenderLeaf(*row);
        return;
    }
    for (const auto& child : row->children)
        RenderSubtree(child.get());
}

bool CSueTreeRows::ValueShape(const SLTreeItem& row, bool& isSigned, int& width) const
{
    const std::string& type = row.texts[TYPE];
    isSigned = false;
    if (row.kind == ROW_ENUM) {
        // The Type column names the enumerator: the width is the enumeration's.
        const auto enumeration = m_manager.FindEnumByName(row.texts[NAME]);
        if (!enumeration)
            return false;
        width = CSueDataManager::FindEnumSize(*enumeration);
        return true;
    }
    // A value counts as signed unless its type text contains "unsigned" or "*"; rows of other
    // kinds stay unsigned.
    if (row.kind == ROW_VALUE)
        isSigned = !TextHas(type, "unsigned") && !TextHas(type, "*");
    width = CSueValueFormat::ValueWidth(type);
    return true;
}

void CSueTreeRows::RenderLeaf(SLTreeItem& row)
{
    // Refers to the cell itself, which the last statement overwrites. Switching the display parses
    // the text written by the previous rendering, so what Format writes must be readable by
    // ParseValue in both modes.
    const std::string& value = row.texts[VALUE];
    bool isSigned = false;
    int width = 0;
    if (value.empty() || !ValueShape(row, isSigned, width))
        return;
    uint64_t bits = 0;
    std::string error;
    if (!CSueValueFormat::ParseValue(value, isSigned, bits, error)) {
        ZLOG_AS(LL_WARNING, kUpdateModeData, "stoi error : %s", error.c_str());
        row.texts[DESC] = "wrong value:" + value;
        return;
    }
    // Without a known width the text stays as it is.
    if (width > 0)
        row.texts[VALUE] = CSueValueFormat::Format(bits, width, isSigned, !m_decimalDisplay);
}

// ---- Editing ---------------------------------------------------------------------------

void CSueTreeRows::Refuse(SLTreeItem& row, const char* operation, const std::string& text, const std::string& line)
{
    ZLOG_AS(LL_WARNING, operation, "%s", line.c_str());
    row.texts[DESC] = "wrong value:" + text;
    NotifyChanged(&row);
}

bool CSueTreeRows::Write(const SLTreeItem& row, uint64_t bits, int width)
{
    // Lowest byte first: 300 in width 2 is stored as 2c 01. The buffer limits width to 8.
    uint8_t bytes[8];
    for (int i = 0; i < width; ++i)
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    return m_manager.UpdateCachedData(row.offset, bytes, width);
}

bool CSueTreeRows::SetItemData(SLTreeItem* row, const std::string& text)
{
    bool isSigned = false;
    int width = 0;
    if (!row || !ValueShape(*row, isSigned, width))
        return false;
    uint64_t bits = 0;
    std::string error;
    // Text that cannot be parsed leaves both the buffer and the value cell alone; the row's
    // description tells what was refused.
    if (!CSueValueFormat::ParseValue(text, isSigned, bits, error)) {
        Refuse(*row, kSetItemData, text, "stoi error : " + error);
        return false;
    }
    // The buffer is written before the cell changes, so a failed write leaves the old value on
    // show.
    if (width > 0 && !Write(*row, bits, width)) {
        row->texts[DESC] = "wrong value:" + text;
        NotifyChanged(row);
        return false;
    }
    row->texts[VALUE] = CSueValueFormat::Format(bits, width, isSigned, !m_decimalDisplay);
    row->texts[DESC].clear();
    NotifyChanged(row);
    return true;
}

void CSueTreeRows::WriteTyped(SLTreeItem& row, const std::string& text)
{
    const int width = CSueValueFormat::ValueWidth(row.texts[TYPE]);
    uint64_t bits = 0;
    std::string error;
    if (!CSueValueFormat::ParseTyped(text, width, bits, error)) {
        Refuse(row, kSetItemData, text, "stoi error : " + error);
        return;
    }
    // With width 0 Write would have no bytes to store, so the edit is refused and not shown as if
    // it had been made.
    if (width == 0) {
        Refuse(row, kSetItemData, text, "Can't write a value of type " + row.texts[TYPE]);
        return;
    }
    if (!Write(row, bits, width)) {
        row.texts[DESC] = "wrong value:" + text;
        NotifyChanged(&row);
        return;
    }
    // The row shows what its bytes now hold (300 typed into a byte holds 44).
    bool isSigned = false;
    int shownWidth = 0;
    // Called for the sign alone; the width used for display stays that of the bytes just written.
    ValueShape(row, isSigned, shownWidth);
    row.texts[VALUE] = CSueValueFormat::Format(bits, width, isSigned, !m_decimalDisplay);
    row.texts[DESC].clear();
    NotifyChanged(&row);
}

void CSueTreeRows::EndLabelEdit(int index, int column, const std::string& text)
{
    SLTreeItem* row = ItemAt(index);
    if (!row)
        return;
    // The editor kind and the column have to fit together, so edits of the Name or Description
    // column are dropped.
    if (row->editorKind == 1 && column == TYPE)
        ApplyChoice(row, text, TYPE);
    else if (row->editorKind == 0 && column == VALUE)
        WriteTyped(*row, text);
}

bool CSueTreeRows::ApplyChoice(SLTreeItem* row, const std::string& text, int column)
{
    if (!row || text.empty() || column < 0 || column >= kColumns)
        return false;
    // A copy and not a reference, because SetCellText overwrites the cell and the old text is
    // needed for a revert.
    const std::string previous = row->texts[static_cast<size_t>(column)];
    // Choosing the current entry again ends here, which spares a union from being decoded and its
    // rows from being rebuilt.
    if (text == previous)
        return true;
    SetCellText(row, column, text);
    bool applied = true;
    if (row->kind == ROW_UNION) {
        applied = ChangeUnionMember(row, text);
    } else if (row->kind == ROW_ENUM) {
        // The chosen name is turned into its number and goes through SetItemData, so the buffer
        // and the Value column change together.
        if (const auto enumeration = m_manager.FindEnumByName(row->texts[NAME]))
            applied = SetItemData(row, Decimal(enumeration->GetValueByName(text)));
    }
    // What was not applied does not show as chosen.
    if (!applied)
        SetCellText(row, column, previous);
    // True is returned after a revert as well; false stands for a missing row, an empty text or a
    // column out of range.
    return true;
}

bool CSueTreeRows::ChangeUnionMember(SLTreeItem* row, const std::string& member)
{
    if (!row)
        return false;
    const int length = m_manager.GetCachedLength();
    if (length <= 0) {
        ZLOG_AS(LL_WARNING, kChangeUnionMember, "Get cached data len failed! value:%d", length);
        return false;
    }
    int start = 0;
    SLTreeItem* parent = row->parent;
    if (parent) {
        // The row's offset is used only once the row is confirmed as one of its parent's children.
        const auto& siblings = parent->children;
        if (std::none_of(siblings.begin(), siblings.end(), [row](const auto& child) { return child.get() == row; })) {
            ZLOG_AS(LL_WARNING, kChangeUnionMember, "Have error when finding item in parent childs!");
            return false;
        }
        start = row->offset;
    }
    // The length was read anew above, so an offset kept since the rows were made is checked
    // against it.
    if (start < 0 || start > length)
        return false;
    // Under an array or a union the parent is identified by its Type column, which holds the item
    // type or the current member's name; elsewhere by its Name column.
    std::string parentText;
    if (parent)
        parentText = parent->kind == ROW_ARRAY || parent->kind == ROW_UNION ? parent->texts[TYPE] : parent->texts[NAME];
    // The union is decoded over the whole cached buffer, so that alignment counts from its
    // start as in the first decode.
    const auto union_ = m_manager.ChangeUnion(row->texts[NAME], parentText, member, m_manager.GetCachedData(start),
                                              length, start);
    if (!union_)
        return false;
    // Must precede ShowUnionMember, whose new rows are aligned against m_length and have to match
    // the length just decoded.
    m_length = length;
    ShowUnionMember(*union_, row);
    m_choices.clear();
    // The new rows hold unformatted values until they are rendered in the current display mode.
    RenderSubtree(row);
    ToggleItem(row, FindItemIndex(row), 2);
    NotifyAllChanged();
    return true;
}

// ---- Texts -----------------------------------------------------------------------------

void CSueTreeRows::CollectLines(const SLTreeItem* row, std::vector<std::string>& lines) const
{
    if (!row)
        return;
    const auto& t = row->texts;
    // The indent is one tab less than the level, held at zero: levels 0 and 1 have none, level 3
    // has two tabs. Children follow directly after their parent.
    lines.push_back(std::string(static_cast<size_t>(std::max(row->level - 1, 0)), '\t') + t[NAME] + ", " + t[TYPE] +
                    ", " + t[VALUE] + ", " + t[DESC]);
    for (const auto& child : row->children)
        CollectLines(child.get(), lines);
}

std::string CSueTreeRows::TipText(int index) const
{
    // An index without a row gives an empty text before any tip key is asked for.
    if (!ItemAt(index))
        return {};
    const std::string tip = m_manager.GetTips(GetTipKey(index));
    return tip.empty() ? std::string() : "Value Range: " + tip;
}
