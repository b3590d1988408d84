#include "CNoteDeskView.h"
#include "core/CNoteBook.h"

#include "common/CDocument.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

TEST(CNoteDeskViewTest, ReturnKeepsTheTypedNoteAndABlankOneIsRefusedWithAHint)
{
    CDocument doc;
    CNoteBook notes;
    ASSERT_TRUE(notes.Add("capture started"));
    CNoteDeskView view(doc, notes);
    auto* list = view.findChild<QListWidget*>();
    auto* entry = view.findChild<QLineEdit*>();
    auto* hint = view.findChild<QLabel*>();
    ASSERT_TRUE(list && entry && hint);
    ASSERT_EQ(list->count(), 1) << "the notes kept before the view opened";

    QTest::keyClicks(entry, QStringLiteral("  rrc release after 10 s "));
    QTest::keyClick(entry, Qt::Key_Return);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("rrc release after 10 s"));
    EXPECT_TRUE(entry->text().isEmpty());
    EXPECT_TRUE(hint->text().isEmpty());

    QTest::keyClicks(entry, QStringLiteral("   "));
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(notes.Notes().size(), 2u);
    EXPECT_EQ(entry->text(), QStringLiteral("   ")) << "the line stays for the user to change";
    EXPECT_FALSE(hint->text().isEmpty());
}
