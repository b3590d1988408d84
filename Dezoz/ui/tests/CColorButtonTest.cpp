/*
 * Checks the button's colours by drawing it into an image and reading pixels. The first test takes
 * one button through rest, hover, press and focus, with a second button to hold the focus
 * meanwhile; the other looks for the text colour.
 */
#include "ui/CColorButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The colour of a corner pixel, inside any border and away from the text.
QColor FaceOf(CColorButton& button)
{
    return button.grab().toImage().pixelColor(3, 3);
}

void Enter(CColorButton& button)
{
    // The events are sent straight to the button, so the test does not move the real pointer.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&button, &enter);
}

void Leave(CColorButton& button)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
}

} // namespace

TEST(CColorButtonTest, FaceColourByState)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new CColorButton("OK", &window);
    auto* other = new CColorButton("Cancel", &window);
    layout->addWidget(button);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    // A widget has the keyboard focus only in an active window, so the later focus checks depend
    // on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Puts the focus elsewhere, so that the first colours are those of an unfocused button.
    other->setFocus();

    EXPECT_EQ(FaceOf(*button), QColor(119, 138, 169)) << "at rest";
    Enter(*button);
    EXPECT_EQ(FaceOf(*button), QColor(41, 49, 61)) << "under the pointer";
    Leave(*button);
    EXPECT_EQ(FaceOf(*button), QColor(119, 138, 169)) << "unfocused returns to the face colour";

    // Sets the pressed look without a mouse click; the pointer has left, so hover plays no part in
    // the colour.
    button->setDown(true);
    EXPECT_EQ(FaceOf(*button), QColor(41, 49, 61)) << "pressed";
    button->setDown(false);

    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    EXPECT_EQ(FaceOf(*button), QColor(34, 41, 51)) << "focused";
    EXPECT_TRUE(button->WasFocused());
    // Focus and hover now hold together, which shows the order between them: the hover colour is
    // drawn, and the focus colour returns on leaving.
    Enter(*button);
    EXPECT_EQ(FaceOf(*button), QColor(41, 49, 61)) << "the pointer wins over the focus";
    Leave(*button);
    EXPECT_EQ(FaceOf(*button), QColor(34, 41, 51)) << "focused returns to the focus colour";
}

TEST(CColorButtonTest, TextIsLight)
{
    CColorButton button("WWWW");
    QFont font = button.font();
    // Large bold letters give strokes wide enough to hold pixels of the pure text colour, not only
    // edges blended with the face.
    font.setPixelSize(24);
    font.setBold(true);
    button.setFont(font);
    button.resize(160, 50);
    button.show();
    const QImage image = button.grab().toImage();
    bool found = false;
    // Both loop conditions test the flag, so the first exact match ends the whole search.
    for (int y = 0; y < image.height() && !found; ++y)
        for (int x = 0; x < image.width() && !found; ++x)
            found = image.pixelColor(x, y) == QColor(245, 245, 245);
    EXPECT_TRUE(found);
}
