/*
 * Checks which background brush and text colour CThemedDialog gives each kind of control, first as
 * the values returned by OnCtlColor and then as palettes and pixels of the shown dialog. The
 * fixture sets a known button colour in the application palette, since the bar face is taken from
 * there, and builds a dialog with one control of each kind. The dark setting replaces that bar
 * face and leaves the light brush of check boxes alone.
 */
#include "ui/CThemedDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

const QColor kBarFace(59, 68, 83);
const QColor kLight(119, 138, 169);
const QColor kText(245, 245, 245);

// The theme's bar face for the whole test.
class CThemedDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application palette is shared by the whole test program, so it is saved here and put
        // back in TearDown. The dialog member is built before this runs, so it has to pick up the
        // bar face afterwards.
        m_saved = QApplication::palette();
        QPalette theme = m_saved;
        theme.setColor(QPalette::Button, kBarFace);
        QApplication::setPalette(theme);

        auto* layout = new QVBoxLayout(&m_dialog);
        auto* group = new QGroupBox("Group", &m_dialog);
        auto* inGroup = new QVBoxLayout(group);
        m_check = new QCheckBox("Check", group);
        m_radio = new QRadioButton("Radio", group);
        inGroup->addWidget(m_check);
        inGroup->addWidget(m_radio);
        m_group = group;
        m_label = new QLabel("Static text", &m_dialog);
        m_edit = new QLineEdit("edit", &m_dialog);
        m_listBox = new QListWidget(&m_dialog);
        m_button = new QPushButton("OK", &m_dialog);
        // The casts give the braced list a single element type. Without them it would mix pointer
        // types and not compile.
        for (QWidget* w : {static_cast<QWidget*>(group), static_cast<QWidget*>(m_label),
                           static_cast<QWidget*>(m_edit), static_cast<QWidget*>(m_listBox),
                           static_cast<QWidget*>(m_button)})
            layout->addWidget(w);
    }
    void TearDown() override { QApplication::setPalette(m_saved); }

    QPalette m_saved;
    CThemedDialog m_dialog;
    QCheckBox* m_check = nullptr;
    QRadioButton* m_radio = nullptr;
    QGroupBox* m_group = nullptr;
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
    QListWidget* m_listBox = nullptr;
    QPushButton* m_button = nullptr;
};

TEST_F(CThemedDialogTest, ColourOfEachKindOfControl)
{
    struct Case {
        QWidget* control;
        // An empty optional means that OnCtlColor sets no such colour. The push button gets
        // neither, and the dialog itself gets a brush but no text colour.
        std::optional<COLORREF> brush;
        std::optional<COLORREF> text;
    };
    const COLORREF barFace = ToColorRef(kBarFace);
    const Case cases[] = {
        {m_check, CThemedDialog::kLightBrushColor, std::nullopt},
        {m_radio, CThemedDialog::kLightBrushColor, std::nullopt},
        {m_group, CThemedDialog::kLightBrushColor, std::nullopt},
        {m_label, barFace, CThemedDialog::kTextColor},
        {m_edit, barFace, CThemedDialog::kTextColor},
        {m_listBox, barFace, CThemedDialog::kTextColor},
        {&m_dialog, barFace, std::nullopt},
        {m_button, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const CThemedDialog::CtlColor got = m_dialog.OnCtlColor(c.control);
        EXPECT_EQ(got.brush, c.brush) << c.control->metaObject()->className();
        EXPECT_EQ(got.text, c.text) << c.control->metaObject()->className();
    }

    m_dialog.SetDark(true);
    EXPECT_EQ(m_dialog.OnCtlColor(m_label).brush, CThemedDialog::kDarkBrushColor);
    EXPECT_EQ(m_dialog.OnCtlColor(m_check).brush, CThemedDialog::kLightBrushColor);
    // The dark setting is already on, so the new colour must show in the next answer without
    // another SetDark.
    m_dialog.SetDarkBrushColor(RGB(10, 20, 30));
    EXPECT_EQ(m_dialog.OnCtlColor(&m_dialog).brush, RGB(10, 20, 30));
}

TEST_F(CThemedDialogTest, ShownDialogDrawsWithTheColours)
{
    m_dialog.show();
    EXPECT_EQ(m_check->palette().color(m_check->backgroundRole()), kLight);
    EXPECT_EQ(m_label->palette().color(QPalette::WindowText), kText);
    EXPECT_EQ(m_edit->palette().color(QPalette::Base), kBarFace);
    EXPECT_EQ(m_edit->palette().color(QPalette::Text), kText);

    const QImage image = m_dialog.grab().toImage();
    // A point near the top right corner lies clear of the text, so the pixel there is plain
    // background. mapTo turns it into coordinates of the grabbed dialog, also for the check box
    // nested in the group.
    const QPoint label = m_label->mapTo(&m_dialog, QPoint(m_label->width() - 2, 1));
    const QPoint check = m_check->mapTo(&m_dialog, QPoint(m_check->width() - 2, 1));
    EXPECT_EQ(image.pixelColor(label), kBarFace);
    EXPECT_EQ(image.pixelColor(check), kLight);

    // Changing the dark brush colour repaints statics on it.
    m_dialog.SetDarkBrushColor(RGB(20, 30, 40));
    m_dialog.SetDark(true);
    EXPECT_EQ(m_dialog.grab().toImage().pixelColor(label), QColor(20, 30, 40));
}

} // namespace
