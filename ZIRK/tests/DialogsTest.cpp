/*
 * Drives the data source, alias and about dialogs through their own widgets and checks what they
 * leave behind. The first two keep their choice in the shared settings store, so the tests set or
 * remove the key they depend on before a dialog opens. The store writes its file on another
 * thread, hence the wait for the flush before the file is read. A dismissed dialog must leave the
 * stored value as it was.
 */
#include "CAboutDlg.h"
#include "CAddAliasDlg.h"
#include "COpenConfigDlg.h"
#include "MainFrameMessages.h"

#include "core/CXMLAdapter.h"
#include "ui/CColorButton.h"
#include "ui/CWindowMessageMap.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

namespace {

CXMLAdapter& DialogsConfig()
{
    return CXMLAdapter::Instance(CXMLAdapter::DefaultFileName());
}

std::string ConfigFile()
{
    return zirktest::ReadFile(CXMLAdapter::DefaultFileName());
}

// Stands in for the main window: keeps every title suffix sent to it.
class CTitleWindow : public QWidget {
public:
    CTitleWindow()
    {
        m_map.On(WM_MAINFRM_TITLE_SUFFIX, [this](WPARAM, LPARAM l) {
            // The message carries a pointer to the sender's string, so the text is copied while
            // the message is being handled.
            m_suffixes.push_back(*reinterpret_cast<const std::string*>(l));
            return 0;
        });
    }
    // The map gets the event first; what it does not handle goes on to QWidget.
    bool event(QEvent* e) override { return m_map.Dispatch(e) || QWidget::event(e); }
    std::vector<std::string> m_suffixes;

private:
    CWindowMessageMap m_map;
};

} // namespace

TEST(COpenConfigDlgTest, OpensOnTheStoredModeAndOkStoresTheChoice)
{
    // The key may be left from an earlier run or test, and the first dialog must meet a store
    // without it.
    DialogsConfig().Remove("Common\\IsOnline");
    {
        COpenConfigDlg dialog;
        EXPECT_EQ(dialog.windowTitle(), "Select Data Source");
        EXPECT_TRUE(dialog.SerialDevice()->isChecked()) << "no setting means devices";
        bool found = false;
        // The fallback is false, so a result of true can only come from a stored key.
        EXPECT_TRUE(DialogsConfig().GetBool("Common\\IsOnline", false, &found));
        EXPECT_TRUE(found) << "opening the dialog added the key";

        dialog.show();
        // The combo boxes stay hidden in this dialog, yet their enabled state must still follow
        // the chosen mode.
        for (QWidget* w : dialog.findChildren<QComboBox*>())
            EXPECT_FALSE(w->isVisible());
        dialog.LocalFiles()->click();
        for (QWidget* w : dialog.findChildren<QComboBox*>())
            EXPECT_FALSE(w->isEnabled());
        dialog.SerialDevice()->click();
        for (QWidget* w : dialog.findChildren<QComboBox*>())
            EXPECT_TRUE(w->isEnabled());

        dialog.LocalFiles()->click();
        dialog.OkButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_TRUE(DialogsConfig().WaitFlushed());
        EXPECT_NE(ConfigFile().find("<IsOnline>false</IsOnline>"), std::string::npos) << "written by the store's thread";
    }
    {
        COpenConfigDlg dialog;
        EXPECT_TRUE(dialog.LocalFiles()->isChecked());
        dialog.show();
        dialog.SerialDevice()->click();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        // The fallback is the opposite of the expected value, so a lost key would fail here as
        // well.
        EXPECT_FALSE(DialogsConfig().GetBool("Common\\IsOnline", true)) << "Escape changes nothing";
    }
}

TEST(CAddAliasDlgTest, StoresTheAliasAndTellsTheMainWindow)
{
    DialogsConfig().SetText("Common\\AliasName", "old");
    CTitleWindow window;
    {
        CAddAliasDlg dialog(&window);
        EXPECT_EQ(dialog.AliasEdit()->text(), "old");
        // The tab checks the clean-up of the alias: "rack\t3" must be stored, written and
        // announced as "rack|3".
        dialog.AliasEdit()->setText("rack\t3");
        dialog.OkButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(DialogsConfig().GetText("Common\\AliasName", "?"), "rack|3");
    ASSERT_TRUE(DialogsConfig().WaitFlushed());
    EXPECT_NE(ConfigFile().find("<AliasName>rack|3</AliasName>"), std::string::npos);
    {
        CAddAliasDlg dialog(&window);
        dialog.AliasEdit()->clear();
        dialog.OkButton()->click();
    }
    // The fallback "?" tells an alias stored as empty from a missing key.
    EXPECT_EQ(DialogsConfig().GetText("Common\\AliasName", "?"), "");
    // Clearing the alias is announced too, with an empty suffix, so that the main window can drop
    // the old one.
    EXPECT_EQ(window.m_suffixes, (std::vector<std::string>{"rack|3", ""}));
    {
        CAddAliasDlg dialog(&window);
        dialog.AliasEdit()->setText("never stored");
        dialog.CancelButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_EQ(DialogsConfig().GetText("Common\\AliasName", "?"), "");
    // Still two suffixes: Cancel neither stores the text nor sends a message.
    EXPECT_EQ(window.m_suffixes.size(), 2u);
}

TEST(CAddAliasDlgTest, AtMostTwoHundredCharacters)
{
    CAddAliasDlg dialog;
    dialog.show();
    dialog.AliasEdit()->clear();
    // Real key presses, as a user would type: of the 250 characters the last 50 are dropped.
    QTest::keyClicks(dialog.AliasEdit(), QString(250, 'x'));
    EXPECT_EQ(dialog.AliasEdit()->text().size(), 200);
}

TEST(CAboutDlgTest, ShowsTheProductVersion)
{
    CAboutDlg dialog;
    EXPECT_EQ(dialog.VersionLabel()->text(), ZIRK_TEST_VERSION);
}
