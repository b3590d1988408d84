// "Message Filter" over the MV220 sample database: clicks on the tree's boxes, the buttons'
// refresh messages, the filter's notices, files through the window, and Show Filter in the
// main window with its database-change close.
#include "CMainFrame.h"
#include "CMessageFilterEditor.h"
#include "CModuleHost.h"
#include "COmnitraceFilterDlg.h"
#include "CommandIds.h"
#include "IMainFrameMessages.h"

#include "core/CXMLAdapter.h"
#include "core/ImcMessageIds.h"
#include "core/ImcMessages.h"
#include "database/CBankWrapper.h"
#include "trace/filter/CAllFilterEx.h"
#include "trace/filter/CDeviceIDFilter.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/filter/COmnitraceFilterEx.h"
#include "ui/CColorButton.h"
#include "ui/CTreeCtrlEx.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <ImcTestSupport.h>
#include <OfflineMainFrame.h>
#include <SampleDatabaseSupport.h>
#include <TreeTestSupport.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace filterdlgtest {

struct Box {
    std::string text;
    std::string caption;
};

class MessageFilterDlgTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(zirktest::LoadSampleDatabase(ZIRK_PROGRAM_DIR)); }

    // The window over a fresh set (everything passes), its tree made in batches of the size.
    std::unique_ptr<COmnitraceFilterDlg> MakeUnfinished(size_t batch)
    {
        m_set = std::make_shared<CAllFilterEx>(0);
        m_set->OpenFilters();
        auto editor = std::make_unique<CMessageFilterEditor>(*CBankWrapper::Instance(0), m_set, 0);
        auto dialog = std::make_unique<COmnitraceFilterDlg>(
            std::move(editor),
            [this](const std::string& text, const std::string& caption, INotifier::Icon) {
                m_boxes.push_back({text, caption});
            },
            nullptr);
        // Made while the editor's tree is (most likely) still being made.
        dialog->Editor().Batches().SetBatchSize(batch);
        dialog->show();
        return dialog;
    }
    std::unique_ptr<COmnitraceFilterDlg> Make()
    {
        auto dialog = MakeUnfinished(CFilterTreeBatches::kDefaultBatch);
        Settle(*dialog);
        return dialog;
    }
    // Until the tree is whole and no file job runs.
    static void Settle(const COmnitraceFilterDlg& dialog)
    {
        EXPECT_TRUE(QTest::qWaitFor([&dialog] { return !dialog.IsBusy(); }));
    }
    static void ClickBox(COmnitraceFilterDlg& dialog, int node)
    {
        QTreeWidgetItem* item = dialog.Item(node);
        dialog.Tree()->scrollToItem(item);
        QTest::mouseClick(dialog.Tree()->viewport(), Qt::LeftButton, {},
                          zirktest::CheckBoxCentre(*dialog.Tree(), item));
    }
    size_t Refreshes()
    {
        EXPECT_TRUE(zirktest::DrainImcHub());
        return m_refresh.Count();
    }
    COmnitraceFilterEx& Filter() { return *m_set->GetOmnitraceFilter(); }
    // Every leaf's box agrees with its message's pass flag.
    static bool BoxesShowFlags(const COmnitraceFilterDlg& dialog)
    {
        const auto& nodes = dialog.Editor().Tree().Nodes();
        for (int node = 0; node < static_cast<int>(nodes.size()); ++node) {
            if (nodes[static_cast<size_t>(node)].leaf &&
                CTreeCtrlEx::GetCheck(dialog.Item(node)) != (dialog.Editor().PassOf(node) == 1))
                return false;
        }
        return true;
    }

    zirktest::ImcProbe m_refresh{{IMC_REFRESH_VIEWER_BY_FILTER}};
    std::shared_ptr<CAllFilterEx> m_set;
    std::vector<Box> m_boxes;
};

TEST_F(MessageFilterDlgTest, OpensWithTheFlagsUnderAllAndApplyOff)
{
    auto dialog = Make();
    EXPECT_EQ(dialog->windowTitle(), "Message Filter");
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(dialog->Item(0)->text(0), "All");
    EXPECT_TRUE(dialog->ExpandAll()->isChecked());
    EXPECT_FALSE(dialog->ApplyButton()->isEnabled());
    EXPECT_TRUE(CTreeCtrlEx::GetCheck(dialog->Item(0)));
    EXPECT_TRUE(BoxesShowFlags(*dialog));
    EXPECT_GE(dialog->Tree()->geometry().top(), COmnitraceFilterDlg::kTopBand);
    EXPECT_LT(dialog->Tree()->geometry().bottom(), dialog->OkButton()->geometry().top());
}

// OK without a click sends nothing; a click on a core's box hides every message below it and
// turns "&Apply" on, which sends one refresh; OK after it sends none.
TEST_F(MessageFilterDlgTest, ACoreClickHidesItsMessagesAndOnlyApplyOrOkWithChangesRefreshes)
{
    auto dialog = Make();
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(Refreshes(), 0u);

    dialog->show();
    const COmnitraceFilterTree& tree = dialog->Editor().Tree();
    const int core = 1;
    ASSERT_FALSE(tree.At(core).leaf);
    ClickBox(*dialog, core);
    EXPECT_FALSE(CTreeCtrlEx::GetCheck(dialog->Item(core)));
    EXPECT_TRUE(dialog->ApplyButton()->isEnabled());
    for (int node = 0; node < static_cast<int>(tree.Nodes().size()); ++node) {
        if (tree.At(node).leaf) {
            EXPECT_EQ(dialog->Editor().PassOf(node), node < tree.End(core) ? 0 : 1) << tree.At(node).text;
        }
    }
    EXPECT_TRUE(BoxesShowFlags(*dialog));
    EXPECT_EQ(Refreshes(), 0u) << "a click alone tells no viewer";

    QTest::mouseClick(dialog->ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(Refreshes(), 1u);
    EXPECT_FALSE(dialog->ApplyButton()->isEnabled());
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    EXPECT_EQ(Refreshes(), 1u);

    dialog->show();
    ClickBox(*dialog, core);
    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    EXPECT_EQ(Refreshes(), 1u) << "Cancel sends nothing";
    EXPECT_EQ(dialog->Editor().PassOf(core + 2), 1) << "but keeps the click";
}

TEST_F(MessageFilterDlgTest, TheFiltersNoticesReachTheBoxes)
{
    auto dialog = Make();
    const COmnitraceFilterTree& tree = dialog->Editor().Tree();
    const int leaf = tree.End(1) - 1;
    ASSERT_TRUE(tree.At(leaf).leaf);
    Filter().SetFilterPass(tree.At(leaf).msgId, 0);
    EXPECT_FALSE(CTreeCtrlEx::GetCheck(dialog->Item(leaf)));
    EXPECT_TRUE(CTreeCtrlEx::GetCheck(dialog->Item(0))) << "others still pass";
    Filter().CloseFilters();
    EXPECT_FALSE(CTreeCtrlEx::GetCheck(dialog->Item(0)));
    EXPECT_TRUE(BoxesShowFlags(*dialog));
    Filter().OpenFilters();
    EXPECT_TRUE(BoxesShowFlags(*dialog));
    EXPECT_FALSE(dialog->ApplyButton()->isEnabled());
}

TEST_F(MessageFilterDlgTest, FilesThroughTheWindow)
{
    zirktest::TempDir dir;
    auto dialog = Make();
    const int leaf = 3; // All, the first core, its first module, its first message
    ASSERT_TRUE(dialog->Editor().Tree().At(leaf).leaf);
    ClickBox(*dialog, 1);
    const std::string path = dir / "filters.csv";
    dialog->SaveTo(path);
    EXPECT_FALSE(dialog->SaveButton()->isEnabled()) << "one file at a time";
    EXPECT_FALSE(dialog->LoadButton()->isEnabled());
    Settle(*dialog);
    EXPECT_TRUE(dialog->LoadButton()->isEnabled());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Save filter file successed!");
    EXPECT_EQ(m_boxes[0].caption, "TraceDeck");

    Filter().OpenFilters();
    dialog->LoadFrom(dir / "missing.csv");
    Settle(*dialog);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_NE(m_boxes[1].text.find(dir / "missing.csv"), std::string::npos) << m_boxes[1].text;
    EXPECT_EQ(dialog->Editor().PassOf(leaf), 1) << "an unreadable file changes nothing";

    dialog->LoadFrom(path);
    Settle(*dialog);
    EXPECT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(dialog->Editor().PassOf(leaf), 0);
    EXPECT_TRUE(BoxesShowFlags(*dialog));
    EXPECT_FALSE(CTreeCtrlEx::GetCheck(dialog->Item(1)));
    EXPECT_FALSE(dialog->ApplyButton()->isEnabled());
}

// Batches of five: before the tree is whole only the buttons that need it wait; a click on a
// core and a filter notice for a message not made yet both show once it is whole.
TEST_F(MessageFilterDlgTest, UsableWhileItsTreeIsMadeInBatches)
{
    auto dialog = MakeUnfinished(5);
    const COmnitraceFilterTree& tree = dialog->Editor().Tree();
    // One turn at a time (a zero-time timer's batch at most), for as long as the tree's own
    // thread takes on a busy machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (dialog->MadeCount() <= 1 && std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents();
    ASSERT_GT(dialog->MadeCount(), 1);
    int core = 1; // the last core made so far, not whole yet
    for (int node = 1; node < dialog->MadeCount(); node = tree.End(node))
        core = node;
    ASSERT_LT(dialog->MadeCount(), tree.End(core));
    EXPECT_FALSE(dialog->ExpandAll()->isEnabled());
    EXPECT_FALSE(dialog->OneLayerButton()->isEnabled());
    EXPECT_TRUE(dialog->LoadButton()->isEnabled());
    EXPECT_TRUE(dialog->OkButton()->isEnabled());

    ClickBox(*dialog, core);
    EXPECT_TRUE(dialog->ApplyButton()->isEnabled());
    const int lastLeaf = static_cast<int>(tree.Nodes().size()) - 1;
    ASSERT_TRUE(tree.At(lastLeaf).leaf);
    ASSERT_GE(lastLeaf, dialog->MadeCount());
    Filter().SetFilterPass(tree.At(lastLeaf).msgId, 0);

    Settle(*dialog);
    EXPECT_EQ(dialog->MadeCount(), static_cast<int>(tree.Nodes().size()));
    EXPECT_TRUE(dialog->ExpandAll()->isEnabled());
    EXPECT_TRUE(dialog->OneLayerButton()->isEnabled());
    for (int node = core; node < tree.End(core); ++node) {
        if (tree.At(node).leaf) {
            EXPECT_EQ(dialog->Editor().PassOf(node), 0) << tree.At(node).text;
        }
    }
    EXPECT_EQ(dialog->Editor().PassOf(lastLeaf), 0);
    EXPECT_TRUE(BoxesShowFlags(*dialog));
    EXPECT_FALSE(CTreeCtrlEx::GetCheck(dialog->Item(core)));
    EXPECT_TRUE(CTreeCtrlEx::GetCheck(dialog->Item(0)));
    int rows = 0; // every node expanded as it was made, so every one shows
    for (QModelIndex at = dialog->Tree()->model()->index(0, 0); at.isValid(); at = dialog->Tree()->indexBelow(at))
        ++rows;
    EXPECT_EQ(rows, static_cast<int>(tree.Nodes().size()));
}

// Show Filter offline: nothing without a trace-protocol slot; then the slot's window, shown
// again on the next request, closed and forgotten when the database changes.
TEST_F(MessageFilterDlgTest, ShowFilterInTheMainWindow)
{
    CXMLAdapter::Instance(CXMLAdapter::DefaultFileName()).SetBool("Common\\IsOnline", false);
    auto frame = zirktest::StartedOfflineFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_FALSE(frame->IsOnline());
    ASSERT_TRUE(frame->Action(ID_FILTER_SHOWFILTERWINDOW)->isEnabled());
    CDeviceIDFilter::Instance().RemoveAllDeviceID();

    EXPECT_TRUE(frame->SendCommand(ID_FILTER_SHOWFILTERWINDOW));
    EXPECT_EQ(frame->MessageFilterDlg(), nullptr);

    CDeviceIDFilter::Instance().AddDeviceID(1, 1);
    EXPECT_TRUE(frame->SendCommand(ID_FILTER_SHOWFILTERWINDOW));
    COmnitraceFilterDlg* dialog = frame->MessageFilterDlg();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Editor().Device(), 1);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Tree()->font().family(), frame->UIFont().family());
    EXPECT_EQ(dialog->Tree()->font().pixelSize(), frame->UIFont().pixelSize());
    dialog->close();
    EXPECT_TRUE(frame->SendCommand(ID_FILTER_SHOWFILTERWINDOW));
    EXPECT_EQ(frame->MessageFilterDlg(), dialog) << "the same window again";
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000));

    auto* font = new CMsgSetDispFontSize;
    font->m_fontFace = "DejaVu Serif";
    font->m_size = 21;
    IMainFrameMessages::PostImc(frame.get(), WM_MAINFRM_DISPLAY_FONT, font);
    font->DecRef();
    // Posted: on a busy machine one pass of the event loop may not reach it yet.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->Tree()->font().pixelSize() == 21; }, 5000))
        << "the tree has " << dialog->Tree()->font().pixelSize();

    const auto before = CFilterMgr::Instance().GetAllFilter(1);
    IMainFrameMessages::PostDatabaseChanged(frame.get(), 0);
    QApplication::processEvents();
    EXPECT_EQ(frame->MessageFilterDlg(), nullptr);
    EXPECT_NE(CFilterMgr::Instance().GetAllFilter(1), before) << "the filters were built anew";
    CDeviceIDFilter::Instance().RemoveAllDeviceID();
    frame.reset();
}

} // namespace filterdlgtest
