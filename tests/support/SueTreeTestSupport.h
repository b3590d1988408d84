#pragma once
// A decoded structure shown as tree rows, as the structure pane opens one: the bytes become
// the data manager's cached buffer, are decoded by name and filled into the rows.
#include "SueTestSupport.h"

#include "Sue/CSueTreeRows.h"


namespace suetest {

class TreeRowsTest : public ::testing::Test {
protected:
    void TearDown() override { m_manager.SetListsAndData(nullptr, nullptr, 0); }

    // Opens the bytes as the named structure; the decode's result.
    int Open(const std::string& name, const Bytes& bytes, bool hexadecimal = false)
    {
        m_list.clear();
        const int length = static_cast<int>(bytes.size());
        m_manager.SetListsAndData(&m_list, bytes.data(), length);
        int left = length;
        const int result = m_manager.UpdateStructure(name, m_list, m_manager.GetCachedData(length), left, false);
        m_rows.FillTree(m_list, name, hexadecimal);
        return result;
    }

    // The first row of that name, depth first.
    SLTreeItem* Row(const std::string& name) const { return Find(m_rows.Root(), name); }
    static SLTreeItem* Find(SLTreeItem* row, const std::string& name)
    {
        if (!row)
            return nullptr;
        if (row->texts[0] == name)
            return row;
        for (const auto& child : row->children)
            if (SLTreeItem* found = Find(child.get(), name))
                return found;
        return nullptr;
    }
    std::string Value(const std::string& name) const
    {
        const SLTreeItem* row = Row(name);
        return row ? row->texts[2] : "<no row " + name + ">";
    }
    // The names of the listed rows, in list order.
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < m_rows.Count(); ++i)
            names.push_back(m_rows.ItemAt(i)->texts[0]);
        return names;
    }
    std::vector<std::string> ChildNames(const std::string& name) const
    {
        std::vector<std::string> names;
        if (const SLTreeItem* row = Row(name))
            for (const auto& child : row->children)
                names.push_back(child->texts[0]);
        return names;
    }
    Bytes Cached() const
    {
        const int length = m_manager.GetCachedLength();
        const uint8_t* at = m_manager.GetCachedData(length);
        return Bytes(at, at + length);
    }
    // Ends an in-place edit of the named row, as the list's editor reports it.
    void Edit(const std::string& name, int column, const std::string& text)
    {
        const SLTreeItem* row = Row(name);
        ASSERT_TRUE(row) << name;
        int index = m_rows.FindItemIndex(row);
        if (index < 0) {
            // List it: expand its ancestors from the top.
            std::vector<SLTreeItem*> chain;
            for (SLTreeItem* up = row->parent; up; up = up->parent)
                chain.insert(chain.begin(), up);
            for (SLTreeItem* up : chain)
                m_rows.ToggleItem(up, m_rows.FindItemIndex(up), 2);
            index = m_rows.FindItemIndex(row);
        }
        ASSERT_GE(index, 0) << name;
        m_rows.EndLabelEdit(index, column, text);
    }

    CSueDataManager& m_manager = CSueDataManager::Instance();
    SueElementList m_list;
    CSueTreeRows m_rows{m_manager};
};

// Little-endian bytes of value at offset, width bytes wide.
inline void Put(Bytes& bytes, size_t offset, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.at(offset + static_cast<size_t>(i)) = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace suetest
