// The library as a caller uses it: loaded by its path, DoUpdateDatabase bound by name and
// called, its modal dialog driven through its widgets from a timer as a person would.
#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "platform/CModuleLibrary.h"

#include <FakeMainWindowImc.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using DoUpdateDatabase = int (*)(int device, int ueVersion, int* pcVersion);

// Text(2) gives "DbVersion\n2,100\n<end>\n", which reads as version 2.
std::string Text(int version)
{
    return "DbVersion\n" + std::to_string(version) + ",100\n<end>\n";
}

// Gives null while a message box or file dialog lies on top, because that window is then the
// active modal one. Steps built on this therefore wait until the named dialog is in front again.
QWidget* Modal(const char* name)
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->objectName() == QLatin1String(name) ? modal : nullptr;
}

// Steps run one after another from a timer while the modal loops run; a step that returns
// false is tried again at the next tick (the window it waits for is not up yet). A click runs
// as a call of its own, so that the box or dialog it opens does not hold up the timer.
class ModalDriver {
public:
    using Step = std::function<bool()>;

    // The driver must exist before the blocking call it serves, as its timer fires inside that
    // call's modal loops. m_timer is declared after m_steps and so is destroyed first, which ends
    // the ticks before the queue goes.
    explicit ModalDriver(std::vector<Step> steps) : m_steps(steps.begin(), steps.end())
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Ready steps run in the same tick, and the first one that returns false stays at the
            // front. After a Click, for instance, Answer usually finds no message box yet, returns
            // false and succeeds at a later tick.
            while (!m_steps.empty() && m_steps.front()())
                m_steps.pop_front();
        });
        m_timer.start(5);
    }
    bool Finished() const { return m_steps.empty(); }

    // The version check dialog's control, once the dialog is up.
    template <class Widget>
    static Widget* Control(const char* name)
    {
        QWidget* dialog = Modal("CheckVersion");
        return dialog ? dialog->findChild<Widget*>(QLatin1String(name)) : nullptr;
    }
    static Step Type(const std::string& path)
    {
        // The path is copied into the step, since the step runs long after Type has returned.
        return [path] {
            auto* paths = Control<QComboBox>("pathList");
            if (paths)
                paths->setEditText(QString::fromStdString(path));
            return paths != nullptr;
        };
    }
    static Step Click(const char* button)
    {
        return [button] {
            QPointer<QPushButton> b = Control<QPushButton>(button);
            // A disabled button counts as not ready, so the step is tried again until the dialog
            // enables it.
            if (!b || !b->isEnabled())
                return false;
            // The button is also the context object of the posted call, so Qt drops the click if
            // the button is destroyed before it runs.
            QTimer::singleShot(0, b, [b] { b->click(); });
            return true;
        };
    }
    // Answers the next message box, keeping its text.
    static Step Answer(std::vector<std::string>& seen)
    {
        // The step keeps a reference, so the vector must outlive the driver; the tests declare it
        // first.
        return [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box) {
                seen.push_back(box->text().toStdString());
                box->accept();
            }
            return box != nullptr;
        };
    }
    static Step Check(std::function<void()> check)
    {
        return [check] {
            // Waiting for the dialog to be in front means that a check after Answer runs only once
            // the message box has gone.
            if (!Modal("CheckVersion"))
                return false;
            check();
            return true;
        };
    }
    // Goes through QWidget::close, as the window frame's close box does, so it reaches closeEvent
    // without touching the Close button.
    static Step CloseBox()
    {
        return [] {
            QWidget* dialog = Modal("CheckVersion");
            if (dialog)
                dialog->close();
            return dialog != nullptr;
        };
    }

private:
    std::deque<Step> m_steps;
    QTimer m_timer;
};

std::string Shown(const char* box)
{
    auto* edit = ModalDriver::Control<QLineEdit>(box);
    return edit ? edit->text().toStdString() : "<none>";
}

class DoUpdateDatabaseTest : public ::testing::Test {
protected:
    // Runs once before the first test, so the variable is set before the library is loaded or the
    // configuration is first asked for.
    static void SetUpTestSuite()
    {
        // The library reads the process's configuration from the data folder; the folder stays
        // for the program's life, as the configuration does.
        s_data = new zirktest::TempDir;
        setenv("ZIRK_DATA_DIR", s_data->Path().c_str(), 1);
    }
    void SetUp() override
    {
        // The database folder is a setting of the whole process. It is kept here and put back in
        // TearDown, so that later tests don't point into this test's own folder.
        m_oldFolder = CBankWrapper::GetDBPath();
        zirktest::WriteFile(Installed(), Text(1));
        CBankWrapper::SetDBPath(m_dir / "DB");
        m_library.emplace(CATALOGSYNC_LIBRARY);
        ASSERT_TRUE(m_library->IsLoaded()) << m_library->ErrorText();
        m_call = reinterpret_cast<DoUpdateDatabase>(m_library->Export("DoUpdateDatabase"));
        ASSERT_NE(m_call, nullptr);
    }
    void TearDown() override { CBankWrapper::SetDBPath(m_oldFolder); }

    std::string Installed() const { return m_dir / "DB/reports.txt"; }
    // The settings as the next reader of the file finds them.
    static std::string Saved(const std::string& key)
    {
        // Waits until pending changes are written, then reads the file with a second adapter. The
        // result is what lies on disk, not what the shared instance holds in memory.
        EXPECT_TRUE(CXMLAdapter::Instance().WaitFlushed());
        CXMLAdapter file(CXMLAdapter::Instance().GetFileName());
        return file.GetText(key, "<none>");
    }

    static inline zirktest::TempDir* s_data = nullptr;
    zirktest::TempDir m_dir;
    std::string m_oldFolder;
    // Optional, so that a test can unload the library before its end. Being declared after m_dir,
    // it is also destroyed before that folder.
    std::optional<CModuleLibrary> m_library;
    // Points into the loaded library and must not be called once m_library is reset.
    DoUpdateDatabase m_call = nullptr;
};

TEST_F(DoUpdateDatabaseTest, TwoUpdatesReturnOneWhileThePcVersionKeepsTheOneBefore)
{
    const std::string first = m_dir / "first.txt", second = m_dir / "second.txt";
    zirktest::WriteFile(first, Text(2));
    zirktest::WriteFile(second, Text(3));
    zirktest::FakeMainWindowImc mainWindow;
    mainWindow.SetLoggingPath(m_dir.Path());
    std::vector<std::string> boxes;
    std::string before, afterFirst, iconAfterFirst, afterSecond, iconAfterSecond;
    // A missing label also gives "differ", so it is the "equal" after the second update that
    // proves the icon was found.
    const auto iconEqual = [] {
        auto* icon = ModalDriver::Control<QLabel>("resultIcon");
        return icon && icon->property("versionsEqual").toBool() ? "equal" : "differ";
    };
    using D = ModalDriver;
    // The device is on version 3 and the installed text starts at 1. The first update installs 2,
    // which still differs, and the second installs 3, which matches.
    ModalDriver driver({
        D::Check([&] { before = Shown("ueVersion") + " " + Shown("pcVersion") + " " + iconEqual(); }),
        D::Click("update"), // the path is empty
        D::Answer(boxes),
        D::Type(first),
        D::Click("update"),
        D::Answer(boxes),
        D::Check([&] { afterFirst = Shown("pcVersion"), iconAfterFirst = iconEqual(); }),
        D::Click("browse"),
        [&] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (files) {
                boxes.push_back(files->windowTitle().toStdString());
                files->selectFile(QString::fromStdString(second));
                // QFileDialog declares accept as protected, but it is public in QDialog; the
                // virtual call still reaches the file dialog's own version.
                static_cast<QDialog*>(files)->accept(); // OK, as a click on Open
            }
            return files != nullptr;
        },
        D::Click("update"),
        D::Answer(boxes),
        D::Check([&] { afterSecond = Shown("pcVersion"), iconAfterSecond = iconEqual(); }),
        D::Click("close"),
    });
    int pcVersion = 0;
    // Blocks until the last step closes the dialog.
    EXPECT_EQ(m_call(0, 3, &pcVersion), 1);
    EXPECT_TRUE(driver.Finished());
    EXPECT_EQ(pcVersion, 1) << "the version from before the dialog";

    EXPECT_EQ(before, "0x00000003 0x00000001 differ");
    // Stops the test on a wrong count, as the lines below index the vector.
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0], "Choose the new database text first: type its path or pick it with \"...\".");
    EXPECT_EQ(boxes[1], "Databases updated!");
    EXPECT_EQ(boxes[2], "Open Text file");
    EXPECT_EQ(boxes[3], "Databases updated!");
    EXPECT_EQ(afterFirst + " " + iconAfterFirst, "0x00000002 differ");
    EXPECT_EQ(afterSecond + " " + iconAfterSecond, "0x00000003 equal");
    EXPECT_EQ(zirktest::ReadFile(Installed()), Text(3));
    EXPECT_EQ(Saved("CheckVersion\\Last_Path_Dev0\\Path"), second);
    // The newest path takes slot 0 and moves the one before it to slot 1.
    EXPECT_EQ(Saved("CheckVersion\\Dev_0_Path\\Path0"), second);
    EXPECT_EQ(Saved("CheckVersion\\Dev_0_Path\\Path1"), first);

    m_library.reset(); // the library's trace log is finished with it
    EXPECT_GT(zirktest::ReadFile(m_dir / "CatalogSync.log").size(), 0u) << "its own log in the run's folder";
}

// Each case uses a device number of its own, because the configuration is shared by all tests in
// the process and the history keys contain that number.
TEST_F(DoUpdateDatabaseTest, CloseAndTheCloseBoxBothSaveTheHistory)
{
    const struct {
        const char* name;
        int device;
        ModalDriver::Step close;
    } cases[] = {
        {"Close", 1, ModalDriver::Click("close")},
        {"close box", 2, ModalDriver::CloseBox()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This file is never created, so the first update must be refused with a message and leave
        // the dialog open for the second try.
        const std::string gone = m_dir / ("gone" + std::to_string(c.device) + ".txt");
        const std::string chosen = m_dir / ("chosen" + std::to_string(c.device) + ".txt");
        zirktest::WriteFile(chosen, Text(1));
        std::vector<std::string> boxes;
        ModalDriver driver({
            ModalDriver::Type(gone),
            ModalDriver::Click("update"),
            ModalDriver::Answer(boxes),
            ModalDriver::Type(chosen),
            ModalDriver::Click("update"),
            ModalDriver::Answer(boxes),
            c.close,
        });
        int pcVersion = 0;
        EXPECT_EQ(m_call(c.device, 0, &pcVersion), 1);
        EXPECT_TRUE(driver.Finished());
        EXPECT_EQ(boxes, (std::vector<std::string>{gone + " does not exist!", "Databases updated!"}));
        const std::string prefix = "CheckVersion\\Dev_" + std::to_string(c.device) + "_Path\\";
        EXPECT_EQ(Saved(prefix + "Path0"), chosen);
    }
}

} // namespace
