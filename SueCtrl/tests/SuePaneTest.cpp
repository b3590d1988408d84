// The structure pane with its tree under the offscreen platform: the in-place editors as a
// user drives them with mouse and keys, Copy, Save As Text read back line by line, and opens
// that fail or come without data.
#include "CSLEdit.h"
#include "CSLTreeComboBox.h"
#include "CSuePane.h"
#include "CSueTreeCtrl.h"

#include <SueTreeTestSupport.h>
#include <ZirkTestSupport.h>

#include "core/INotifier.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>

using namespace suetest;

namespace {

// Struct definitions, then union definitions, then an empty third part. The union's members differ
// in width, so the same four bytes read differently: x takes only the first one, 0x44 = 68.
const Definitions kPaneDefs = {
    {R"({"Pair":{"p":{"d":"UINT16","t":"unsigned short"},"q":{"d":"UINT8","t":"unsigned char"}}})",
     R"({"Top":{"a":{"d":"UINT8","t":"unsigned char"},"u":{"d":"U","t":"union"},"in":{"d":"Pair","t":"struct"}}})"},
    {R"({"U":{"x":{"d":"unsigned char","t":"basic"},"y":{"d":"unsigned int","t":"basic"}}})"},
    {}};

// a @0, u @4..7, in.p @8, in.q @10; 12 bytes.
const Bytes kTopBytes = {7, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0x34, 0x12, 9, 0};

// The text's lines between its CR LF pairs; a text that ends in CR LF ends with an empty one.
std::vector<std::string> CrLfLines(const std::string& text)
{
    // A lone LF does not split, so a line ended the wrong way stays joined to the next and fails
    // the comparison.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

// Stands in for the message boxes, which would block a test; keeps the texts in order and drops
// title and icon.
class RecordingNotifier : public INotifier {
public:
    void ShowMessage(const std::string& text, const std::string&, Icon) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

class SuePaneTest : public ::testing::Test {
public:
    void SetUp() override
    {
        LoadDefinitions(kPaneDefs);
        // The four columns take 550 pixels together, so at this width the cells that the tests
        // click lie inside the viewport.
        m_pane.resize(560, 400);
        m_pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_pane));
    }
    // The data manager is one instance shared by the tests, so its lists and data are taken out
    // again before the next one.
    void TearDown() override { CSueDataManager::Instance().SetListsAndData(nullptr, nullptr, 0); }

    CSueTreeCtrl& Tree() { return m_pane.Tree(); }
    // The saved text is written on the document's thread: waits for it and shows its outcome.
    void Settle()
    {
        // When the document's thread is idle its outcome may still be queued for this thread;
        // sending the posted calls delivers it, so notifier messages can be checked right after.
        ASSERT_TRUE(m_pane.Document().WaitIdle(std::chrono::seconds(20)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    int RowOf(const std::string& name)
    {
        // Searches the listed rows only, by their Name text; a row hidden under a closed parent
        // gives -1. The union is found as U, the text shown, not by its key u.
        for (int i = 0; i < m_pane.Document().Rows().Count(); ++i)
            if (m_pane.Document().Rows().ItemAt(i)->texts[0] == name)
                return i;
        return -1;
    }
    QPoint CellCentre(int row, int column)
    {
        // The centre is in viewport coordinates, which is why clicks go to the viewport and not to
        // the tree widget.
        return Tree().visualRect(Tree().model()->index(row, column)).center();
    }
    void Click(const std::string& name, int column)
    {
        const int row = RowOf(name);
        // A fatal assertion leaves only this helper; the calling test goes on and meets its own
        // checks.
        ASSERT_GE(row, 0) << name;
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, CellCentre(row, column));
    }
    Bytes Cached()
    {
        CSueDataManager& manager = CSueDataManager::Instance();
        const uint8_t* at = manager.GetCachedData(manager.GetCachedLength());
        return Bytes(at, at + manager.GetCachedLength());
    }
    // Null both when no editor is open and when the open one is of the other kind, so asserting on
    // it checks the kind as well.
    CSLEdit* EditBox() { return qobject_cast<CSLEdit*>(Tree().Editor()); }
    CSLTreeComboBox* DropDown() { return qobject_cast<CSLTreeComboBox*>(Tree().Editor()); }

    RecordingNotifier m_notifier;
    CSuePane m_pane{CSueDataManager::Instance(), m_notifier};
};

// One way a user can end, or fail to end, an edit: the act to perform, then the signals, editor
// state, bytes and union member that must result.
struct EditorCase {
    const char* title;
    bool editMode;
    std::function<void(SuePaneTest&)> act;
    std::vector<int> itemsSeen; // the items of the edits the owner was told of
    // An editor is open afterwards (Either: the platform's focus rules decide).
    enum { Closed, Open, Either } editor;
    Bytes bytes;                // the cached buffer afterwards
    const char* unionMember = "x";
};

class SuePaneEditorTest : public SuePaneTest {
public:
    void Run(const EditorCase& c)
    {
        // Opening again puts the original bytes back, so a write by one case does not reach the
        // next. The result is the 12 bytes of Top.
        ASSERT_EQ(m_pane.OpenStructName("Top", kTopBytes.data(), static_cast<int>(kTopBytes.size())), 12);
        Tree().SetEditMode(c.editMode);
        // Attached after the open and before the act, so it records just the edits of this case.
        QSignalSpy seen(&Tree(), &CSLTreeCtrl::LabelEditEnded);
        c.act(*this);
        QCoreApplication::processEvents();
        std::vector<int> items;
        for (const QList<QVariant>& call : seen)
            items.push_back(call.at(0).toInt());
        EXPECT_EQ(items, c.itemsSeen);
        if (c.editor != EditorCase::Either) {
            EXPECT_EQ(Tree().Editor() != nullptr, c.editor == EditorCase::Open);
        }
        EXPECT_EQ(m_pane.Document().Rows().ItemAt(RowOf("U"))->texts[1], c.unionMember);
        EXPECT_EQ(Cached(), c.bytes);
        Tree().EndEdit();
    }
};

Bytes With(size_t at, uint8_t byte)
{
    // The expected buffer after a one byte write: With(0, 0x10) is kTopBytes with a's 7 replaced
    // by 16.
    Bytes bytes = kTopBytes;
    bytes[at] = byte;
    return bytes;
}

TEST_F(SuePaneEditorTest, EditorsAsTheUserDrivesThem)
{
    const EditorCase cases[] = {
        {"Escape in the drop-down writes nothing and tells item -1", false,
         [](SuePaneTest& t) {
             t.Click("U", 1);
             ASSERT_TRUE(t.DropDown());
             // The key goes to the open list, the widget that has the focus while the box is
             // dropped down.
             QTest::keyClick(t.DropDown()->view(), Qt::Key_Escape);
         },
         {-1}, EditorCase::Either, kTopBytes},
        {"an emptied edit box stays open on Return", true,
         [](SuePaneTest& t) {
             t.Click("a", 2);
             ASSERT_TRUE(t.EditBox());
             t.EditBox()->clear();
             QTest::keyClick(t.EditBox(), Qt::Key_Return);
         },
         {}, EditorCase::Open, kTopBytes},
        {"an unchanged text closes without a write", true,
         [](SuePaneTest& t) {
             t.Click("a", 2);
             ASSERT_TRUE(t.EditBox());
             EXPECT_EQ(t.EditBox()->text(), "7");
             QTest::keyClick(t.EditBox(), Qt::Key_Return);
         },
         {}, EditorCase::Closed, kTopBytes},
        {"a changed text writes once", true,
         [](SuePaneTest& t) {
             t.Click("a", 2);
             ASSERT_TRUE(t.EditBox());
             // Hexadecimal input is taken though the cell shows decimals: 0x10 lands as byte 16 at
             // offset 0, where a lies. Row 1 is a, after Top at row 0, hence item 1.
             t.EditBox()->setText("0x10");
             QTest::keyClick(t.EditBox(), Qt::Key_Return);
             // Losing the focus afterwards sends nothing more.
             t.Tree().setFocus();
         },
         {1}, EditorCase::Closed, With(0, 0x10)},
        {"a Type click while an editor is open opens no second drop-down", true,
         [](SuePaneTest& t) {
             t.Click("a", 2);
             QWidget* first = t.Tree().Editor();
             ASSERT_TRUE(first);
             t.Click("U", 1);
             // Comparing pointers shows that the first editor survived, not just that some editor
             // is open.
             EXPECT_EQ(t.Tree().Editor(), first);
         },
         {}, EditorCase::Open, kTopBytes},
        {"a Value click outside edit mode opens nothing", false, [](SuePaneTest& t) { t.Click("a", 2); }, {},
         EditorCase::Closed, kTopBytes},
        {"choosing a member in the drop-down switches the union", false,
         [](SuePaneTest& t) {
             t.Click("U", 1);
             ASSERT_TRUE(t.DropDown());
             EXPECT_EQ(t.DropDown()->currentText(), "x");
             // Down moves from x to y and Return chooses it. The switch changes how the bytes are
             // read, not the bytes, so the buffer is expected unchanged.
             QTest::keyClick(t.DropDown()->view(), Qt::Key_Down);
             QTest::keyClick(t.DropDown()->view(), Qt::Key_Return);
             EXPECT_GE(t.RowOf("y"), 0);
         },
         {2}, EditorCase::Closed, kTopBytes, "y"},
    };
    for (const EditorCase& c : cases) {
        SCOPED_TRACE(c.title);
        Run(c);
    }
}

TEST_F(SuePaneTest, CopyGivesTheSelectedRowsTextsOrLeavesTheClipboard)
{
    m_pane.OpenStructName("Top", kTopBytes.data(), static_cast<int>(kTopBytes.size()));
    QGuiApplication::clipboard()->setText("before");
    Tree().setFocus(); // Qt makes a row current then, but selects none
    EXPECT_FALSE(m_pane.CopySelectedRow()) << "nothing selected";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");

    Click("in", 0);
    ASSERT_TRUE(m_pane.CopySelectedRow());
    // Four texts joined by three blanks: this row has neither value nor description, so two blanks
    // end the line.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "in Pair  ");
    Click("a", 0);
    ASSERT_TRUE(m_pane.CopySelectedRow());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a unsigned char 7 ");
    Tree().clearSelection();
    EXPECT_FALSE(m_pane.CopySelectedRow()) << "the selection cleared";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a unsigned char 7 ");
}

TEST_F(SuePaneTest, SavedTextHasOneLinePerRowEndedByCrLf)
{
    zirktest::TempDir dir;
    const std::string path = dir / "tree.txt";
    // Nothing is open yet, so the save is refused and told at once, without the document's thread.
    EXPECT_FALSE(m_pane.SaveAsTextTo(path));
    EXPECT_EQ(m_notifier.messages, (std::vector<std::string>{"Can't get tree item data or tree is null!"}));
    m_pane.OpenStructName("Top", kTopBytes.data(), static_cast<int>(kTopBytes.size()));
    ASSERT_TRUE(m_pane.SaveAsTextTo(path));
    Settle();

    // One tab for each level below the top, then the four texts joined by comma and blank. p is
    // 0x34, 0x12 read low byte first: 0x1234 = 4660.
    EXPECT_EQ(CrLfLines(zirktest::ReadFile(path)), (std::vector<std::string>{"Top, , , ",
                                                                          "\ta, unsigned char, 7, ",
                                                                          "\tU, x, , ",
                                                                          "\t\tx, unsigned char, 68, ",
                                                                          "\tin, Pair, , ",
                                                                          "\t\tp, unsigned short, 4660, ",
                                                                          "\t\tq, unsigned char, 9, ",
                                                                          ""}))
        << "every line ends in CR LF, the last one too";

    const std::string blocked = dir / "missing/tree.txt";
    EXPECT_TRUE(m_pane.SaveAsTextTo(blocked)) << "the save starts";
    EXPECT_EQ(m_notifier.messages.size(), 1u) << "the failure is told once the document's thread is done";
    Settle();
    ASSERT_EQ(m_notifier.messages.size(), 2u);
    EXPECT_EQ(m_notifier.messages[1], "Create file " + blocked + " failed! code : 2");
}

// Acts on the next modal dialog of type T as soon as it shows (it runs its own event loop),
// again on later ticks while the act says it is not done.
template <class T>
void WhenModal(std::function<bool(T*)> act)
{
    // Must be armed before the call that opens the dialog, as that call does not return until the
    // dialog ends. The timer frees itself once the act is done; if no such dialog comes up it
    // keeps polling.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        // The cast is null for a modal window of another type, so with two dialogs stacked each
        // poll waits for its own.
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (!act(dialog))
            return;
        poll->stop();
        poll->deleteLater();
    });
    poll->start(10);
}

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps CR LF as written; a missing file reads as an empty text.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(SuePaneTest, SaveAsTextDialogAddsTxtAndConfirmsAnOverwrite)
{
    m_pane.OpenStructName("Top", kTopBytes.data(), static_cast<int>(kTopBytes.size()));
    // Only the tree's first line is compared: it shows that the tree was written, and the full
    // format has its own test.
    const std::string saved = "Top, , , \r\n";
    const struct {
        const char* title;
        const char* typed;
        const char* before; // the file's content before the save; null: no file
        QMessageBox::StandardButton answer;
        const char* file;   // the file that must hold the tree afterwards
        bool replaced;
    } cases[] = {
        {"a name without extension gets .txt", "tree", nullptr, QMessageBox::NoButton, "tree.txt", true},
        {"a typed extension is kept", "tree.log", nullptr, QMessageBox::NoButton, "tree.log", true},
        {"No to the overwrite question keeps the file", "kept", "old", QMessageBox::No, "kept.txt", false},
        {"Yes to it replaces the file", "gone", "old", QMessageBox::Yes, "gone.txt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        zirktest::TempDir dir;
        const std::string file = dir / c.file;
        if (c.before)
            std::ofstream(file, std::ios::binary) << c.before;
        // Shared with the polls, which may outlive this round when a dialog never shows.
        auto asked = std::make_shared<bool>(false);
        // The question comes up only where the file already exists, so only those cases poll for
        // it.
        if (c.answer != QMessageBox::NoButton)
            WhenModal<QMessageBox>([asked, answer = c.answer](QMessageBox* box) {
                *asked = true;
                box->button(answer)->click();
                // After No the file dialog stays open and SaveAsText would not return, so it is
                // cancelled. The zero timer waits until the message box has closed and the file
                // dialog is the active one again.
                if (answer == QMessageBox::No)
                    QTimer::singleShot(0, [] {
                        if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                            files->reject();
                    });
                return true;
            });
        // The name goes into the dialog's name field as typed: selectFile with a whole path now
        // and then left the field empty (the dialog still reading its folder), and Return did nothing.
        WhenModal<QFileDialog>([asked, typed = std::string(c.typed), dir = dir.Path()](QFileDialog* dialog) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name)
                return false;
            dialog->setDirectory(QString::fromStdString(dir));
            name->setText(QString::fromStdString(typed));
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog's own, as Return in its name field
            // Done when the dialog closed or the overwrite question came up; otherwise the accept
            // had no effect and the next tick repeats it.
            return *asked || !dialog->isVisible();
        });
        m_pane.SaveAsText();
        Settle();
        EXPECT_EQ(*asked, c.answer != QMessageBox::NoButton);
        const std::string content = ReadAll(file);
        if (c.replaced)
            EXPECT_EQ(content.substr(0, saved.size()), saved);
        else
            EXPECT_EQ(content, c.before);
    }
    EXPECT_TRUE(m_notifier.messages.empty());
}

TEST_F(SuePaneTest, HexadecimalChosenBeforeTheFirstOpenAppliesToIt)
{
    m_pane.SetHexDisplay(true);
    // No tree yet, so the mode has to be kept for the next open.
    EXPECT_EQ(m_pane.Document().Rows().Root(), nullptr);
    m_pane.OpenStructName("Top", kTopBytes.data(), static_cast<int>(kTopBytes.size()));
    EXPECT_EQ(Tree().model()->index(RowOf("a"), 2).data().toString(), "0x07");
    // A name the database does not know leaves the tree.
    EXPECT_EQ(m_pane.OpenStructName("NoSuchType", kTopBytes.data(), 3), 0);
    // Row 0 is still Top: unlike a refusal by the element budget, an unknown name keeps the tree.
    EXPECT_EQ(Tree().model()->index(0, 0).data().toString(), "Top");
}

TEST_F(SuePaneTest, TipsAndLooks)
{
    m_pane.OpenStructName("Top", kTopBytes.data(), static_cast<int>(kTopBytes.size()));
    std::string words;
    for (int i = 0; i < 60; ++i)
        words += " range" + std::to_string(i);
    CSueDataManager::Instance().SetTips({{"a", "0..255"}, {"U", words}});
    EXPECT_EQ(Tree().TipAt(RowOf("a")), "Value Range: 0..255");
    EXPECT_EQ(Tree().TipAt(RowOf("in")), "");
    const QStringList lines = Tree().TipAt(RowOf("U")).split('\n');
    EXPECT_GT(lines.size(), 1);
    const QFontMetrics metrics(QToolTip::font());
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), CSueTreeCtrl::kTipWidth) << line.toStdString();
    // Line breaks take the place of blanks; joined again and with runs of blanks reduced, the text
    // must have lost no word.
    EXPECT_EQ(lines.join(' ').simplified(), QString::fromStdString("Value Range: " + words).simplified());
    // Tips live in the shared manager and would reach later tests.
    CSueDataManager::Instance().SetTips({});

    EXPECT_EQ(Tree().header()->sectionSize(0), 200);
    EXPECT_EQ(Tree().header()->sectionSize(1), 150);
    EXPECT_EQ(Tree().header()->sectionSize(2), 100);
    EXPECT_EQ(Tree().header()->sectionSize(3), 100);
    QFont font = Tree().font();
    font.setPixelSize(12);
    Tree().setFont(font);
    Tree().ApplyFontRowHeight();
    EXPECT_EQ(Tree().RowHeight(), 24);
    EXPECT_EQ(Tree().visualRect(Tree().model()->index(0, 0)).height(), 24);
    EXPECT_EQ(Tree().header()->font().family(), CSLTreeCtrl::HeaderFamily());

    // The chevron of the top row opens and closes it.
    const QRect top = Tree().visualRect(Tree().model()->index(0, 0));
    // A point 19 pixels from the row's left edge, at half height, falls on the chevron of a level
    // 1 row.
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, QPoint(top.left() + 14 + 5, top.center().y()));
    EXPECT_EQ(m_pane.Document().Rows().Count(), 1);
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, QPoint(top.left() + 14 + 5, top.center().y()));
    // Top, a, U and in; the members under U and in are not listed.
    EXPECT_EQ(m_pane.Document().Rows().Count(), 4);
}

TEST_F(SuePaneTest, ADecodeTheElementBudgetRefusesIsSaidAboveAnEmptyTree)
{
    const Bytes pair = {1, 0, 2, 0};
    // Reads only Pair's definitions, so Top's are still unread when the budget shrinks.
    ASSERT_EQ(m_pane.OpenStructName("Pair", pair.data(), static_cast<int>(pair.size())), 4);
    EXPECT_TRUE(m_pane.NoticeLabel().isHidden());
    // Top's definitions are read now, within a budget too small for them.
    CSueDataManager::Instance().SetElementBudget(2, 0);
    // Top has three members, one more than the budget of 2, so the open fails with 0.
    EXPECT_EQ(m_pane.OpenStructName("Top", kTopBytes.data(), static_cast<int>(kTopBytes.size())), 0);
    // Put back at once, since the manager outlives this test and the later open needs the room.
    CSueDataManager::Instance().SetElementBudget(CSueDataManager::kElementBudget);
    EXPECT_TRUE(m_pane.NoticeLabel().isVisible());
    EXPECT_TRUE(m_pane.NoticeLabel().text().startsWith("Not decoded. Structure Top: more than 2 elements"))
        << m_pane.NoticeLabel().text().toStdString();
    EXPECT_EQ(Tree().model()->rowCount(), 0);
    // The refusal is not remembered: the same open now succeeds, hides the notice and fills the
    // tree.
    ASSERT_EQ(m_pane.OpenStructName("Top", kTopBytes.data(), static_cast<int>(kTopBytes.size())), 12);
    EXPECT_TRUE(m_pane.NoticeLabel().isHidden());
    EXPECT_GT(Tree().model()->rowCount(), 0);
}

TEST_F(SuePaneTest, TheContextMenuAnnouncesItsCommands)
{
    QSignalSpy commands(&m_pane, &CSuePane::CommandRequested);
    QStringList texts;
    for (QAction* action : m_pane.ContextMenu()->actions()) {
        texts << action->text();
        // Triggering the separator, whose text is empty, sends nothing, so five actions give four
        // ids.
        action->trigger();
    }
    EXPECT_EQ(texts, (QStringList{"&Hexadecimal Display", "&Edit Mode", "", "&Copy", "&Save As Text"}));
    std::vector<int> ids;
    for (const QList<QVariant>& call : commands)
        ids.push_back(call.at(0).toInt());
    EXPECT_EQ(ids, (std::vector<int>{32771, 32774, 32772, 32773}));
}

} // namespace
