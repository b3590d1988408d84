#pragma once
#include "CSLTreeRows.h"
#include "CSueElement.h"

#include <map>
#include <string>
#include <vector>

class CSueArray;
class CSueDataManager;
class CSueEnum;
class CSueEnumVariant;
class CSueStruct;
class CSueUnion;
class CSueVariant;

// The rows of a decoded structure (an element list the data manager filled): one row per
// structure, array, union, enumeration value and scalar value, with the texts Name, Type,
// Value and Desc. Values show in decimal or hexadecimal by their C type; a typed value or a
// chosen enumerator is written into the data manager's cached buffer, a chosen union member
// is decoded again from it. A row's offset is a remaining count (byte position = cached
// length - offset): for a value row the count at the value itself, after its alignment, so
// that a write lands on the value's bytes.
//
// Rows copy what they show: the elements may change or go after a fill. Failures are logged
// warnings (under the tree control's names, as readers of the trace log look for them) and
// texts in the row's Desc.; nothing is written then. User-interface thread only, like the
// data manager it is given.
class CSueTreeRows : public CSLTreeRows {
public:
    // Row kinds (SLTreeItem::kind).
    enum ERowKind : uint32_t { ROW_VALUE = 0, ROW_STRUCT = 1, ROW_ENUM = 2, ROW_UNION = 3, ROW_ARRAY = 4 };
    // editorKind of a row that cannot be edited (a bit field shares its bytes with others).
    static constexpr int32_t kNoEditor = 2;

    explicit CSueTreeRows(CSueDataManager& manager);

    // Rebuilds all rows from the elements; the top structure's row is expanded. Returns 1.
    int FillTree(const SueElementList& elements, const std::string& name, bool hexadecimal);
    // Unlists and frees every row.
    void EndEdit();
    // Shows every value in that mode; nothing while the tree is empty.
    void SetHexDisplay(bool hexadecimal);
    bool IsDecimalDisplay() const { return m_decimalDisplay; }
    // The top structure's row, owner of the tree; null before a fill.
    SLTreeItem* Root() const { return m_root; }

    // Renders the values of the row's subtree again in the current mode.
    void UpdateModeData(SLTreeItem* row);
    // Writes a value text into a leaf row's bytes and shows it; false when nothing was written.
    bool SetItemData(SLTreeItem* row, const std::string& text);
    // A drop-down choice (column 1) or a typed value (column 2) of the row at index.
    void EndLabelEdit(int index, int column, const std::string& text) override;
    // Puts a choice into the column: another union member or enumerator. False for an empty
    // text.
    bool ApplyChoice(SLTreeItem* row, const std::string& text, int column);
    // Shows another member of a union row, decoded from the cached buffer; false when the
    // union could not be decoded again.
    bool ChangeUnionMember(SLTreeItem* row, const std::string& member);
    // One line per row of the subtree, in pre-order: level - 1 tabs, then the four texts
    // separated by ", ".
    void CollectLines(const SLTreeItem* row, std::vector<std::string>& lines) const;
    // "Value Range: " and the data manager's tip for the row; empty when it has none.
    std::string TipText(int index) const override;

private:
    SLTreeItem* AddTopRows(const SueElementList& elements, const std::string& name);
    void AddChildRows(const SueElementList& elements, SLTreeItem* parent);
    void AddArrayRows(CSueArray& array, SLTreeItem* parent);
    void AddStructRow(const CSueStruct& structure, SLTreeItem* parent, const std::string& name,
                      const SueElementList& walked);
    void AddEnumRow(const CSueEnum& enumeration, SLTreeItem* parent);
    void AddEnumValueRow(CSueEnumVariant& value, SLTreeItem* parent);
    void AddUnionRow(CSueUnion& union_, SLTreeItem* parent);
    void ShowUnionMember(const CSueUnion& union_, SLTreeItem* row);
    void AddValueRow(const CSueVariant& value, SLTreeItem* parent);
    std::shared_ptr<const std::vector<std::string>> EnumChoices(const CSueEnum& enumeration);
    // The remaining count at a value that the decoder aligned to alignment after noting remain.
    int ValueRemain(int remain, int alignment) const;

    void RenderSubtree(SLTreeItem* row);
    void RenderLeaf(SLTreeItem& row);
    // How a leaf row's value is read and written; false when it cannot be (an enumeration
    // that is not cached).
    bool ValueShape(const SLTreeItem& row, bool& isSigned, int& width) const;
    // Writes the low width bytes of bits at the row's offset; false when they do not fit.
    bool Write(const SLTreeItem& row, uint64_t bits, int width);
    void WriteTyped(SLTreeItem& row, const std::string& text);
    // Logs line and notes the refused text in the row's Desc.
    void Refuse(SLTreeItem& row, const char* operation, const std::string& text, const std::string& line);

    CSueDataManager& m_manager;
    bool m_decimalDisplay = false;
    SLTreeItem* m_root = nullptr;
    // The cached length the elements were decoded over, taken at each fill.
    int m_length = 0;
    // The choices of each enumeration met during one fill, shared by its rows.
    std::map<const CSueEnum*, std::shared_ptr<const std::vector<std::string>>> m_choices;
};
