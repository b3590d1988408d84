// The copy-mode and save dialogs offscreen over an open frame's core: the check rules of
// their trees and lists and each answer they give.
#include "AudioFrameTestSupport.h"
#include "CAudioSaveDlg.h"
#include "CCopyModeDlg.h"
#include "ui/CListColor.h"
#include "ui/CTreeCtrlEx.h"

#include <QItemSelectionModel>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

namespace {

using Controller = CAudioBenchController;

// Calls the dialogs' Ok and Save directly, without running them modally. A refusal returns false
// and leaves its text in LastMessage or in the notifier, while a successful Save leaves the chosen
// names in Picked. The copy test builds on its own earlier ticks, so its order matters: each Ok
// gets past the check that stopped the one before.
class AudioDialogsTest : public audiotest::FrameFixture {
protected:
    // The mode node under a device node of a mode tree.
    static QTreeWidgetItem* Mode(CTreeCtrlEx& tree, int device, int mode)
    {
        return tree.topLevelItem(0)->child(device)->child(mode);
    }
};

TEST_F(AudioDialogsTest, CopyModeAnswersAndTicksOneSourceAndTwoTargets)
{
    CAudioBenchFrm* frame = Open();
    ASSERT_NE(frame, nullptr);
    m_services.Notifier().Take();
    CCopyModeDlg dialog(frame->Core());

    EXPECT_FALSE(dialog.Ok());
    EXPECT_EQ(dialog.LastMessage(), "Please select at least one item in From list!");

    // Ticks set through SetCheck do not clear one another, so the source tree now has more than
    // one. Selecting a node, as done further down, is what brings it back to one.
    dialog.Source().setCurrentItem(Mode(dialog.Source(), 1, 0));
    CTreeCtrlEx::SetCheck(Mode(dialog.Source(), 0, 0), true);
    CTreeCtrlEx::SetCheck(Mode(dialog.Source(), 3, 1), true);
    EXPECT_FALSE(dialog.Ok());
    EXPECT_EQ(dialog.LastMessage(), "Only one item can be selected in From list!");

    dialog.Source().setCurrentItem(Mode(dialog.Source(), 0, 0));
    EXPECT_EQ(CCopyModeDlg::Ticked(dialog.Source()), (std::vector<uint32_t>{0}))
        << "selecting in the source tree leaves one tick";
    EXPECT_FALSE(dialog.Ok());
    EXPECT_EQ(dialog.LastMessage(), "Please select at least one target item in To list!");

    // Ticked in reverse, device 3 before device 0, so the result shows that Ticked follows the
    // tree and not the order of ticking. ModeValue takes the mode first: ModeValue(1, 3) is the
    // node Mode(tree, 3, 1).
    CTreeCtrlEx::SetCheck(Mode(dialog.Target(), 3, 1), true);
    CTreeCtrlEx::SetCheck(Mode(dialog.Target(), 0, 0), true);
    EXPECT_EQ(CCopyModeDlg::Ticked(dialog.Target()), (std::vector<uint32_t>{0, Controller::ModeValue(1, 3)}))
        << "targets in tree order, the source among them";
    // Drops the boxes shown so far, so that those taken after Ok come from the copy alone.
    m_services.Notifier().Take();
    // The frame's image is empty here (no default image in the test's program folder).
    EXPECT_FALSE(dialog.Ok());
    const std::vector<std::string> boxes = m_services.Notifier().Take();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Copy mode failed!");
}

TEST_F(AudioDialogsTest, SaveDialogPicksTheSelectedRowsInRowOrder)
{
    // Four names give three rows: the first and the last differ only in the blanks round their
    // commas and count as one.
    const std::vector<Controller::SaveRow> rows = Controller::SaveRows(
        {"PLAT_CP,AMR,audioData_bf", "PLAT_CP,AMR,audioData_ref", audiotest::kOwnName, "PLAT_CP , AMR , audioData_bf"},
        *CBankWrapper::Instance(0));
    CAudioSaveDlg dialog(rows, m_services.Notifier());
    ASSERT_EQ(dialog.List().GetItemCount(), 3);
    m_services.Notifier().Take();
    EXPECT_FALSE(dialog.Save());
    EXPECT_EQ(m_services.Notifier().Take(), (std::vector<std::string>{CAudioSaveDlg::kNoSelection}));

    QItemSelectionModel* selection = dialog.List().selectionModel();
    // Row 2 is selected before row 0, so that Picked can show it goes by row.
    for (int row : {2, 0})
        selection->select(dialog.List().model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(dialog.Save());
    EXPECT_EQ(dialog.Picked(), (std::vector<std::string>{"PLAT_CP,AMR,audioData_bf", audiotest::kOwnName}));

    dialog.SelectAll();
    ASSERT_TRUE(dialog.Save());
    EXPECT_EQ(dialog.Picked().size(), 3u);
}

} // namespace
