// Every command of the log viewer window, run as a user runs it over a saved log: the list's
// context menu, the module's menu and its toolbar. Each row says what its command does; an
// entry without a row, an entry that is off where its row expects an effect, and a command
// that does nothing all fail.
#include "CNvmFilePane.h"
#include "CTraceDeckToolbar.h"
#include "CommandSweep.h"
#include "TraceDeckWindowFixture.h"
#include "core/CBookmarkStore.h"
#include "core/COmnitraceFileParser.h"
#include "core/CProcessOfflineJob.h"
#include "core/CTextLogSavedJob.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QLineEdit>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>

namespace {

using Ctl = CTraceDeckController;

constexpr uint64_t kMessages = 1600;
constexpr uint64_t kSelected = 1003;

size_t LineCount(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

// The window starts each command on the page of message 1003, that row selected, its panes
// hidden, bookmarks on the nearest earlier message of another kind and on the next message of
// 1003's kind, and 1003's kind not a favourite. A command that empties the list or filters it
// gets a new window afterwards; the columns a command showed or hid are put back.
class TraceDeckCommandSweepTest : public TraceDeckFrameTest {
protected:
    void SetUp() override
    {
        TraceDeckFrameTest::SetUp();
        // As the main window gives a loaded log's devices their filter, and as the program
        // folder holds lfsutil.
        CFilterMgr::Instance().AddNewDefaultFilter(0);
        m_config.SetText("Common\\LfsutilPath", ZIRK_PROGRAM_DIR "/lfsutil");
        m_host.area.resize(1200, 700);
        m_host.area.show();
        ASSERT_TRUE(CTraceDeckToolbar::Load(CTraceDeckToolbar::kResourceId, m_toolbar));
        m_manager->UseToolBar(m_toolbar);
        AnnounceLog(kMessages);
    }
    void TearDown() override
    {
        TraceDeckFrameTest::TearDown();
        CFilterMgr::Instance().DeleteOldFilter(0);
    }

    void Prepare()
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        if (!m_frame || m_renew || Rows() == 0)
            Renew();
        ASSERT_NE(m_frame, nullptr);
        RestoreColumns();
        for (int pane : {CTraceDeckFrm::TextPane, CTraceDeckFrm::StructurePane, CTraceDeckFrm::NvmPane})
            m_frame->PaneWidget(pane)->hide();
        ShowSelected();
        if (HasFatalFailure())
            return;
        PickNeighbours();
        if (HasFatalFailure())
            return;
        SetBookmarks();
        if (m_favorites.Find(static_cast<uint32_t>(m_kind)))
            m_favorites.DelSignal(static_cast<uint32_t>(m_kind));
    }
    // Each change of the bookmarks is written to their file: only a changed set is set again.
    void SetBookmarks()
    {
        CBookmarkStore* store = m_frame->Controller()->BookmarkStore();
        ASSERT_NE(store, nullptr);
        const CBookmarkStore::Records& marks = store->GetBookmarks();
        if (marks.size() == 2 && marks.count(m_otherKind) && marks.count(m_sameKind))
            return;
        store->DeleteAll();
        store->Add(m_otherKind, "before", "", false);
        store->Add(m_sameKind, "same kind", "", false);
        ASSERT_TRUE(store->WaitIdle(std::chrono::seconds(10)));
    }
    // Back on 1003's page, that row selected; the page is read again only when another shows.
    void ShowSelected()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return Settled(); }, 20000));
        const auto page = std::make_pair(Number(0), Number(Rows() - 1));
        if (page == m_page) {
            for (int row = 0; row < Rows(); ++row)
                if (Number(row) == kSelected)
                    m_frame->SelectRow(row, row);
        } else {
            m_frame->Controller()->GoTo(kSelected);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return Settled() && SelectedNumber() == kSelected; }, 20000));
        m_page = {Number(0), Number(Rows() - 1)};
        ASSERT_TRUE(m_page.first > 0 && m_page.second < kMessages - 1) << "paging needs pages before and after";
    }
    void Renew()
    {
        if (m_frame)
            Close(m_frame);
        CFilterMgr::Instance().OpenEntireFilter();
        m_frame = Open();
        m_renew = false;
        if (m_frame)
            m_shownColumns = ShownColumns();
    }
    // The selected row's kind, the next message of that kind and the nearest earlier one of
    // another kind.
    void PickNeighbours()
    {
        const std::vector<int> kinds = Kinds();
        const int selected = m_frame->SelectedRow();
        m_kind = kinds[static_cast<size_t>(selected)];
        ASSERT_NE(m_kind, 0) << "1003 has no message id";
        m_sameKind = m_otherKind = 0;
        for (int row = selected + 1; row < Rows() && !m_sameKind; ++row)
            if (kinds[static_cast<size_t>(row)] == m_kind)
                m_sameKind = Number(row);
        for (int row = selected - 1; row >= 0 && !m_otherKind; --row)
            if (kinds[static_cast<size_t>(row)] != m_kind)
                m_otherKind = Number(row);
        ASSERT_TRUE(m_sameKind && m_otherKind) << "no later message of 1003's kind or no earlier one of another";
    }

    int Rows() const { return m_frame->List()->Model().rowCount(); }
    uint64_t Number(int row) const { return m_frame->List()->Model().MessageNo(row); }
    // The message id of each row (0 for a row without one).
    std::vector<int> Kinds() const
    {
        std::vector<int> kinds(static_cast<size_t>(Rows()), 0);
        for (const auto& [row, id] : m_frame->Controller()->RowTable())
            if (row >= 0 && row < Rows())
                kinds[static_cast<size_t>(row)] = id;
        return kinds;
    }
    // Rows shown, no page being read and no export running: a paging command would be dropped
    // while a page is read, and an export refused while the last one still finishes (its file
    // is complete a moment before the job is free).
    bool Settled() const
    {
        const CProcessOfflineJob* job = m_frame->Controller()->OfflineJob();
        const CTextLogSavedJob* saving = m_frame->Controller()->SaveJob();
        return Rows() > 0 && !m_frame->Controller()->IsBusy() && job && job->GetPageReader() &&
               !job->GetPageReader()->IsBusy() && !(saving && saving->IsBusy());
    }
    uint64_t SelectedNumber() const
    {
        const int row = m_frame->SelectedRow();
        return row < 0 ? UINT64_MAX : Number(row);
    }
    bool Bookmarked(uint64_t number) const
    {
        CBookmarkStore* store = m_frame->Controller()->BookmarkStore();
        return store && store->GetBookmarks().count(number) > 0;
    }
    std::vector<std::string> ShownColumns() const
    {
        std::vector<std::string> shown;
        for (const DefMenu& entry : m_frame->List()->ColumnMenu())
            if (entry.Shown)
                shown.push_back(entry.Name);
        return shown;
    }
    void RestoreColumns()
    {
        for (const DefMenu& entry : std::vector<DefMenu>(m_frame->List()->ColumnMenu()))
            if (entry.Shown != (std::find(m_shownColumns.begin(), m_shownColumns.end(), entry.Name) !=
                                m_shownColumns.end()))
                m_frame->List()->ToggleColumn(entry.Position);
        ASSERT_EQ(ShownColumns(), m_shownColumns);
    }
    // A row of that message id is on the page.
    bool OnPage(int kind) const
    {
        const std::vector<int> kinds = Kinds();
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    }
    bool ColumnShown(const std::string& name) const
    {
        const auto shown = ShownColumns();
        return std::find(shown.begin(), shown.end(), name) != shown.end();
    }

    // Watches of the rows.
    std::function<std::function<bool()>()> Page(std::function<bool(uint64_t first, uint64_t last)> moved)
    {
        return [this, moved] {
            const uint64_t first = Number(0), last = Number(Rows() - 1);
            return std::function<bool()>(
                [this, moved, first, last] { return Settled() && moved(first, last) && Number(0) != first; });
        };
    }
    std::function<std::function<bool()>()> Selects(uint64_t number)
    {
        return [this, number] {
            return std::function<bool()>([this, number] { return Settled() && SelectedNumber() == number; });
        };
    }

    std::vector<zirktest::CommandRow> Table()
    {
        using zirktest::Becomes;
        using zirktest::Changes;
        using zirktest::Off;
        using zirktest::PickFile;
        using zirktest::Press;
        using zirktest::Writes;
        const std::string dir = m_dir.Path();
        // An export has the header, an empty line and a line for every message.
        auto exported = [](const std::string& text) { return LineCount(text) == kMessages + 2; };
        auto typed = [](const char* text) {
            return [text](QDialog& dialog) { dialog.findChild<QLineEdit*>()->setText(QString::fromUtf8(text)); };
        };
        auto copied = [] {
            QGuiApplication::clipboard()->clear();
            return std::function<bool()>(
                [] { return QGuiApplication::clipboard()->text().contains(QString::number(kSelected)); });
        };
        auto emptied = [this] {
            m_renew = true;
            return std::function<bool()>([this] { return Rows() == 0; });
        };
        auto filtered = [this] {
            m_renew = true;
            return std::function<bool()>([this] { return Settled() && !OnPage(m_kind); });
        };
        auto imageListed = [this] {
            auto* pane = static_cast<CNvmFilePane*>(m_frame->PaneWidget(CTraceDeckFrm::NvmPane));
            QTreeWidgetItem* root = pane->Tree().topLevelItem(0);
            return pane->isVisible() && root && root->childCount() > 0;
        };
        std::vector<zirktest::CommandRow> rows = {
            {Ctl::CmdCopy, Changes("copies the selected row", copied)},
            {Ctl::CmdFind, zirktest::Shows("Search Dialog")},
            {Ctl::CmdFileStart, Changes("shows the log's first page", Page([this](uint64_t, uint64_t) {
                                            return Number(0) == 0;
                                        }))},
            {Ctl::CmdPrevPage, Changes("shows the page before", Page([this](uint64_t first, uint64_t) {
                                           return Number(0) < first;
                                       }))},
            {Ctl::CmdNextPage, Changes("shows the page after", Page([this](uint64_t, uint64_t last) {
                                           return Number(0) > last;
                                       }))},
            {Ctl::CmdFileEnd, Changes("shows the log's last page", Page([this](uint64_t, uint64_t) {
                                          return Number(Rows() - 1) == kMessages - 1;
                                      }))},
            {Ctl::CmdGoTo,
             Changes("selects the message asked for", Selects(1550), {Press("Go to index", "OK", typed("1550"))})},
            {Ctl::CmdSavePageAsText,
             Writes(dir + "/page.txt",
                    [](const std::string& text) { return text.find(std::to_string(kSelected)) != std::string::npos; },
                    {PickFile("Save Page As Text", dir + "/page.txt")})},
            {Ctl::CmdSaveAllAsText,
             Writes(dir + "/all.txt", exported,
                    {PickFile("Save As Text", dir + "/all.txt"), Press("Select Columns", "Save")})},
            {Ctl::CmdSaveAllAsCsv,
             Writes(dir + "/all.csv", exported,
                    {PickFile("Save As CSV", dir + "/all.csv"), Press("Select Columns", "Save")})},
            {Ctl::CmdToggleBookmark, Becomes("bookmarks the selected row", [this] { return Bookmarked(kSelected); },
                                             {Press("Dialog", "OK", typed("swept"))})},
            {Ctl::CmdViewBookmarks, zirktest::Shows("Bookmark")},
            {Ctl::CmdNextBookmark, Changes("selects the next bookmark", [this] { return Selects(m_sameKind)(); })},
            {Ctl::CmdPrevBookmark, Changes("selects the bookmark before", [this] { return Selects(m_otherKind)(); })},
            {Ctl::CmdBookmarkSame, Becomes("bookmarks every message of the row's kind", [this] {
                 return Bookmarked(kSelected) && m_frame->Controller()->BookmarkStore()->GetBookmarks().size() > 3;
             })},
            {Ctl::CmdUnbookmarkSame, Becomes("removes the bookmarks of the row's kind", [this] {
                 return !Bookmarked(m_sameKind) && Bookmarked(m_otherKind);
             })},
            {Ctl::CmdShowAsn1Pane, Becomes("shows the ASN1/NAS pane", [this] { return m_frame->IsTextPaneVisible(); })},
            {Ctl::CmdShowStructPane,
             Becomes("shows the Structure pane", [this] { return m_frame->IsStructPaneVisible(); })},
            {Ctl::CmdAddFavorite, Becomes("makes the row's kind a favourite", [this] {
                 return m_favorites.Find(static_cast<uint32_t>(m_kind)) == 1;
             })},
            {Ctl::CmdAddToFilter, Changes("takes the row's kind out of the list", filtered)},
            {Ctl::CmdOpenFs, Becomes("lists the image's files in the Nvm List pane", imageListed,
                                     {PickFile("Open", ZIRK_PROGRAM_DIR "/samples/sample.fs")})},
            {Ctl::CmdLogColor, Off("the sample colours are those of MV400 logs; this log is MV220")},
            {Ctl::CmdStart, Off("recording is online only")},
            {Ctl::CmdPause, Off("recording is online only")},
            {Ctl::CmdStop, Off("recording is online only")},
            {Ctl::CmdClearLog, Changes("empties the list", emptied)},
        };
        const char* columns[] = {"Debug Level", "Device",    "Hex",     "Index", "Length",  "Message",
                                 "ModuleName",  "OwnerName", "PC Time", "SFN",   "SubName", "UE Time"};
        for (unsigned i = 0; i < std::size(columns); ++i) {
            const std::string name = columns[i];
            rows.push_back({Ctl::CmdColumnFirst + i, Changes("shows or hides the column " + name, [this, name] {
                                const bool before = ColumnShown(name);
                                return std::function<bool()>(
                                    [this, name, before] { return Settled() && ColumnShown(name) != before; });
                            })});
        }
        return rows;
    }

    std::vector<zirktest::CommandSurface> Surfaces()
    {
        return {
            {"the list's context menu",
             [this] {
                 COmnitraceListCtrl* list = m_frame->List();
                 const QPoint at = list->visualRect(list->currentIndex()).center();
                 QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
                 QApplication::sendEvent(list->viewport(), &click);
                 std::vector<QAction*> entries = zirktest::MenuEntries(*m_frame->ContextMenu());
                 m_frame->ContextMenu()->hide();
                 return entries;
             }},
            {"the module's menu", [this] { return zirktest::MenuBarEntries(*m_template->SharedMenu()); }},
            {"the toolbar", [this] { return zirktest::ToolBarEntries(m_toolbar); }},
        };
    }

    QToolBar m_toolbar;
    CTraceDeckFrm* m_frame = nullptr;
    bool m_renew = false;
    std::vector<std::string> m_shownColumns;
    std::pair<uint64_t, uint64_t> m_page; // 1003's page: its first and last message
    int m_kind = 0;
    uint64_t m_sameKind = 0;  // the next message of the selected row's kind
    uint64_t m_otherKind = 0; // the nearest earlier message of another kind
};

TEST_F(TraceDeckCommandSweepTest, EveryCommandOfTheWindowHasItsEffectOnASavedLog)
{
    zirktest::RunCommandSweep(Surfaces(), Table(), [this] { Prepare(); });
    EXPECT_EQ(m_services.Notifier().Shown(), std::vector<std::string>{}) << "no command failed with a message";
}
