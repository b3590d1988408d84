// The version check's logic without a display: versions and icon, the path history, the
// refusals, and the update on the worker with its outcome drained as the dialog's thread
// would, against database folders of the test's own.
#include "core/CCheckVerController.h"

#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"

#include <ManualEventSink.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Box = CCheckVerController::Box;
using Icon = CCheckVerController::Icon;

// The expected boxes are spelled out here instead of being taken from the controller, so a change
// of wording, caption or icon there makes these tests fail.
const Box kUpdated{"Databases updated!", "Information", INotifier::Information};
const Box kBadFile{"Update database failed! the file is incorrect or corrupted!\nPlease check it again.", "Warning",
                   INotifier::Error};

// Builds a small database text whose version is the number before the comma: Text(2) has the line
// "2,100" after its header. Equal versions give equal bytes, so the tests can compare whole files.
std::string Text(int version)
{
    return "DbVersion\n" + std::to_string(version) + ",100\n<end>\nBuildInfo\nversion " + std::to_string(version) +
           "\n<end>\n";
}

// Every file under a folder with its bytes, to see that nothing changed.
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    // The map sorts by relative name, so two snapshots compare equal whatever order the folder is
    // walked in. Folders are entered too, which lets an empty one that was added or removed show
    // up.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        files[name] = entry.is_regular_file() ? zirktest::ReadFile(entry.path()) : "<folder>";
    }
    return files;
}

class CheckVerFixture : public ::testing::Test {
protected:
    // The database folder is state of the whole process, and both UseFolder and an install can
    // change it. It is kept here and put back in TearDown, so that no test hands its folder on to
    // the next.
    void SetUp() override { m_oldFolder = CBankWrapper::GetDBPath(); }
    void TearDown() override { CBankWrapper::SetDBPath(m_oldFolder); }

    // The database folder in use, holding a text of the version.
    std::string UseFolder(const std::string& folder, int version)
    {
        // The text is written before the folder is put to use, and its path is returned for later
        // comparison of the bytes.
        zirktest::WriteFile(folder + "/reports.txt", Text(version));
        CBankWrapper::SetDBPath(folder);
        return folder + "/reports.txt";
    }
    // Controllers made in one test share m_config, so making a second one stands for opening the
    // dialog again.
    std::unique_ptr<CCheckVerController> Make(int ueVersion, DatabaseFolders folders = {}, int device = 0)
    {
        return std::make_unique<CCheckVerController>(device, ueVersion, m_config, std::move(folders),
                                                     m_sinks.Factory());
    }
    // Starts the update and plays the dialog's thread until it ended.
    CCheckVerController::Outcome Update(CCheckVerController& controller, const std::string& path)
    {
        // Empty until the callback has run, which is what DrainUntil waits for below.
        std::optional<CCheckVerController::Outcome> outcome;
        const std::optional<Box> refused =
            controller.StartUpdate(path, [&](const CCheckVerController::Outcome& o) { outcome = o; });
        // The text after the check is evaluated only when the check fails, and then refused does
        // hold a box.
        EXPECT_FALSE(refused) << refused->text;
        // Holds even if the worker has already finished: its event reaches the controller only
        // when the sink is drained, and the busy state is cleared in that handler.
        EXPECT_TRUE(controller.Busy());
        EXPECT_TRUE(m_sinks.DrainUntil([&] { return outcome.has_value(); }));
        EXPECT_FALSE(controller.Busy());
        // If the wait ran out, an empty outcome lets the caller's checks fail instead of throwing.
        return outcome.value_or(CCheckVerController::Outcome{});
    }
    // The settings as the next reader of the file finds them.
    std::string Saved(const std::string& key)
    {
        // Waits for the pending write, then opens the file with a second adapter. A value that is
        // only in the memory of m_config would not be found this way.
        EXPECT_TRUE(m_config.WaitFlushed());
        CXMLAdapter file(m_dir / "zirk.xml");
        // The default differs from an empty text, so a key that is absent can be told from one
        // that holds nothing.
        return file.GetText(key, "<none>");
    }

    // Declaration order matters: the settings file lies in this folder, so the folder is made
    // before m_config and removed after it.
    zirktest::TempDir m_dir;
    std::string m_oldFolder;
    CXMLAdapter m_config{m_dir / "zirk.xml"};
    zirktest::ManualEventSinks m_sinks;
};

TEST_F(CheckVerFixture, AnUpdateInstallsTheTextReadsItBackAndRemembersThePath)
{
    const std::string installed = UseFolder(m_dir / "DB", 1);
    // The chosen file has another name and folder than the installed one, which shows that only
    // its content is taken over and the installed name stays.
    const std::string chosen = m_dir / "new/reports-v2.txt";
    zirktest::WriteFile(chosen, Text(2));
    // The device has version 2 and the installed text version 1, so the icon has to change from
    // differing to equal with the update.
    auto controller = Make(2);
    EXPECT_EQ(controller->PcVersion(), 1);
    EXPECT_EQ(controller->UeVersionText(), "0x00000002");
    EXPECT_EQ(controller->PcVersionText(), "0x00000001");
    EXPECT_EQ(controller->CurrentIcon(), Icon::versionsDiffer);
    EXPECT_EQ(controller->LastPath(), "");

    const CCheckVerController::Outcome outcome = Update(*controller, chosen);
    EXPECT_TRUE(outcome.updated);
    EXPECT_EQ(outcome.boxes, std::vector<Box>{kUpdated});
    EXPECT_TRUE(controller->Updated());
    EXPECT_EQ(controller->PcVersionText(), "0x00000002");
    EXPECT_EQ(controller->CurrentIcon(), Icon::versionsEqual);
    EXPECT_EQ(zirktest::ReadFile(installed), Text(2));
    // The text that was replaced is kept beside the new one.
    EXPECT_EQ(zirktest::ReadFile(installed + ".bak"), Text(1));
    EXPECT_EQ(zirktest::ReadFile(chosen), Text(2)) << "the chosen file is only read";
    EXPECT_EQ(controller->History(), std::vector<std::string>{chosen});
    EXPECT_EQ(Saved("CheckVersion\\Last_Path_Dev0\\Path"), chosen) << "written at the update";
    EXPECT_EQ(Saved("CheckVersion\\Dev_0_Path\\Path0"), "") << "the history waits for the close";

    controller->SaveHistory();
    controller.reset(); // the settings' file is written when it is gone
    EXPECT_EQ(Saved("CheckVersion\\Dev_0_Path\\Path0"), chosen);
    // The next dialog of the device starts from there; another device's does not.
    auto again = Make(2);
    // Read by a new controller from the settings, not carried over from the first one.
    EXPECT_EQ(again->LastPath(), chosen);
    EXPECT_EQ(again->History(), std::vector<std::string>{chosen});
    EXPECT_EQ(again->CurrentIcon(), Icon::versionsEqual);
    // Device 1 has keys of its own, such as "CheckVersion\Dev_1_Path\Path0", so what device 0
    // saved does not appear.
    auto other = Make(2, {}, 1);
    EXPECT_EQ(other->LastPath(), "");
    EXPECT_TRUE(other->History().empty());
}

TEST_F(CheckVerFixture, TheHistoryIsReadToTheFirstGapAndANewPathDropsTheOldest)
{
    UseFolder(m_dir / "DB", 1);
    // Fills all ten slots with paths that end in 0 to 9. None of these files exists, and none has
    // to, because the constructor reads the list without looking for the files.
    for (int slot = 0; slot < 10; ++slot)
        m_config.SetText("CheckVersion\\Dev_0_Path\\Path" + std::to_string(slot), m_dir / std::to_string(slot));
    m_config.SetText("CheckVersion\\Dev_2_Path\\Path0", "/a.txt");
    m_config.SetText("CheckVersion\\Dev_2_Path\\Path2", "/c.txt"); // after a gap: not read
    // Path1 is empty, so reading stops there and the entry in Path2 is not reached.
    EXPECT_EQ(Make(1, {}, 2)->History(), std::vector<std::string>{"/a.txt"});

    auto controller = Make(1);
    // Checks the full list first, as the rest of the test is about the eleventh path.
    ASSERT_EQ(controller->History().size(), 10u);
    const std::string chosen = m_dir / "new.txt";
    zirktest::WriteFile(chosen, Text(3));
    EXPECT_TRUE(Update(*controller, chosen).updated);
    std::vector<std::string> expected{chosen};
    // The new path takes entry 0 and the old entries 0 to 8 move down by one; the old entry 9 is
    // dropped.
    for (int slot = 0; slot < 9; ++slot)
        expected.push_back(m_dir / std::to_string(slot));
    EXPECT_EQ(controller->History(), expected);
    controller->SaveHistory();
    controller.reset();
    EXPECT_EQ(Saved("CheckVersion\\Dev_0_Path\\Path0"), chosen);
    // The last slot now holds what was in slot 8 before, so the shifted list overwrote the
    // settings down to the end.
    EXPECT_EQ(Saved("CheckVersion\\Dev_0_Path\\Path9"), m_dir / "8");
}

// Calls PutFirst directly, which needs no controller, thread or settings. Moving a listed entry
// keeps the length: ten entries become nine by the erase and ten again by the insert, with the
// others in their old order.
TEST(CCheckVerController, AnUpdatedPathBecomesTheFirstOfAtMostTen)
{
    const std::vector<std::string> ten = {"/p/0.txt", "/p/1.txt", "/p/2.txt", "/p/3.txt", "/p/4.txt",
                                          "/p/5.txt", "/p/6.txt", "/p/7.txt", "/p/8.txt", "/p/9.txt"};
    const struct {
        const char* name;
        std::vector<std::string> before;
        std::string path;
        std::vector<std::string> after;
    } cases[] = {
        {"entry 3 moves to entry 0", ten, "/p/3.txt",
         {"/p/3.txt", "/p/0.txt", "/p/1.txt", "/p/2.txt", "/p/4.txt", "/p/5.txt", "/p/6.txt", "/p/7.txt",
          "/p/8.txt", "/p/9.txt"}},
        {"entry 0 stays", {"/p/a.txt", "/p/b.txt"}, "/p/a.txt", {"/p/a.txt", "/p/b.txt"}},
        {"another case is another file", {"/p/a.txt"}, "/p/A.txt", {"/p/A.txt", "/p/a.txt"}},
    };
    for (const auto& c : cases) {
        // Works on a copy, since PutFirst changes the list in place.
        std::vector<std::string> history = c.before;
        CCheckVerController::PutFirst(history, c.path);
        EXPECT_EQ(history, c.after) << c.name;
    }
}

// Covers both parts of the condition: equal numbers count only when they are not 0, and an
// installed version of -1, meaning none could be read, differs from a known device version.
TEST(CCheckVerController, TheIconSaysEqualOnlyForAKnownDeviceVersion)
{
    const struct {
        int ue;
        int pc;
        Icon icon;
    } cases[] = {
        {0, 0, Icon::versionsDiffer}, // a device version of 0 never counts as equal
        {0x4d2, 0x4d2, Icon::versionsEqual},
        {0x4d2, 0x4d3, Icon::versionsDiffer},
        {0x4d2, -1, Icon::versionsDiffer},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CCheckVerController::IconFor(c.ue, c.pc), c.icon) << c.ue << " " << c.pc;
}

TEST_F(CheckVerFixture, AClickThatCannotStartTouchesNothing)
{
    const std::string folder = m_dir / "DB";
    UseFolder(folder, 1);
    const std::string gone = m_dir / "gone.txt";
    // Set before the controller is made, because the history is read only in its constructor.
    m_config.SetText("CheckVersion\\Dev_0_Path\\Path0", gone); // listed, since removed
    auto controller = Make(1);
    // Taken over the whole temporary folder and not just the database, so a write to the settings
    // file would be noticed as well.
    const auto before = Snapshot(m_dir.Path());
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {"", "Choose the new database text first: type its path or pick it with \"...\"."},
        {gone, gone + " does not exist!"},
        {folder, folder + " does not exist!"}, // a folder is no file
    };
    for (const auto& c : cases) {
        // Each case has its own flag, which the callback would set if it were ever called.
        bool ran = false;
        const std::optional<Box> box = controller->StartUpdate(c.path, [&](const auto&) { ran = true; });
        // Asserted, because the box is dereferenced in the next check.
        ASSERT_TRUE(box) << c.path;
        EXPECT_EQ(box->text, c.text);
        EXPECT_FALSE(controller->Busy());
        // Nothing was posted, so no update ran to its end behind the refusal.
        EXPECT_EQ(m_sinks.DrainAll(), 0u);
        EXPECT_FALSE(ran);
    }
    EXPECT_EQ(controller->History(), std::vector<std::string>{gone}) << "a vanished entry stays listed";
    EXPECT_EQ(Snapshot(m_dir.Path()), before);
}

// These files exist, so StartUpdate accepts them and the refusal comes from the worker, through an
// outcome with one error box.
TEST_F(CheckVerFixture, AFileThatIsNoDatabaseTextIsRefusedAndChangesNothing)
{
    const std::string folder = m_dir / "DB";
    UseFolder(folder, 1);
    const std::string good = m_dir / "good.txt";
    zirktest::WriteFile(good, Text(5));
    const struct {
        const char* name;
        // A std::string with an explicit length of 16 in the binary case, whose zero bytes would
        // otherwise end the text early.
        std::string bytes;
    } cases[] = {
        {"plain text", "these are notes, not a database\n"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"an empty version section", "DbVersion\n<end>\nEnums\n<end>\n"},
        {"a version header at the end", "Enums\n<end>\nDbVersion\n"},
    };
    auto controller = Make(5);
    // The second round starts from a successful update, when there are also a backup, a history
    // entry and a version of 5 that a refused file could spoil.
    for (bool afterSuccess : {false, true}) {
        if (afterSuccess) {
            // Asserted, because the expectations of the second round rest on this success.
            ASSERT_TRUE(Update(*controller, good).updated);
        }
        // Taken anew in each round, since the successful update has changed the folder and the
        // history in between.
        const auto before = Snapshot(folder);
        const auto history = controller->History();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string chosen = m_dir / "chosen.txt";
            // The same path is rewritten for each case, so only the content decides about the
            // refusal.
            zirktest::WriteFile(chosen, c.bytes);
            const CCheckVerController::Outcome outcome = Update(*controller, chosen);
            EXPECT_FALSE(outcome.updated);
            EXPECT_EQ(outcome.boxes, std::vector<Box>{kBadFile});
            EXPECT_EQ(Snapshot(folder), before) << "the installed text and its backup stay as they were";
            EXPECT_EQ(controller->History(), history);
            // The version stays at 1 in the first round and at 5, read from the good file, in the
            // second.
            EXPECT_EQ(controller->PcVersion(), afterSuccess ? 5 : 1);
            EXPECT_EQ(controller->Updated(), afterSuccess) << "a success stays one";
        }
    }
}

TEST_F(CheckVerFixture, AFailedCopyNamesBothFilesAndTheReason)
{
    const std::string folder = m_dir / "DB";
    // The folder takes the name of the installed text, so there is no version to read and a file
    // cannot be put in its place. The chosen text itself is valid, which brings the update as far
    // as the copying.
    fs::create_directories(folder + "/reports.txt"); // a folder where the text should be
    CBankWrapper::SetDBPath(folder);
    const std::string chosen = m_dir / "new.txt";
    zirktest::WriteFile(chosen, Text(2));
    auto controller = Make(2);
    EXPECT_EQ(controller->PcVersion(), -1);
    const auto before = Snapshot(m_dir.Path());

    const CCheckVerController::Outcome outcome = Update(*controller, chosen);
    EXPECT_FALSE(outcome.updated);
    // Asserted, because both boxes are indexed below.
    ASSERT_EQ(outcome.boxes.size(), 2u);
    // rfind with position 0 finds the text only at the very start, so a result of 0 means that the
    // message begins with it. The reason that follows the code is left unchecked.
    EXPECT_EQ(outcome.boxes[0].text.rfind("Copying file " + chosen + " to " + folder + "/reports.txt failed, code:21", 0),
              0u)
        << outcome.boxes[0].text;
    EXPECT_EQ(outcome.boxes[1].text, "Update database failed!");
    EXPECT_EQ(Snapshot(m_dir.Path()), before) << "no temporary file is left";
    // A failed copy returns before the path is put into the history.
    EXPECT_TRUE(controller->History().empty());
    // The version is still -1, which prints as eight f digits.
    EXPECT_EQ(controller->PcVersionText(), "0xffffffff");
}

// Runs the same two updates for both folder layouts. The first has to move from the program folder
// to the data folder, the second finds the text in the data folder already.
TEST_F(CheckVerFixture, AnUpdateOverTheShippedCopyGoesToTheDataFolder)
{
    const struct {
        const char* name;
        std::string sub;
    } cases[] = {{"online", "/DB"}, {"offline", "/DB/0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh folders for each case, so the data folder starts out without a text.
        const zirktest::TempDir program, data;
        const std::string shipped = UseFolder(program.Path() + c.sub, 1);
        // Without write permission no file can be created, renamed or removed in the shipped
        // folder.
        fs::permissions(program.Path() + c.sub, fs::perms::owner_read | fs::perms::owner_exec);
        const auto shippedBefore = Snapshot(program.Path());
        const std::string chosen = m_dir / "new.txt";
        zirktest::WriteFile(chosen, Text(7));
        // Names the program folder first and the data folder second, as Compose does with the real
        // ones.
        auto controller = Make(7, {program.Path(), data.Path()});

        EXPECT_EQ(Update(*controller, chosen).boxes, std::vector<Box>{kUpdated});
        // The part below the program folder is kept: "/DB/0" there becomes "/DB/0" in the data
        // folder.
        EXPECT_EQ(zirktest::ReadFile(data.Path() + c.sub + "/reports.txt"), Text(7));
        // The backup holds the shipped text, although the data folder had no text of its own
        // before.
        EXPECT_EQ(zirktest::ReadFile(data.Path() + c.sub + "/reports.txt.bak"), Text(1));
        EXPECT_EQ(CBankWrapper::GetDBPath(), data.Path() + c.sub) << "the next reads take the installed text";
        EXPECT_EQ(controller->PcVersion(), 7);
        EXPECT_EQ(Snapshot(program.Path()), shippedBefore) << "the shipped copy stays as shipped";

        // Installed there once, the next update replaces it in place.
        zirktest::WriteFile(chosen, Text(8));
        EXPECT_TRUE(Update(*controller, chosen).updated);
        // The backup is now version 7, the text just replaced, and no longer the shipped version
        // 1.
        EXPECT_EQ(zirktest::ReadFile(data.Path() + c.sub + "/reports.txt.bak"), Text(7));
        EXPECT_EQ(CBankWrapper::GetDBPath(), data.Path() + c.sub);
        EXPECT_EQ(Snapshot(program.Path()), shippedBefore);
        // Write permission is given back so that the temporary folder can be emptied when it goes
        // out of scope.
        fs::permissions(program.Path() + c.sub, fs::perms::owner_all);
    }
}

} // namespace
