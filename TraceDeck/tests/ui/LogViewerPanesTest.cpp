// The log viewer's list and panes under the offscreen platform: the list's header, font and
// cell selection as the user drives them, and the NVM file pane
// running the real lfsutil on the sample image into a real structure pane.
#include "CNvmFilePane.h"
#include "COmnitraceListCtrl.h"
#include "CSuePane.h"
#include "FileDialogsDouble.h"
#include "IOmnitraceListOwner.h"
#include "core/CListColumn.h"
#include "core/CNvmImageBrowser.h"
#include "core/CTaskThread.h"
#include "ui/CQueuedPoster.h"

#include <SampleDatabaseSupport.h>
#include <ZirkTestSupport.h>

#include "Sue/CSueDataManager.h"
#include "core/CXMLAdapter.h"
#include "core/INotifier.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>

namespace {

// Keeps just the text of a message, in call order; the second string and the icon are dropped.
// Comparing the whole vector therefore also proves that no further message was shown.
class RecordingNotifier : public INotifier {
public:
    void ShowMessage(const std::string& text, const std::string&, Icon) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

// Every callback appends and none overwrites, so back() is the latest call, and comparing a whole
// vector shows how often the list called as well as with what.
class RecordingOwner : public IOmnitraceListOwner {
public:
    void OnHeaderChanged(const std::vector<HeaderItem>& header) override { headers.push_back(header); }
    void OnCellClicked(const std::string& columnText, int row) override { clicks.emplace_back(columnText, row); }
    void OnShowMessage(uint64_t messageNo) override { shown.push_back(messageNo); }
    void OnContextMenu(const QPoint&, int row) override { menuRows.push_back(row); }
    std::vector<std::vector<HeaderItem>> headers;
    std::vector<std::pair<std::string, int>> clicks;
    std::vector<uint64_t> shown;
    std::vector<int> menuRows;
};

// Five rows under three columns, in a window that is really shown, because the tests aim mouse
// events at cell positions.
class ListTest : public ::testing::Test {
public:
    void SetUp() override
    {
        m_list.SetOwner(&m_owner);
        m_list.SetColumnMenu({{"Index", true, 0}, {"Message", true, 1}, {"UE Time", true, 2}});
        m_list.SetHeader({{"Index", 0, 80}, {"Message", 1, 200}, {"UE Time", 2, 120}});
        // The message numbers start at 2^40, far from the row indexes 0 to 4 and too large for 32
        // bits. A callback that passed the row, or a shortened number, would not match.
        for (uint64_t i = 0; i < 5; ++i)
            m_list.Model().AddRow((1ull << 40) + i, {std::to_string(i), "msg" + std::to_string(i), "t" + std::to_string(i)},
                                  0x66CC66);
        m_list.resize(600, 300);
        m_list.show();
        // The mouse tests need laid-out cells. A fatal failure here keeps the test body from
        // running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_list));
    }
    // The centre of a cell in viewport coordinates, where the mouse events are sent. It takes the
    // model's column, so it still finds the cell after a section has been moved on screen.
    QPoint Cell(int row, int column) { return m_list.visualRect(m_list.Model().index(row, column)).center(); }

    // Declared before the list, which holds a pointer to it: members are destroyed in reverse
    // order, so the owner outlives the list.
    RecordingOwner m_owner;
    COmnitraceListCtrl m_list;
    // The window core's file worker, as the frame hands it to the list.
    CTaskThread m_fileTasks{"ListTestFile", CQueuedPoster::For(&m_list)};
};

// With Index and UE Time off, Message is the last column. Toggling that one off as well may not
// leave an empty header, so Index returns in its place, 80 pixels wide as in SetUp.
TEST_F(ListTest, HidingTheLastColumnBringsBackIndex)
{
    m_list.ToggleColumn(0);
    m_list.ToggleColumn(2);
    ASSERT_EQ(m_list.Model().Columns(), std::vector<std::string>{"Message"});
    m_list.ToggleColumn(1);
    EXPECT_EQ(m_list.Model().Columns(), std::vector<std::string>{"Index"});
    EXPECT_EQ(m_list.horizontalHeader()->sectionSize(0), 80);
    // back() on an empty vector is undefined, so the test has to stop here if the owner was never
    // told.
    ASSERT_FALSE(m_owner.headers.empty());
    EXPECT_EQ(m_owner.headers.back().front().Name, "Index");
}

TEST_F(ListTest, ADividerDraggedToZeroLeavesTenPixels)
{
    // resizeSection stands in for the drag. It asks for 0, and the column must end at 10, so that
    // it cannot vanish.
    m_list.horizontalHeader()->resizeSection(1, 0);
    EXPECT_EQ(m_list.horizontalHeader()->sectionSize(1), 10);
}

// A size of 40 is held to 16 pixels while the long face name is kept whole. InitFont then takes
// both size and name from the config.
TEST_F(ListTest, FontSizes)
{
    m_list.SetFont("Some Face Name Much Longer Than Thirty-One Characters", 40);
    EXPECT_EQ(m_list.font().pixelSize(), 16);
    EXPECT_EQ(m_list.font().family(), "Some Face Name Much Longer Than Thirty-One Characters");
    zirktest::TempDir dir;
    CXMLAdapter config(dir / "zirk.xml");
    config.SetText("Common\\UIFontSize", "12");
    config.SetText("Common\\UIFontName", "DejaVu Serif");
    m_list.InitFont(config);
    EXPECT_EQ(m_list.font().family(), "DejaVu Serif");
    EXPECT_EQ(m_list.RowHeight(), 24);
    // Row 0 was added in SetUp, before the font changed, so this shows that existing rows take the
    // new height too.
    EXPECT_EQ(m_list.rowHeight(0), 24);
}

// The shipped column catalogue gives the index room for seven digits at the default font, as
// the list fits a column to its texts.
TEST(ShippedColumnsTest, TheIndexColumnFitsASevenDigitIndexAtTheDefaultFont)
{
    CListColumn columns;
    columns.SetConfigFolders({ZIRK_SOURCE_DIR "/samples/config"}, "");
    ASSERT_TRUE(columns.LoadColsData());
    columns.InitColumns();
    columns.BuildCurrentColumns();
    // Stays 0 if the catalogue has no Index column, and the assertion after the loop then fails
    // instead of letting the test compare a width that was never read.
    int shipped = 0;
    for (const CColItem& column : *columns.CurrentColumns())
        if (column.Name == "Index")
            shipped = column.Width;
    ASSERT_GT(shipped, 0);

    COmnitraceListCtrl list; // at the default font
    // Index starts at 10 pixels, too narrow for seven digits, so the width read at the end comes
    // from AutoSizeColumn and not from this header.
    list.SetHeader({{"Index", 0, 10}, {"Message", 1, 200}});
    // Digits can differ in width in a proportional font, so several seven-digit numbers are
    // measured and the widest decides.
    for (uint64_t number : {9999999ull, 8888888ull, 1234567ull})
        list.Model().AddRow(number, {std::to_string(number), "msg"}, 0x66CC66);
    list.AutoSizeColumn(0);
    // The shipped width may be larger than the fitted one, but not smaller, or the digits would be
    // cut.
    EXPECT_GE(shipped, list.horizontalHeader()->sectionSize(0));
}

TEST_F(ListTest, MouseSelectionCopyAndClicks)
{
    // Message first, then Index: a drag from Message to Index covers both; the copy goes in
    // list-column order.
    m_list.horizontalHeader()->moveSection(1, 0);
    ASSERT_FALSE(m_owner.headers.empty());
    // The drag runs upwards, from row 3 to row 1, yet the copy below lists rows 1 to 3 downwards.
    // UE Time lies outside the dragged rectangle and is left out.
    QTest::mousePress(m_list.viewport(), Qt::LeftButton, {}, Cell(3, 1));
    QTest::mouseMove(m_list.viewport(), Cell(1, 0));
    QTest::mouseRelease(m_list.viewport(), Qt::LeftButton, {}, Cell(1, 0));
    EXPECT_EQ(m_list.CopySelection(), "1\tmsg1\n2\tmsg2\n3\tmsg3");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1\tmsg1\n2\tmsg2\n3\tmsg3");
    ASSERT_FALSE(m_owner.clicks.empty());
    // The last click reported is the cell where the button was released, Index in row 1, not the
    // cell in row 3 where the drag began.
    EXPECT_EQ(m_owner.clicks.back(), (std::pair<std::string, int>("Index", 1)));

    QTest::mouseClick(m_list.viewport(), Qt::LeftButton, Qt::ControlModifier, Cell(4, 2));
    EXPECT_TRUE(m_list.Selection().IsSelected(4, 2));
    QTest::mouseDClick(m_list.viewport(), Qt::LeftButton, {}, Cell(4, 2));
    // The owner gets the message number, 2^40 + 4 for row 4, and not the row. The vector holds one
    // entry, so the drag and the single click before did not ask to show a message.
    EXPECT_EQ(m_owner.shown, std::vector<uint64_t>{(1ull << 40) + 4});

    // The event is built by hand with the position in both viewport and global coordinates, and
    // sent straight to the viewport. The owner must be told row 2, the one under that point.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, Cell(2, 0), m_list.viewport()->mapToGlobal(Cell(2, 0)));
    QCoreApplication::sendEvent(m_list.viewport(), &menu);
    EXPECT_EQ(m_owner.menuRows, std::vector<int>{2});
}

// The return value tells only whether the save could be handed to the worker: false without one,
// true even when the file later cannot be opened. That later failure arrives as a message.
TEST_F(ListTest, SavePageWritesTheRowsOrSaysItCannot)
{
    zirktest::TempDir dir;
    RecordingNotifier notifier;
    m_list.SetNotifier(&notifier);
    EXPECT_FALSE(m_list.SavePageAsText(dir / "page.txt")) << "no file worker";
    m_list.SetFileTasks(&m_fileTasks);
    // Two steps, in this order: wait until the worker has nothing left to do, then deliver the
    // calls it posted to this thread. Without the second step a message from the worker would
    // still be queued when the test looks.
    const auto settle = [this] {
        ASSERT_TRUE(m_fileTasks.WaitIdle(std::chrono::seconds(20)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    };
    ASSERT_TRUE(m_list.SavePageAsText(dir / "page.txt"));
    settle();
    // Binary mode keeps the \r\n pairs as they were written, so the comparison sees the real line
    // ends.
    std::ifstream in(dir / "page.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The 28 characters are 22 for the three names with a tab after each, the last included, 4 for
    // the line end and the blank line, and 2 for the first row's "0" and its tab.
    EXPECT_EQ(text.substr(0, 28), "Index\tMessage\tUE Time\t\r\n\r\n0\t");
    EXPECT_TRUE(m_list.SavePageAsText(dir / "missing/page.txt"));
    settle();
    // Exactly one message: the successful save before it reported nothing, nor did the call made
    // without a worker.
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"Open file error!"});
}

using tdtest::GivenPath;

// Joins a browser that runs the real lfsutil, a file pane and a structure pane. The members are
// declared in the order they need each other: the browser takes the temporary folder's path, and
// the pane takes the browser, the dialogs and the notifier.
class NvmFilePaneTest : public ::testing::Test {
public:
    // Runs once for the whole suite, not before each test.
    static void SetUpTestSuite() { ASSERT_TRUE(zirktest::LoadSampleDatabase(ZIRK_PROGRAM_DIR)); }
    // The data manager is reached through Instance() and outlives the fixture, so its lists are
    // reset after each test instead of being carried into the next.
    void TearDown() override { CSueDataManager::Instance().SetListsAndData(nullptr, nullptr, 0); }

    // lfsutil runs on the browser's thread: waits for it and shows what it handed back.
    static void Settle(CNvmImageBrowser& browser)
    {
        ASSERT_TRUE(browser.WaitIdle(std::chrono::seconds(40)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }

    // Names of the root's direct children in tree order. Before a listing has arrived there is no
    // root, and the result is empty.
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> names;
        const QTreeWidgetItem* root = m_pane.Tree().topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            names.push_back(root->child(i)->text(0).toStdString());
        return names;
    }
    // Writes a shell script that takes the place of lfsutil and returns its path. The stream is a
    // temporary, so the file is closed before chmod makes it executable and before anything runs
    // it.
    std::string Script(const std::string& name, const std::string& body)
    {
        const std::string path = m_temp / name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        chmod(path.c_str(), 0755);
        return path;
    }

    zirktest::TempDir m_temp;
    RecordingNotifier m_notifier;
    GivenPath m_dialogs;
    CSuePane m_structPane{CSueDataManager::Instance(), m_notifier};
    // The callback turns a file's title into the name of its structure. It knows only "phycfg",
    // which becomes "PhyCfgParam_t"; for other titles it returns false and leaves the name alone.
    CNvmImageBrowser m_browser{ZIRK_PROGRAM_DIR "/lfsutil", m_temp.Path(), [](const std::string& title, std::string& name) {
                                   if (title != "phycfg")
                                       return false;
                                   name = "PhyCfgParam_t";
                                   return true;
                               }};
    CNvmFilePane m_pane{m_browser, m_dialogs, m_notifier};
};

TEST_F(NvmFilePaneTest, TheSampleImageListedAndDecoded)
{
    m_pane.SetStructPane(&m_structPane);
    m_dialogs.path = "";
    EXPECT_FALSE(m_pane.OpenFs());
    m_dialogs.path = ZIRK_PROGRAM_DIR "/samples/sample.fs";
    ASSERT_TRUE(m_pane.OpenFs());
    // OpenFs returning true means that the run was started. The tree is still empty because the
    // result reaches this thread only when Settle delivers it.
    EXPECT_EQ(m_pane.Tree().topLevelItemCount(), 0) << "lfsutil runs on the browser's thread";
    Settle(m_browser);
    EXPECT_EQ(m_pane.Tree().topLevelItem(0)->text(0), "fs_root");
    EXPECT_TRUE(m_pane.Tree().topLevelItem(0)->isExpanded());
    EXPECT_EQ(Listed(), (std::vector<std::string>{"backup", "bandlist.bin", "factory.dat", "mwconfig.nvm", "phycfg.nvm",
                                                  "uepsconfig.nvm"}));

    // A click on the root does nothing; a file fills the structure pane, and again.
    m_pane.Tree().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_pane.Tree()));
    // The pointer is used for the clicks below, which is possible because opening a file does not
    // list the image again.
    const QTreeWidgetItem* root = m_pane.Tree().topLevelItem(0);
    QTest::mouseClick(m_pane.Tree().viewport(), Qt::LeftButton, {},
                      m_pane.Tree().visualItemRect(root).center());
    EXPECT_EQ(m_structPane.Document().Rows().Root(), nullptr);
    // The pane is cleared before each click, so the second round proves that clicking the item
    // already current loads the file once more.
    for (int again = 0; again < 2; ++again) {
        m_structPane.Clear();
        QTest::mouseClick(m_pane.Tree().viewport(), Qt::LeftButton, {},
                          m_pane.Tree().visualItemRect(root->child(3)).center());
        Settle(m_browser);
        // An assertion that ends the test, since the next line dereferences the root.
        ASSERT_NE(m_structPane.Document().Rows().Root(), nullptr) << again;
        EXPECT_EQ(m_structPane.Document().Rows().Root()->texts[0], "mwconfig");
    }
    m_pane.OpenFile("phycfg.nvm");
    Settle(m_browser);
    EXPECT_EQ(m_structPane.Document().Rows().Root()->texts[0], "PhyCfgParam_t");
    // Checked before the file without a definition is opened, so the message expected below can
    // come only from that one.
    EXPECT_TRUE(m_notifier.messages.empty());
    m_pane.OpenFile("factory.dat");
    Settle(m_browser);
    EXPECT_EQ(m_notifier.messages, std::vector<std::string>{"Can't find the definition of factory.dat."});
}

// Both scripts yield no usable entry: one prints only "." and "..", the other fails. The tree
// filled beforehand must survive each, and only the failure is reported.
TEST_F(NvmFilePaneTest, ListingsThatChangeNothing)
{
    // No such image is created; the scripts ignore their arguments, so any path does.
    m_dialogs.path = "image.fs";
    const struct {
        const char* title;
        std::string program;
        std::vector<std::string> messages;
    } cases[] = {
        {"only dot entries", Script("dots", "printf 'd 0 .\\nd 0 ..\\n'\n"), {}},
        {"a failing lfsutil", Script("failing", "echo 'lfsutil: no image' >&2; exit 1\n"), {"Get lfs/nv file list failed!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        m_notifier.messages.clear();
        // A browser and a pane of its own for each case, because the program to run is given at
        // construction. No file is opened here, so there is no callback for structure names.
        CNvmImageBrowser browser(c.program, m_temp.Path(), nullptr);
        CNvmFilePane pane(browser, m_dialogs, m_notifier);
        pane.FillFileTree({"keep.nvm"});
        // True for the failing script as well: its exit code is known only after the run, which
        // Settle waits for.
        EXPECT_TRUE(pane.OpenFs());
        Settle(browser);
        EXPECT_EQ(pane.Tree().topLevelItem(0)->child(0)->text(0), "keep.nvm");
        EXPECT_EQ(m_notifier.messages, c.messages);
    }
}

} // namespace
