// The signalling viewer as the main program runs it: its library loaded by the module host, a
// saved log of the sample database announced by the log loader, the list read through Qt.
#include "BlockingTshark.h"
#include "CMainFrame.h"
#include "CModuleHost.h"
#include "DbTestSupport.h"
#include "FakeLogLoaderImc.h"
#include "ImcTestSupport.h"

#include "SampleSignallingSupport.h"
#include "core/CImcBulidIn.h"
#include "core/CNotifierHost.h"
#include "core/CXMLAdapter.h"
#include "core/ImcMessages.h"
#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr const char* kProgramDir = ZIRK_PROGRAM_DIR;

bool LoadDatabase(const std::string& file)
{
    CDatabaseKey key;
    std::string error;
    if (!CDatabaseKey::LoadFile(std::string(kProgramDir) + "/config/dbkey", key, error))
        return false;
    CDataReader& reader = *CDataReader::Instance(0);
    reader.SetKey(key);
    return reader.LoadDataBase(std::string(kProgramDir) + "/" + file);
}

template <class Condition>
bool EventuallyWithEvents(Condition condition)
{
    return zirktest::Eventually([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

std::vector<std::string> Headers(const QAbstractItemModel& model)
{
    std::vector<std::string> names;
    for (int i = 0; i < model.columnCount(); ++i)
        names.push_back(model.headerData(i, Qt::Horizontal).toString().toStdString());
    return names;
}

} // namespace

TEST(CallflowDeskModuleTest, ASavedLogThroughTheModuleHost)
{
    zirktest::TempDir dir;
    // A box left open would stop the test: what earlier tests left queued (their boxes of a
    // start without a database) is dropped, and what would be shown now is kept instead.
    QCoreApplication::removePostedEvents(nullptr, 0);
    auto notifier = std::make_shared<dbtest::RecordingNotifier>();
    CNotifierHost::Instance().Set(notifier);
    CXMLAdapter::Instance().SetBool("Common\\IsOnline", false);
    CXMLAdapter::Instance().SetBool("CallflowDesk\\Pane\\Visible", true);
    ASSERT_TRUE(LoadDatabase("DB/reports.txt"));
    std::string error;
    const std::string log = dir / "saved.otr";
    ASSERT_TRUE(samplesig::WriteLog(kProgramDir, log, 300, error)) << error;

    zirktest::FakeLogLoaderImc loader;
    loader.AnnounceLog(log, {0}, {1}, true);
    auto frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->Create());
    CNotifierHost::Instance().Set(notifier); // the main window put its own in
    frame->show();
    frame->Modules().SetModuleFolder(kProgramDir);
    frame->Modules().BuildModuleTable();
    ASSERT_EQ(frame->Modules().LoadingModuleByName("CallflowDesk"), 1);
    auto* list = frame->findChild<QAbstractItemView*>(QStringLiteral("CallflowList"));
    ASSERT_TRUE(list);
    QAbstractItemModel& model = *list->model();

    // The sample database (chip type 100) has the Type column; the log ends with "END!".
    auto lastMessage = [&] {
        const int rows = model.rowCount();
        return rows > 0 ? model.index(rows - 1, model.columnCount() - 2).data().toString().toStdString() : "";
    };
    ASSERT_TRUE(EventuallyWithEvents([&] { return lastMessage() == "END!"; })) << model.rowCount();
    EXPECT_EQ(Headers(model), (std::vector<std::string>{"Index", "UETime", "Type", "Message", "PCTime"}));
    auto tabs = frame->findChildren<QMdiSubWindow*>();
    EXPECT_TRUE(std::any_of(tabs.begin(), tabs.end(),
                            [](QMdiSubWindow* tab) { return tab->windowTitle() == "CallflowDesk - saved.otr"; }));

    // Two rows copied: each cell followed by a tab, each row by a line feed.
    list->setFocus();
    list->selectionModel()->select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    std::string expected;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < model.columnCount(); ++column)
            expected += model.index(row, column).data().toString().toStdString() + "\t";
        expected += "\n";
    }
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);
    const size_t rows = static_cast<size_t>(model.rowCount());

    // A remote text request: the list goes into a new folder off the user-interface thread, the
    // reply is empty (success) and the wait cursor is gone afterwards.
    zirktest::ImcProbe replies({IMC_IPC_ACTION_DONE});
    auto* save = new CMsgSaveCallflowToTxt;
    save->m_path = dir / "remote/list.txt";
    save->Send();
    save->DecRef();
    ASSERT_TRUE(EventuallyWithEvents([&] { return replies.Count() == 1 && !QApplication::overrideCursor(); }));
    auto* done = dynamic_cast<CMsgIpcActionDone*>(replies.All().front().message);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->m_action + "|" + done->m_result, "SaveAsTxt|");
    const std::string text = zirktest::ReadFile(dir / "remote/list.txt");
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "Index, UE Time, PC Time, Type, Message");
    EXPECT_TRUE(text.ends_with(",END!\r\n")) << text.substr(text.size() > 80 ? text.size() - 80 : 0);

    // Two selections while the first one's decode is held in tshark: the pane shows only the
    // second one's text, also after the first decode has ended.
    {
        zirktest::BlockingTshark tshark(dir);
        ASSERT_TRUE(tshark.Ready());
        auto* dock = frame->findChild<QDockWidget*>(QStringLiteral("ASN1/NAS"));
        QTextEdit* pane = dock ? dock->findChild<QTextEdit*>() : nullptr;
        ASSERT_TRUE(pane);
        ASSERT_TRUE(dock->isVisible());
        const uint8_t payload[] = {0x45, 0x00, 0x00, 0x14};
        auto select = [&](int row) {
            const uint64_t number = model.index(row, 0).data().toString().toULongLong();
            CBankWrapper::Instance(0)->SetASN1Data(number, "IP_PKG_DUMP", payload, sizeof payload, "IP");
            list->selectionModel()->setCurrentIndex(model.index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                             QItemSelectionModel::Rows);
            return number;
        };
        select(1);
        ASSERT_TRUE(EventuallyWithEvents([&] { return tshark.Runs() == 1; })) << "the first decode never started";
        const uint64_t second = select(2);
        ASSERT_TRUE(tshark.Release());
        ASSERT_TRUE(EventuallyWithEvents([&] { return tshark.Runs() == 2; })) << "the second decode never started";
        ASSERT_TRUE(tshark.Release());
        const QString expected = QStringLiteral("Index:%1\n").arg(second);
        ASSERT_TRUE(EventuallyWithEvents([&] { return pane->toPlainText().startsWith(expected); }))
            << pane->toPlainText().toStdString();
        EXPECT_TRUE(pane->toPlainText().contains(QStringLiteral("decoded")));
        CBankWrapper::Instance(0)->ClearASN1Data();
    }

    // A database of chip type 0: the Type column goes and the log is read again; one of chip
    // type 200 brings it back.
    ASSERT_TRUE(LoadDatabase("DB/reports-n.txt"));
    CImcBulidIn().PostMsgDatabaseChanged(0, 1, 2, CHIP_MV210);
    ASSERT_TRUE(EventuallyWithEvents([&] { return model.columnCount() == 4 && lastMessage() == "END!"; }));
    EXPECT_EQ(Headers(model), (std::vector<std::string>{"Index", "UETime", "Message", "PCTime"}));
    EXPECT_GT(static_cast<size_t>(model.rowCount()), 1u) << "read again, " << rows << " rows before";
    ASSERT_TRUE(LoadDatabase("DB/reports-c1.txt"));
    CImcBulidIn().PostMsgDatabaseChanged(0, 2, 3, CHIP_MV400);
    ASSERT_TRUE(EventuallyWithEvents([&] { return model.columnCount() == 5 && lastMessage() == "END!"; }));
    EXPECT_EQ(Headers(model), (std::vector<std::string>{"Index", "UETime", "Type", "Message", "PCTime"}));

    // A new display font reaches the NAS/AS dialog's list too, which lives hidden beside the list.
    auto* nasAs = frame->findChild<QTableView*>(QStringLiteral("NasAsList"));
    ASSERT_TRUE(nasAs);
    auto* font = new CMsgSetDispFontSize;
    font->m_fontFace = "DejaVu Sans";
    font->m_size = 23;
    font->Post();
    font->DecRef();
    EXPECT_TRUE(EventuallyWithEvents([&] { return nasAs->font().pixelSize() == 23; })) << nasAs->font().pixelSize();

    frame->Modules().CloseModule();
    frame.reset();
    for (const std::string& text : notifier->Take())
        std::printf("shown: %s\n", text.c_str());
    CNotifierHost::Instance().Set(nullptr);
    LoadDatabase("DB/reports.txt");
}

namespace {

int StoredPercent(const char* header)
{
    return CXMLAdapter::Instance().GetInt(std::string("CallflowDesk\\columnwidth\\") + header, -1);
}

void StorePercents(const std::vector<std::pair<const char*, int>>& percents)
{
    for (const auto& [header, percent] : percents)
        CXMLAdapter::Instance().SetInt(std::string("CallflowDesk\\columnwidth\\") + header, percent);
    CXMLAdapter::Instance().Flush();
}

// The signalling viewer's list in the main window, offline: opened and closed as the user
// opens and closes its tab.
struct ViewerWindow {
    std::unique_ptr<CMainFrame> frame;
    QAbstractItemView* list = nullptr;

    bool Create(const std::shared_ptr<INotifier>& notifier)
    {
        frame = std::make_unique<CMainFrame>();
        if (!frame->Create())
            return false;
        CNotifierHost::Instance().Set(notifier); // the main window put its own in
        frame->Modules().SetModuleFolder(kProgramDir);
        frame->Modules().BuildModuleTable();
        return true;
    }
    bool OpenViewer()
    {
        if (frame->Modules().LoadingModuleByName("CallflowDesk") != 1)
            return false;
        list = frame->findChild<QAbstractItemView*>(QStringLiteral("CallflowList"));
        return list != nullptr;
    }
    // Closing the tab saves the viewer's settings.
    void CloseViewer()
    {
        frame->MdiArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        list = nullptr;
    }
    // The list's columns header (its only header).
    QHeaderView* Header() const { return list->findChild<QHeaderView*>(); }
    int ColumnWidth(int column) const { return Header()->sectionSize(column); }
    // The right edge of every column but the last lies inside the list.
    bool AllColumnsShown() const
    {
        const int columns = list->model()->columnCount();
        int right = 0;
        for (int i = 0; i + 1 < columns; ++i)
            right += ColumnWidth(i);
        return right < list->viewport()->width() && ColumnWidth(columns - 1) > 0;
    }
};

} // namespace

// A viewer closed without having been laid out keeps the stored widths; stored widths that put
// a column off the list are fitted; the user's widths are kept.
TEST(CallflowDeskModuleTest, ColumnWidthsStayWhereTheUserCanSeeThem)
{
    auto notifier = std::make_shared<dbtest::RecordingNotifier>();
    CNotifierHost::Instance().Set(notifier);
    CXMLAdapter::Instance().SetBool("Common\\IsOnline", false);
    ASSERT_TRUE(LoadDatabase("DB/0/reports.txt"));
    const std::vector<std::pair<const char*, int>> shipped = {{"Index", 10}, {"UETime", 15}, {"Message", 51},
                                                              {"PCTime", 15}};
    StorePercents(shipped);
    ViewerWindow window;
    ASSERT_TRUE(window.Create(notifier));
    // A viewer closed before its window was ever shown.
    ASSERT_TRUE(window.OpenViewer());
    window.CloseViewer();
    for (const auto& [header, percent] : shipped)
        EXPECT_EQ(StoredPercent(header), percent) << header;

    // As a session that measured a list never laid out stored them.
    StorePercents({{"Index", 68}, {"UETime", 40}, {"Message", 51}, {"PCTime", 15}});
    window.frame->resize(1100, 600);
    window.frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.frame.get()));
    ASSERT_TRUE(window.OpenViewer());
    ASSERT_TRUE(EventuallyWithEvents([&] { return window.list->isVisible() && window.list->viewport()->width() > 500; }));
    EXPECT_TRUE(window.AllColumnsShown());
    const int listWidth = window.list->viewport()->width();
    EXPECT_NEAR(window.ColumnWidth(0), listWidth / 10, 1) << "the fitted widths";

    // The user's divider drag is kept, through a resize of the window and the session's end.
    window.Header()->resizeSection(0, listWidth / 4);
    window.frame->resize(900, 600);
    ASSERT_TRUE(EventuallyWithEvents([&] { return window.list->viewport()->width() != listWidth; }));
    EXPECT_NEAR(window.ColumnWidth(0), window.list->viewport()->width() / 4, 2);
    window.Header()->resizeSection(0, window.list->viewport()->width() / 5);
    window.CloseViewer();
    EXPECT_EQ(StoredPercent("Index"), 20);
    EXPECT_EQ(StoredPercent("Message"), 51);
    window.frame->Modules().CloseModule();
    window.frame.reset();
    CNotifierHost::Instance().Set(nullptr);
    StorePercents(shipped);
    LoadDatabase("DB/reports.txt");
}
