// The "PCM Data Format" dialog offscreen, driven as a user would: what it shows of the record,
// a list entry copied into the edit box, OK storing the choices, and a rate of 0 refused.
#include "CPcmFormatDlg.h"
#include "RecordedBoxes.h"
#include "core/CPCMTarget.h"
#include "core/PcmFormatRule.h"
#include "ui/CColorButton.h"

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QRadioButton& Radio(const QDialog& dialog, const char* name)
{
    // Looks the button up by its Qt object name, so renaming one in the dialog shows up when the
    // test runs and not when it is compiled.
    auto* radio = dialog.findChild<QRadioButton*>(name);
    EXPECT_TRUE(radio) << name;
    return *radio;
}

TEST(PcmFormatDlgTest, ShowsTheRecordWithMonoAlwaysChecked)
{
    // The values are the rate, the channels, the bits per sample and the byte order, where 1 means
    // big endian.
    CPCMTarget target{22050, 2, 8, 1};
    audiotest::RecordedBoxes boxes;
    CPcmFormatDlg dialog(target, boxes);
    EXPECT_EQ(dialog.windowTitle(), "PCM Data Format");
    EXPECT_EQ(dialog.RateEdit().text(), "22050");
    ASSERT_TRUE(dialog.RateList().currentItem());
    EXPECT_EQ(dialog.RateList().currentItem()->text(), "22050");
    EXPECT_EQ(dialog.RateList().count(), 6);
    EXPECT_TRUE(Radio(dialog, "Mono").isChecked()) << "2 channels stored";
    EXPECT_FALSE(Radio(dialog, "Stereo").isEnabled());
    EXPECT_TRUE(Radio(dialog, "Bits8").isChecked());
    EXPECT_TRUE(Radio(dialog, "BigEndian").isChecked());

    // A rate missing from the list and a sample size without a radio button: the rate still shows
    // in the edit box, and no size is checked instead of a wrong one.
    CPCMTarget odd{12345, 1, 24, 0};
    CPcmFormatDlg other(odd, boxes);
    EXPECT_EQ(other.RateEdit().text(), "12345");
    EXPECT_FALSE(other.RateList().currentItem()) << "no entry is 12345";
    for (const char* bits : {"Bits8", "Bits16", "Bits32"})
        EXPECT_FALSE(Radio(other, bits).isChecked()) << bits;
}

TEST(PcmFormatDlgTest, ChoosingAnEntryAndOkStoreTheChecks)
{
    CPCMTarget target;
    audiotest::RecordedBoxes boxes;
    CPcmFormatDlg dialog(target, boxes);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QListWidget& list = dialog.RateList();
    // An item view takes its mouse events on the viewport, and visualItemRect answers in the
    // viewport's coordinates, so the click goes there and not to the list itself.
    const QRect entry = list.visualItemRect(list.findItems("22050", Qt::MatchExactly).front());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, entry.center());
    EXPECT_EQ(dialog.RateEdit().text(), "22050");
    QTest::mouseClick(&Radio(dialog, "Bits32"), Qt::LeftButton);
    QTest::mouseClick(&Radio(dialog, "BigEndian"), Qt::LeftButton);
    QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The target changes as a whole on OK: the rate from the edit box, one channel because Mono is
    // checked, and the two choices clicked above.
    EXPECT_EQ(target, (CPCMTarget{22050, 1, 32, 1}));
    EXPECT_TRUE(boxes.Take().empty());
}

// A rate with no leading digit would be stored as 0 and divide the play position by it.
TEST(PcmFormatDlgTest, ARateOfZeroIsToldAndTheDialogStaysOpen)
{
    for (const char* typed : {"", "abc", "0"}) {
        // A fresh target for each round, since every round ends with 8000 stored and would
        // otherwise hand that to the next one.
        CPCMTarget target;
        audiotest::RecordedBoxes boxes;
        CPcmFormatDlg dialog(target, boxes);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // The box opens with the target's rate in it, so it is emptied first; for the empty string
        // this alone is the input.
        dialog.RateEdit().clear();
        QTest::keyClicks(&dialog.RateEdit(), typed);
        QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible()) << typed;
        // A refused OK must leave the whole record as it was, not only the rate.
        EXPECT_EQ(target, CPCMTarget()) << typed;
        const std::vector<std::string> told = boxes.Take();
        // Fatal, because the next line reads told[0].
        ASSERT_EQ(told.size(), 1u) << typed;
        EXPECT_NE(told[0].find("sample rate"), std::string::npos) << told[0];
        // Typing a rate after it is taken.
        QTest::keyClicks(&dialog.RateEdit(), "8000x");
        QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible()) << typed;
        // The digits in front count and the trailing letter is dropped, so "8000x" is stored as
        // 8000 after each of the three refusals.
        EXPECT_EQ(target.m_sampleRate, 8000) << typed;
    }
}

} // namespace
