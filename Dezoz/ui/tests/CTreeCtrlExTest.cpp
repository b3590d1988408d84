/*
 * Tests a tree whose check boxes depend on each other: a change spreads down to the subtree and up
 * to the ancestors, where a parent stays checked as long as one of its children is. Each test puts
 * the fixture's small tree into a known state with Set, acts through SetCheckEx, a click, the
 * space key or UpdateNodeState, and compares the string built by Checked. Walking, expanding and
 * finding items are covered at the end.
 */
#include "ui/CTreeCtrlEx.h"

#include <QApplication>
#include <QTest>
#include <TreeTestSupport.h>
#include <gtest/gtest.h>

#include <map>

namespace {

// root
//   a
//     a1
//     a2
//   b
//     b1
// second (another top-level item)
class CTreeCtrlExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_items["root"] = m_tree.InsertItem("root");
        m_items["a"] = m_tree.InsertItem("a", m_items["root"]);
        m_items["a1"] = m_tree.InsertItem("a1", m_items["a"]);
        m_items["a2"] = m_tree.InsertItem("a2", m_items["a"]);
        m_items["b"] = m_tree.InsertItem("b", m_items["root"]);
        m_items["b1"] = m_tree.InsertItem("b1", m_items["b"]);
        m_items["second"] = m_tree.InsertItem("second");
        m_tree.resize(300, 300);
    }

    // The names of the checked items, in depth-first order.
    std::string Checked()
    {
        std::string out;
        // GetNextItem goes on from the last item below root to the next top-level item, so second
        // is included too.
        for (QTreeWidgetItem* i = m_tree.GetRootItem(); i; i = m_tree.GetNextItem(i))
            if (CTreeCtrlEx::GetCheck(i))
                out += (out.empty() ? "" : " ") + i->text(0).toStdString();
        return out;
    }

    void Set(std::initializer_list<const char*> names)
    {
        // The plain SetCheck changes one item and does not spread. That allows states that
        // SetCheckEx would not leave behind, such as a2 and root checked without a, and makes the
        // map's alphabetical order harmless.
        for (auto& [name, item] : m_items)
            CTreeCtrlEx::SetCheck(item, false);
        for (const char* name : names)
            CTreeCtrlEx::SetCheck(m_items[name], true);
    }

    QPoint CheckBoxCentre(QTreeWidgetItem* item) { return zirktest::CheckBoxCentre(m_tree, item); }

    CTreeCtrlEx m_tree;
    // Looking up a name that is not in the tree adds a null entry through operator[], so the names
    // in the tests must match those in SetUp.
    std::map<std::string, QTreeWidgetItem*> m_items;
};

TEST_F(CTreeCtrlExTest, CheckPropagation)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> before;
        const char* item;
        int check;
        const char* after;
    };
    const Case cases[] = {
        {"checking a leaf checks its ancestors, not its siblings", {}, "a1", 1, "root a a1"},
        {"checking a parent checks its subtree", {}, "a", 1, "root a a1 a2"},
        {"unchecking the only checked leaf clears the ancestors", {"root", "a", "a1"}, "a1", 0, ""},
        {"an ancestor with another checked child stays", {"root", "a", "a1", "b", "b1"}, "a1", 0,
         "root b b1"},
        {"a parent with another checked child stays", {"root", "a", "a1", "a2"}, "a1", 0, "root a a2"},
        {"unchecking a parent clears its subtree", {"root", "a", "a1", "a2", "b", "b1"}, "b", 0,
         "root a a1 a2"},
        {"other top-level items are left alone", {"second"}, "root", 1, "root a a1 a2 b b1 second"},
    };
    for (const Case& c : cases) {
        // Clears all items first, so no case depends on the one before. For example, unchecking a1
        // with b1 also checked clears a, which has no checked child left, but keeps root because
        // of b.
        Set(c.before);
        EXPECT_EQ(m_tree.SetCheckEx(m_items[c.item], c.check), 1) << c.name;
        EXPECT_EQ(Checked(), c.after) << c.name;
    }
    EXPECT_EQ(m_tree.SetCheckEx(nullptr, 1), 0);
}

TEST_F(CTreeCtrlExTest, UserClicksAndSpaceSpreadTheChange)
{
    m_tree.show();
    // Items under a collapsed parent have no place on screen to click.
    m_tree.ExpandAndCollapseAll(1);
    int changes = 0;
    QObject::connect(&m_tree, &CTreeCtrlEx::CheckChangedByUser, [&](QTreeWidgetItem*) { ++changes; });

    QTest::mouseClick(m_tree.viewport(), Qt::LeftButton, {}, CheckBoxCentre(m_items["a2"]));
    EXPECT_EQ(Checked(), "root a a2");
    EXPECT_EQ(m_tree.currentItem(), m_items["a2"]) << "the clicked item is selected";

    QTest::mouseClick(m_tree.viewport(), Qt::LeftButton, {}, CheckBoxCentre(m_items["a2"]));
    EXPECT_EQ(Checked(), "");

    // A click on the text toggles nothing.
    QTest::mouseClick(m_tree.viewport(), Qt::LeftButton, {},
                      m_tree.visualItemRect(m_items["b"]).center() + QPoint(30, 0));
    EXPECT_EQ(Checked(), "");

    m_tree.setCurrentItem(m_items["b"]);
    QTest::keyClick(&m_tree, Qt::Key_Space);
    EXPECT_EQ(Checked(), "root b b1");
    // Two box clicks and one space key make 3. The signal comes once per user action, although the
    // space key alone checked root, b and b1, and the click on the text adds none.
    EXPECT_EQ(changes, 3);
}

TEST_F(CTreeCtrlExTest, UpdateNodeStateWorksFromTheLeaves)
{
    Set({"a2", "root"});
    m_tree.UpdateNodeState(m_items["a"]);
    EXPECT_EQ(Checked(), "root a a2") << "first child unchecked, second checked: parent checked";

    // The opposite case: a is checked with nothing checked below it. Only a and its subtree are
    // worked out again, so root stays clear even though b1 is checked.
    Set({"a", "b1"});
    m_tree.UpdateNodeState(m_items["a"]);
    EXPECT_EQ(Checked(), "b1") << "no checked leaf below: parent cleared, ancestors untouched";

    Set({"b1"});
    m_tree.UpdateNodeState(m_items["root"]);
    // The state climbs level by level: b takes it from b1, then root from b.
    EXPECT_EQ(Checked(), "root b b1");
}

TEST_F(CTreeCtrlExTest, WalkingExpandingAndFinding)
{
    std::string order;
    for (QTreeWidgetItem* i = m_tree.GetRootItem(); i; i = m_tree.GetNextItem(i))
        order += i->text(0).toStdString() + " ";
    EXPECT_EQ(order, "root a a1 a2 b b1 second ");

    m_tree.ExpandAndCollapseAll(1);
    EXPECT_TRUE(m_items["a"]->isExpanded());
    // Run on a fully expanded tree, so it must also close a and b and not just open root.
    m_tree.ExpandOneLayer();
    EXPECT_TRUE(m_items["root"]->isExpanded());
    EXPECT_FALSE(m_items["a"]->isExpanded());
    EXPECT_FALSE(m_items["b"]->isExpanded());

    EXPECT_EQ(CTreeCtrlEx::FindChildItem(&m_tree, m_items["root"], "b"), m_items["b"]);
    EXPECT_EQ(CTreeCtrlEx::FindChildItem(&m_tree, m_items["root"], "a1"), nullptr) << "grandchild";
    EXPECT_EQ(CTreeCtrlEx::FindChildItem(&m_tree, m_items["root"], "B"), nullptr) << "case matters";
    EXPECT_EQ(CTreeCtrlEx::FindChildItem(&m_tree, m_items["root"], ""), nullptr);
    EXPECT_EQ(CTreeCtrlEx::FindChildItem(&m_tree, nullptr, "a"), nullptr);
}

} // namespace
