// The graphic equaliser offscreen: what it shows of the gains, the chart's range and points,
// typing into a band's box, and what OK hands back.
#include "CEqualizerDlg.h"
#include "RecordedBoxes.h"

#include "CChartAxis.h"
#include "CChartCtrl.h"
#include "CChartSerie.h"
#include "ui/CColorButton.h"

#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Gains as the dialog stores them, where 16384 stands for 0 dB: 32768 is twice that, about 6 dB,
// 65535 is about 12 dB, and 0, which has no logarithm, shows as the floor of -60.
std::vector<uint16_t> Gains()
{
    std::vector<uint16_t> gains(32, 16384);
    gains[1] = 32768;
    gains[2] = 65535;
    gains[3] = 0;
    return gains;
}

class EqualizerDlgTest : public ::testing::Test {
protected:
    EqualizerDlgTest()
    {
        m_dialog.SetBands(Gains());
        m_dialog.SetHighestFrequency(4000);
        m_dialog.SetTitle("Handset/NB/TX");
        m_dialog.show();
        // EXPECT and not ASSERT, because gtest's fatal assertions return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_dialog));
    }

    // Types into a band's box and moves the focus on, as a user leaving the box.
    void Type(int band, const QString& text)
    {
        QLineEdit* edit = m_dialog.Edit(band);
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, text);
        // Losing the focus is what makes the box check its text, so the focus must land on a
        // different box: band 0 hands it to band 1, every other band to band 0.
        m_dialog.Edit(band == 0 ? 1 : 0)->setFocus();
    }

    // Declared before the dialog, whose initialiser takes it; members are built in this order and
    // destroyed in reverse.
    audiotest::RecordedBoxes m_boxes;
    CEqualizerDlg m_dialog{m_boxes};
};

TEST_F(EqualizerDlgTest, ShowsTheGainsAndWritesThemBack)
{
    EXPECT_EQ(m_dialog.windowTitle(), "Handset/NB/TX");
    const QStringList shown = {"0", "6", "12", "-60"};
    // A slider stands at -50 minus the gain, so louder is a lower value: 6 dB gives -56 and -60 dB
    // gives 10. 12 dB would give -62 and is held at the minimum, -60, while the box still shows
    // 12.
    const int positions[] = {-50, -56, -60, 10};
    for (int band = 0; band < 4; ++band) {
        EXPECT_EQ(m_dialog.Edit(band)->text(), shown[band]) << band;
        EXPECT_EQ(m_dialog.Slider(band)->value(), positions[band]) << band;
    }
    EXPECT_EQ(m_dialog.Slider(0)->minimum(), -60);
    EXPECT_EQ(m_dialog.Slider(0)->maximum(), 10);
    EXPECT_EQ(m_dialog.Slider(0)->tickInterval(), 5);
    QTest::mouseClick(m_dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    std::vector<uint16_t> expected(32, 16384);
    // OK hands back gains worked out from the sliders' whole decibels, with the fraction cut off:
    // 16384 * 10^(6/20) is 32690. Band 2 was held at 10 dB, so 65535 returns as 51810, and -60 dB
    // returns as 16, not 0.
    expected[1] = 32690;
    expected[2] = 51810;
    expected[3] = 16;
    EXPECT_EQ(m_dialog.Bands(), expected);
}

TEST_F(EqualizerDlgTest, ChartSpansTheBandsOnALogarithmicAxis)
{
    CChartAxis* bottom = m_dialog.Chart()->GetBottomAxis();
    ASSERT_TRUE(bottom);
    EXPECT_EQ(bottom->GetKind(), CChartAxis::Kind::Logarithmic);
    EXPECT_DOUBLE_EQ(bottom->FullMin(), 100.0);
    EXPECT_DOUBLE_EQ(bottom->FullMax(), 4500.0);
    EXPECT_DOUBLE_EQ(m_dialog.Chart()->GetLeftAxis()->FullMin(), -60.0);
    EXPECT_DOUBLE_EQ(m_dialog.Chart()->GetLeftAxis()->FullMax(), 10.0);
    const auto series = m_dialog.Chart()->Series();
    ASSERT_EQ(series.size(), 1u);
    ASSERT_EQ(series[0]->GetPointsCount(), 32u);
    // With 32 bands up to 4000 Hz the points lie 125 Hz apart, the first at 125 and the last at 32
    // * 125 = 4000.
    EXPECT_DOUBLE_EQ(series[0]->Points()[0].x, 125.0);
    EXPECT_DOUBLE_EQ(series[0]->Points()[31].x, 4000.0);
    EXPECT_DOUBLE_EQ(series[0]->Points()[1].y, 6.0);
}

TEST_F(EqualizerDlgTest, TypedValuesMoveTheSliderOrAreRefused)
{
    Type(5, "11");
    const auto boxes = m_boxes.Take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Invalid input value:11, min: -60, max:10");
    EXPECT_EQ(m_dialog.Slider(5)->value(), -50) << "the slider stays";
    EXPECT_EQ(m_dialog.Edit(5)->text(), "11") << "the text stays";

    Type(6, "-60");
    EXPECT_EQ(m_dialog.Slider(6)->value(), 10);
    EXPECT_DOUBLE_EQ(m_dialog.Chart()->Series()[0]->Points()[6].y, -60.0);
    // The box for "11" was taken out above, so an empty list here means that -60, the lowest value
    // allowed, raised none.
    EXPECT_TRUE(m_boxes.Take().empty());

    // Enter leaves the box, which then checks its value.
    m_dialog.Edit(8)->setFocus();
    m_dialog.Edit(8)->clear();
    QTest::keyClicks(m_dialog.Edit(8), "-30");
    QTest::keyClick(m_dialog.Edit(8), Qt::Key_Return);
    EXPECT_EQ(m_dialog.Slider(8)->value(), -20);
    EXPECT_TRUE(m_dialog.isVisible()) << "Enter does not close the dialog";

    // Letters and other signs cannot be typed.
    Type(7, "a-1b.2 ");
    // Of the keys typed only the minus sign and the digits stay, leaving "-12", and the slider
    // goes to -50 + 12 = -38.
    EXPECT_EQ(m_dialog.Edit(7)->text(), "-12");
    EXPECT_EQ(m_dialog.Slider(7)->value(), -38);
}

TEST_F(EqualizerDlgTest, SlidersShowTheirValueInTheBox)
{
    m_dialog.Slider(9)->setValue(-55);
    EXPECT_EQ(m_dialog.Edit(9)->text(), "5");
    EXPECT_DOUBLE_EQ(m_dialog.Chart()->Series()[0]->Points()[9].y, 5.0);
}

TEST(EqualizerDlgCaption, AnEmptyTitleKeepsTheDialogCaption)
{
    audiotest::RecordedBoxes boxes;
    CEqualizerDlg dialog(boxes);
    dialog.SetTitle("");
    EXPECT_EQ(dialog.windowTitle(), "Dialog");
}

} // namespace
