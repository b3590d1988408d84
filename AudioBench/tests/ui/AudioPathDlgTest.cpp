// The audio path dialog offscreen over the path fixture's image: a right click reaches the
// controller before its menu opens, the chosen command acts on that button, a left click
// toggles a block's picture, and a refused log point keeps its box.
#include "AudioPathTestSupport.h"
#include "CAudioPathButton.h"
#include "CAudioPathDlg.h"
#include "CAudioPathPane.h"

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace pathtest;

class AudioPathDlgTest : public EditFixture {
protected:
    AudioPathDlgTest()
    {
        m_definitions = PathDefinitions();
        m_typeMap = TypeMap();
        m_cells = PathCells();
    }
    void SetUp() override
    {
        EditFixture::SetUp();
        m_pane = std::make_unique<CAudioPathPane>(m_path, m_services.Notifier());
        m_pane->resize(600, 200);
        m_pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pane.get()));
        static_cast<IAudioPathState&>(m_path).Refresh();
        m_sinks.DrainAll();
    }
    CAudioPathDlg& Dialog() { return m_pane->Dialog(); }

    Path m_path{m_controller, m_services.Notifier(), m_sinks.Factory()};
    std::unique_ptr<CAudioPathPane> m_pane;
};

TEST_F(AudioPathDlgTest, RightClickReachesTheControllerBeforeTheMenu)
{
    ASSERT_TRUE(m_path.ToggleBypass(kTxAec));
    CAudioPathButton* rxAns = Dialog().Button(kRxAns);
    ASSERT_TRUE(rxAns);
    int seenByMenu = 0;
    QStringList items;
    QTimer::singleShot(100, [&] {
        QMenu* menu = rxAns->OpenMenu();
        if (!menu)
            return;
        seenByMenu = m_path.CurrentButton();
        for (QAction* action : menu->actions())
            items << action->text();
        EXPECT_TRUE(rxAns->ShowsMenu());
        menu->setActiveAction(menu->actions().first());
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mousePress(rxAns, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(seenByMenu, kRxAns);
    EXPECT_EQ(items, (QStringList{"Settings", "Graphic Equalizer"}));
    // "Settings" comes posted, as a menu command does.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_controller.CurrentStruct().structName == "AnsConfig_t"; }));
    EXPECT_EQ(m_controller.CurrentStruct().direct, 1);
    EXPECT_EQ(m_controller.CurrentStruct().buttonId, kRxAns);
    EXPECT_FALSE(rxAns->ShowsMenu());
}

TEST_F(AudioPathDlgTest, LeftClickTogglesTheBlockPicture)
{
    CAudioPathButton* txAgc = Dialog().Button(kTxAgc);
    const QImage bypassed = txAgc->grab().toImage();
    QTest::mouseClick(txAgc, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(m_path.ModuleActive(kTxAgc));
    EXPECT_NE(txAgc->grab().toImage(), bypassed);
    EXPECT_EQ(txAgc->size(), QSize(96, 56)) << "sized to its picture";
    // Pictures only: no menu, no click handling.
    EXPECT_TRUE(Dialog().Button(13025));
    QTest::mousePress(Dialog().Button(13025), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(m_path.CurrentButton(), kTxAgc);
}

TEST_F(AudioPathDlgTest, PointBoxesFollowTheImage)
{
    EXPECT_TRUE(Dialog().Point(kTxAv)->isChecked());
    QTest::mouseClick(Dialog().Point(kRxAv), Qt::LeftButton);
    EXPECT_TRUE(Dialog().Point(kRxAv)->isChecked());
    EXPECT_TRUE(Dialog().Point(kTxAv)->isChecked());
    // The image without the RX "BV" field: the click is refused and the box stays clear.
    ASSERT_TRUE(tlvtest::Load(m_image, tlvtest::ImageOf(PathCells(kLogGroup + 5))));
    QTest::mouseClick(Dialog().Point(13022), Qt::LeftButton);
    EXPECT_FALSE(Dialog().Point(13022)->isChecked());
}

} // namespace
