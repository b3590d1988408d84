// The message filter window's logic over the sample databases: the tree, clicks, applying,
// filter files saved and loaded, the window's slot, and the listener's detaching.
#include "CMessageFilterEditor.h"

#include "core/ImcMessageIds.h"
#include "database/CBankWrapper.h"
#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"
#include "trace/filter/CAllFilterEx.h"
#include "trace/filter/CDeviceIDFilter.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/filter/COmnitraceFilterEx.h"
#include "trace/filter/IOmnitraceFilterEvent.h"

#include <ImcTestSupport.h>
#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace filtereditortest {

using What = CMessageFilterEditor::FileOutcome::What;

// Defined before the two paths built from it, because constants in one source file are initialised
// in the order they are written.
const std::string kProgram = ZIRK_PROGRAM_DIR;
const std::string kMv220 = kProgram + "/DB/reports.txt"; // chip type 100, with cores
const std::string kMv210 = kProgram + "/DB/reports-n.txt"; // chip type 0, without

// Loads a sample database into the reader of slot 0, which the whole process shares, so it
// replaces what an earlier test loaded. Returns false when either the key file or the database
// cannot be loaded.
bool LoadDatabase(const std::string& path)
{
    CDatabaseKey key;
    std::string error;
    if (!CDatabaseKey::LoadFile(kProgram + "/config/dbkey", key, error))
        return false;
    CDataReader& reader = *CDataReader::Instance(0);
    // The key goes in before LoadDataBase, which reads the file with it.
    reader.SetKey(key);
    return reader.LoadDataBase(path);
}

// Each leaf's pass flag by its path.
std::map<std::string, int> Flags(const CMessageFilterEditor& editor)
{
    // Keyed by path rather than node index, so that a failed comparison names the messages that
    // differ. Leaves with the same core, module and name would share one entry, and the last one
    // would win.
    std::map<std::string, int> flags;
    const auto& nodes = editor.Tree().Nodes();
    for (int node = 0; node < static_cast<int>(nodes.size()); ++node) {
        if (!nodes[static_cast<size_t>(node)].leaf)
            continue;
        std::string core, module, name;
        editor.Tree().PathOf(node, core, module, name);
        flags[core + "/" + module + "/" + name] = editor.PassOf(node);
    }
    return flags;
}

// Node indices of the messages in ascending tree order. Tests rely on that order when they take
// leaves[0] as the first message or block every second or third one.
std::vector<int> Leaves(const CMessageFilterEditor& editor)
{
    std::vector<int> leaves;
    const auto& nodes = editor.Tree().Nodes();
    for (int node = 0; node < static_cast<int>(nodes.size()); ++node)
        if (nodes[static_cast<size_t>(node)].leaf)
            leaves.push_back(node);
    return leaves;
}

// One line of a filter file for a message, as core, module, name and state, ended by CR LF. State
// 1 lets the message through and 0 blocks it.
std::string Line(const CMessageFilterEditor& editor, int leaf, int state)
{
    std::string core, module, name;
    editor.Tree().PathOf(leaf, core, module, name);
    return core + "," + module + "," + name + "," + std::to_string(state) + "\r\n";
}

// Holds one editor over a sample database, a folder for filter files and a probe counting refresh
// messages. A test calls Open first, since Editor() dereferences a pointer that is null until
// then.
class MessageFilterEditorTest : public ::testing::Test {
protected:
    // The database loaded and an editor over a fresh set made for it (everything passes).
    void Open(const std::string& database)
    {
        // The old editor was built over the bank of slot 0, so it goes before another database is
        // loaded there.
        m_editor.reset();
        ASSERT_TRUE(LoadDatabase(database)) << database;
        m_editor = std::make_unique<CMessageFilterEditor>(*CBankWrapper::Instance(0), std::make_shared<CAllFilterEx>(0), 0);
        // Lets every message through, so that a blocked flag seen later is the work of the test or
        // of a load.
        m_editor->Filter().OpenFilters();
    }
    CMessageFilterEditor& Editor() { return *m_editor; }
    std::string File(const std::string& name, const std::string& text = {})
    {
        const std::string path = m_dir / name;
        // Without text no file is written and the result is just a path, which serves as a save
        // target or as a file that is missing.
        if (!text.empty())
            zirktest::WriteFile(path, text);
        return path;
    }
    // A file job run to its end and applied, as the window does it.
    CMessageFilterEditor::FileOutcome Load(const std::string& path)
    {
        EXPECT_TRUE(Editor().StartLoad(path, {}));
        // FinishFile follows at once, with no wait for a callback, so it has to wait for the job
        // itself before applying the result.
        return Editor().FinishFile();
    }
    CMessageFilterEditor::FileOutcome Save(const std::string& path)
    {
        EXPECT_TRUE(Editor().StartSave(path, {}));
        return Editor().FinishFile();
    }
    // Refresh messages posted since the probe was made.
    size_t Refreshes()
    {
        // Messages still queued in the hub are delivered before the count is read. The count runs
        // on through the whole test, so most checks compare it with an earlier value.
        EXPECT_TRUE(zirktest::DrainImcHub());
        return m_refresh.Count();
    }

    zirktest::TempDir m_dir;
    zirktest::ImcProbe m_refresh{{IMC_REFRESH_VIEWER_BY_FILTER}};
    // Declared last and therefore destroyed first, while the probe and the folder are still there.
    std::unique_ptr<CMessageFilterEditor> m_editor;
};

TEST_F(MessageFilterEditorTest, TreeHasCoresOnlyForChipTypesWithCores)
{
    for (const auto& [database, cores] : {std::pair{kMv220, true}, std::pair{kMv210, false}}) {
        SCOPED_TRACE(database);
        Open(database);
        const COmnitraceFilterTree& tree = Editor().Tree();
        EXPECT_EQ(tree.At(COmnitraceFilterTree::kRoot).text, "All");
        // End gives the index one past a node's last descendant, so a subtree is the range from
        // node up to, but not including, End(node). For the root that range is the whole tree.
        EXPECT_EQ(tree.End(COmnitraceFilterTree::kRoot), static_cast<int>(tree.Nodes().size()));
        EXPECT_EQ(tree.LeafCount(), CBankWrapper::Instance(0)->GetCategoryNodes().size());
        // Depth of the leaves: All / core / module / message, or All / module / message.
        for (int leaf : Leaves(Editor())) {
            int depth = 0;
            // Climbs until a parent index is negative, which is the case above the root. For a
            // message under All, a core and a module it takes three steps, without cores two.
            for (int up = tree.At(leaf).parent; up >= 0; up = tree.At(up).parent)
                ++depth;
            ASSERT_EQ(depth, cores ? 3 : 2) << tree.At(leaf).text;
            EXPECT_GE(tree.LeafOfMessage(tree.At(leaf).msgId), 0);
        }
    }
}

// Save, reset, load: the same flags, one refresh for the load; the file as a csv reader sees it.
TEST_F(MessageFilterEditorTest, SavedFlagsLoadBackOnBothSampleDatabases)
{
    for (const std::string& database : {kMv220, kMv210}) {
        SCOPED_TRACE(database);
        Open(database);
        const std::vector<int> leaves = Leaves(Editor());
        // Blocks leaves 0, 3, 6 and so on, so that the file holds both states.
        for (size_t i = 0; i < leaves.size(); i += 3)
            Editor().SetSubtree(leaves[i], 0);
        const auto saved = Flags(Editor());
        // The file already exists with other text, so the save must replace the content completely
        // for the checks below to pass.
        const std::string path = File("filters.csv", "an older, longer content that goes\r\n");
        const auto written = Save(path);
        ASSERT_EQ(written.what, What::Saved) << written.error;

        // Python's csv module reads the file independently of the editor's own loader, so a
        // mistake shared by saving and loading would still show. The script checks the line ends,
        // the first and last rows and the four fields between, then prints the number of message
        // rows and how many have an empty core.
        const std::string script = "import csv,sys\n"
                                   "raw=open(sys.argv[1],'rb').read()\n"
                                   "assert raw.endswith(b'\\r\\n') and b'\\n' not in raw.replace(b'\\r\\n',b''), 'line ends'\n"
                                   "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
                                   "assert rows[0]==['[Omnitrace_Filters]'], rows[0]\n"
                                   "assert rows[-1]==['[END]'], rows[-1]\n"
                                   "assert all(len(r)==4 and r[3] in ('0','1') for r in rows[1:-1])\n"
                                   "print(len(rows)-2, sum(r[0]=='' for r in rows[1:-1]))\n";
        const std::string scriptPath = File("check.py", script);
        const std::string command = std::string(ZIRK_PYTHON) + " '" + scriptPath + "' '" + path + "'";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        ASSERT_NE(pipe, nullptr);
        size_t rows = 0;
        size_t emptyCores = 0;
        // The output is read before the pipe is closed. Its result is judged only after the exit
        // status, so a failed assertion in the script is reported as that and not as missing
        // numbers.
        const int read = fscanf(pipe.get(), "%zu %zu", &rows, &emptyCores);
        // Released from the smart pointer first, because its deleter would otherwise call pclose a
        // second time on the same pipe.
        ASSERT_EQ(pclose(pipe.release()), 0) << "the python check failed";
        ASSERT_EQ(read, 2);
        EXPECT_EQ(rows, leaves.size());
        if (database == kMv210) {
            EXPECT_EQ(emptyCores, rows) << "no core field without cores";
        }

        // Everything passes again, so the blocked flags can only come back through the load.
        Editor().Filter().OpenFilters();
        const size_t before = Refreshes();
        ASSERT_EQ(Load(path).what, What::Loaded);
        EXPECT_EQ(Flags(Editor()), saved);
        EXPECT_EQ(Refreshes(), before + 1);
        // The load has already announced its change, which leaves nothing due for OK.
        EXPECT_FALSE(Editor().ApplyDue());
    }
}

TEST_F(MessageFilterEditorTest, AFileSavedWithCoresLoadsByModuleAndNameWithoutCores)
{
    Open(kMv220);
    const std::vector<int> leaves = Leaves(Editor());
    for (size_t i = 0; i < leaves.size(); i += 2)
        Editor().SetSubtree(leaves[i], 0);
    // Module and name of each message that passes under at least one core. The core is dropped, so
    // a message blocked under one core but passing under another counts as shown.
    std::set<std::string> shown;
    for (int leaf : leaves) {
        std::string core, module, name;
        Editor().Tree().PathOf(leaf, core, module, name);
        if (Editor().PassOf(leaf) == 1)
            shown.insert(module + "/" + name);
    }
    const std::string path = File("cores.csv");
    const auto written = Save(path);
    ASSERT_EQ(written.what, What::Saved) << written.error;

    Open(kMv210);
    ASSERT_EQ(Load(path).what, What::Loaded);
    int matched = 0;
    for (int leaf : Leaves(Editor())) {
        std::string core, module, name;
        Editor().Tree().PathOf(leaf, core, module, name);
        // A message of this database that the file does not show as passing must end up blocked,
        // including one the file does not mention.
        const int expected = shown.count(module + "/" + name) ? 1 : 0;
        matched += expected;
        EXPECT_EQ(Editor().PassOf(leaf), expected) << module << "/" << name;
    }
    // Without a shared message every expected flag would be 0, and a load that matched nothing
    // would pass the test.
    EXPECT_GT(matched, 0) << "the sample databases share messages";
}

// Small files over the database with cores: which lines let a message through.
TEST_F(MessageFilterEditorTest, LoadedLinesByCase)
{
    Open(kMv220);
    const std::vector<int> leaves = Leaves(Editor());
    ASSERT_GE(leaves.size(), 3u);
    const int a = leaves[0];
    const int b = leaves[1];
    const int third = leaves[2];
    // The last column holds the leaves that must pass; all others must be blocked. In the second
    // row, for example, the line for b stands after [END], so only a passes, although both lines
    // have state 1.
    const struct {
        const char* name;
        std::string text;
        What what;
        std::set<int> passed;
    } cases[] = {
        {"header in other letter case, LF line ends",
         "[omnitrace_FILTERS]\n" + Line(Editor(), a, 1) + Line(Editor(), b, 1) + "[end]\n", What::Loaded, {a, b}},
        {"lines after [END] ignored", "[Omnitrace_Filters]\r\n" + Line(Editor(), a, 1) + "[END]\r\n" + Line(Editor(), b, 1),
         What::Loaded, {a}},
        {"state 0 stays blocked", "[Omnitrace_Filters]\r\n" + Line(Editor(), a, 0) + Line(Editor(), third, 1) + "[END]\r\n",
         What::Loaded, {third}},
        {"unknown and short lines skipped",
         "[Omnitrace_Filters]\r\nPS,NO_SUCH_MODULE,nothing,1\r\n1\r\n,,,1\r\n" + Line(Editor(), b, 1) + "[END]\r\n",
         What::Loaded, {b}},
        {"no header: every message blocked", Line(Editor(), a, 1) + Line(Editor(), b, 1), What::NoHeader, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from all passing makes the blocked messages in each case the result of the
        // load, not a leftover of the case before.
        Editor().Filter().OpenFilters();
        const size_t before = Refreshes();
        const auto result = Load(File("case.csv", c.text));
        EXPECT_EQ(result.what, c.what);
        std::set<int> passed;
        // The outcome pairs each passing leaf with its message id, which must agree with the tree.
        for (const auto& [leaf, msgId] : result.passed) {
            passed.insert(leaf);
            EXPECT_EQ(msgId, Editor().Tree().At(leaf).msgId);
        }
        EXPECT_EQ(passed, c.passed);
        for (int leaf : Leaves(Editor()))
            EXPECT_EQ(Editor().PassOf(leaf), c.passed.count(leaf) ? 1 : 0) << Editor().Tree().At(leaf).text;
        // A file without the header blocks every message but posts no refresh; a loaded one posts
        // exactly one.
        EXPECT_EQ(Refreshes(), before + (c.what == What::Loaded ? 1 : 0));
    }
}

TEST_F(MessageFilterEditorTest, AnUnreadableFileChangesNothing)
{
    Open(kMv220);
    const int first = Leaves(Editor()).front();
    // With one message blocked, the flags differ both from all passing and from all blocked, so a
    // reset in either direction would be noticed.
    Editor().SetSubtree(first, 0);
    const auto before = Flags(Editor());
    const size_t refreshes = Refreshes();
    // One path names no file and the other is a folder; both must give Unreadable together with a
    // reason.
    for (const std::string& path : {File("missing.csv"), m_dir.Path()}) {
        const auto result = Load(path);
        EXPECT_EQ(result.what, What::Unreadable) << path;
        EXPECT_FALSE(result.error.empty());
    }
    EXPECT_EQ(Flags(Editor()), before);
    EXPECT_EQ(Refreshes(), refreshes);
}

TEST_F(MessageFilterEditorTest, ACoreClickSetsEveryMessageBelowItAndOkAnnouncesOnlyWhatIsDue)
{
    Open(kMv220);
    const COmnitraceFilterTree& tree = Editor().Tree();
    // Nodes are stored in tree order, so the node after the root is its first child. Were it a
    // message, core would be -1 and the next line would end the test.
    const int core = tree.Nodes()[1].leaf ? -1 : 1; // the root's first child is a core
    ASSERT_EQ(core, 1);
    // Opening the editor and letting everything pass has posted no refresh.
    EXPECT_EQ(Refreshes(), 0u);
    Editor().Ok();
    EXPECT_EQ(Refreshes(), 0u) << "OK without a click";

    Editor().SetSubtree(core, 0);
    EXPECT_TRUE(Editor().ApplyDue());
    for (int leaf : Leaves(Editor())) {
        // Uses the subtree range: a message lies below the core when its index is at least core
        // and less than End(core).
        const bool below = leaf >= core && leaf < tree.End(core);
        EXPECT_EQ(Editor().PassOf(leaf), below ? 0 : 1) << tree.At(leaf).text;
    }
    Editor().Ok();
    EXPECT_EQ(Refreshes(), 1u);
    // The first OK cleared what was due, so a second one posts nothing.
    Editor().Ok();
    EXPECT_EQ(Refreshes(), 1u) << "nothing due after OK";
    // Unlike OK, Apply announces the filter even when nothing is due.
    Editor().Apply();
    EXPECT_EQ(Refreshes(), 2u);
}

TEST_F(MessageFilterEditorTest, SavingIntoAMissingFolderFailsWithItsReason)
{
    Open(kMv210);
    // Saving does not create the missing folders.
    const auto result = Save(m_dir / "no/such/folder/filters.csv");
    EXPECT_EQ(result.what, What::SaveFailed);
    EXPECT_FALSE(result.error.empty());
}

// The file job reads and resolves; only the window's FinishFile changes flags, announces the
// load and hands the boxes out again. One job at a time.
TEST_F(MessageFilterEditorTest, ALoadIsAppliedWhenTheWindowTakesItNotByTheWorker)
{
    Open(kMv220);
    const std::vector<int> leaves = Leaves(Editor());
    Editor().SetSubtree(leaves[0], 0);
    Editor().SetSubtree(leaves[1], 0);
    const auto saved = Flags(Editor());
    const std::string path = File("filters.csv");
    ASSERT_EQ(Save(path).what, What::Saved);
    Editor().Filter().OpenFilters();
    // Takes all the boxes of the first filling, so that anything pending later must come from the
    // load.
    while (Editor().Batches().Pending())
        Editor().Batches().Next();
    const size_t before = Refreshes();

    std::atomic<bool> ready{false};
    // The callback runs when the job is done and may be on the worker's thread, hence the atomic.
    // The value is set before the notification, because a waiter that wakes up checks the value
    // again.
    ASSERT_TRUE(Editor().StartLoad(path, [&ready] {
        ready = true;
        ready.notify_all();
    }));
    EXPECT_TRUE(Editor().FileBusy());
    // A second job is refused until FinishFile has taken the first, even if the worker has already
    // finished reading.
    EXPECT_FALSE(Editor().StartSave(File("other.csv"), {}));
    EXPECT_FALSE(Editor().StartLoad(path, {}));
    ready.wait(false);
    // The file blocks this message, yet it still passes: the result is waiting for FinishFile.
    EXPECT_EQ(Editor().PassOf(leaves[0]), 1) << "the worker leaves the flags alone";
    EXPECT_EQ(Refreshes(), before);
    EXPECT_FALSE(Editor().Batches().Pending());

    EXPECT_EQ(Editor().FinishFile().what, What::Loaded);
    EXPECT_FALSE(Editor().FileBusy());
    EXPECT_EQ(Flags(Editor()), saved);
    EXPECT_EQ(Refreshes(), before + 1);
    const auto boxes = Editor().Batches().Next();
    ASSERT_GE(boxes.size(), 2u);
    // The first entries are messages, not the root: after a load the boxes of messages already
    // made are handed out again, in tree order and with their new flags.
    EXPECT_EQ(boxes[0], (CFilterTreeBatches::Entry{leaves[0], false}));
    EXPECT_EQ(boxes[1], (CFilterTreeBatches::Entry{leaves[1], false}));
}

// Going while its job reads a long file, the editor waits for the job, which then neither
// changes a flag nor calls anyone.
TEST_F(MessageFilterEditorTest, AnEditorGoneWhileItsJobRunsLeavesNoCallBehind)
{
    ASSERT_TRUE(LoadDatabase(kMv220));
    // The test keeps its own reference to the set, so the flags can still be read once the editor
    // is gone.
    auto set = std::make_shared<CAllFilterEx>(0);
    auto editor = std::make_unique<CMessageFilterEditor>(*CBankWrapper::Instance(0), set, 0);
    std::string text = "[Omnitrace_Filters]\r\n";
    // Repeats the line of every message 500 times, so that the job is likely to be still reading
    // when the editor goes.
    for (int round = 0; round < 500; ++round)
        for (int leaf : Leaves(*editor))
            text += Line(*editor, leaf, 1);
    const std::string path = File("long.csv", text);
    // Everything is blocked while every line of the file says 1, so a single flag set by the job
    // would show in the last loop.
    set->GetOmnitraceFilter()->CloseFilters();
    // The callback shares ownership of the counter, so even a late call would find it alive.
    auto calls = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(editor->StartLoad(path, [calls] { ++*calls; }));
    editor.reset();
    // Not assumed to be zero, since the job may finish and call back before the reset. What counts
    // is that the number stays the same from here on.
    const int calledBefore = calls->load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls->load(), calledBefore);
    const COmnitraceFilterEx& filter = *set->GetOmnitraceFilter();
    for (int index = 0; index < filter.GetFilterLength(); ++index)
        ASSERT_EQ(filter.GetPassAt(index), 0) << index;
}

// Batches of seven over the database with cores: every node once, in tree order, with its
// box; a node's box is on while any message below it passes. The first core holds one module
// of one message, so blocking that module turns its core's box off too.
TEST_F(MessageFilterEditorTest, BatchesMakeEveryNodeOnceInTreeOrderWithItsBox)
{
    Open(kMv220);
    const COmnitraceFilterTree& tree = Editor().Tree();
    const int module = 2; // All, the first core, its first module
    ASSERT_FALSE(tree.At(module).leaf);
    // End(module) is the first node after the module's subtree; from there the loop passes over
    // cores and modules to the next message.
    int lone = tree.End(module); // the next module's first message
    while (lone < static_cast<int>(tree.Nodes().size()) && !tree.At(lone).leaf)
        ++lone;
    ASSERT_LT(lone, static_cast<int>(tree.Nodes().size()));
    // Holds the whole first module and one message of another one. This gives a core whose box is
    // off, and a module whose box stays on although one of its messages is blocked.
    std::set<int> blocked{lone};
    for (int node = module; node < tree.End(module); ++node)
        blocked.insert(node);
    for (int node : blocked)
        Editor().SetSubtree(node, 0);
    // Works out a box from the definition: on when the node's range holds a leaf that is not
    // blocked. A message's range is just itself, so the same loop serves leaves and parents.
    auto expected = [&](int node) {
        for (int at = node; at < tree.End(node); ++at)
            if (tree.At(at).leaf && !blocked.count(at))
                return true;
        return false;
    };
    // These two checks make sure that the sample database really offers both situations.
    ASSERT_FALSE(expected(1)) << "the first core";
    ASSERT_TRUE(expected(tree.At(lone).parent));

    CFilterTreeBatches& batches = Editor().Batches();
    batches.SetBatchSize(7);
    EXPECT_FALSE(batches.Whole());
    int made = 0;
    while (batches.Pending()) {
        const auto batch = batches.Next();
        ASSERT_FALSE(batch.empty());
        EXPECT_LE(batch.size(), 7u);
        for (const auto& entry : batch) {
            // Comparing with a running number proves at once that no node is skipped, repeated or
            // out of order.
            ASSERT_EQ(entry.node, made++);
            EXPECT_EQ(entry.checked, expected(entry.node)) << entry.node << " " << tree.At(entry.node).text;
        }
        EXPECT_EQ(batches.Made(), made);
    }
    EXPECT_TRUE(batches.Whole());
    EXPECT_EQ(made, static_cast<int>(tree.Nodes().size()));
    // Asking again when nothing is pending gives an empty batch.
    EXPECT_TRUE(batches.Next().empty());
}

// Part-way through, CheckAll hands out the boxes of the messages made so far first, then the
// making goes on, and a message made later shows the flag it has by then.
TEST_F(MessageFilterEditorTest, CheckAllHandsOutTheMadeBoxesAndLaterMessagesReadTheirFlagsWhenMade)
{
    Open(kMv220);
    CFilterTreeBatches& batches = Editor().Batches();
    batches.SetBatchSize(10);
    batches.Next();
    batches.Next();
    // Two batches of ten make nodes 0 to 19, so made is 20 and the next node to come is 20.
    const int made = batches.Made();
    std::vector<int> madeLeaves;
    // Will be the first message more than ten nodes past those made, so with made at 20 its index
    // is above 30.
    int later = -1;
    for (int leaf : Leaves(Editor())) {
        if (leaf < made)
            madeLeaves.push_back(leaf);
        else if (later < 0 && leaf > made + 10)
            later = leaf;
    }
    ASSERT_GE(madeLeaves.size(), 2u);
    ASSERT_GT(later, 0);
    // Blocks everything, then lets through one message whose box is already made and one whose box
    // is not.
    Editor().Filter().CloseFilters();
    Editor().SetSubtree(madeLeaves[1], 1);
    Editor().SetSubtree(later, 1);
    batches.CheckAll();

    std::vector<CFilterTreeBatches::Entry> entries;
    while (batches.Pending())
        for (const auto& entry : batches.Next())
            entries.push_back(entry);
    ASSERT_GT(entries.size(), madeLeaves.size());
    // The messages made so far come first, and among them only the second is checked. Their
    // parents are not handed out again.
    for (size_t i = 0; i < madeLeaves.size(); ++i)
        EXPECT_EQ(entries[i], (CFilterTreeBatches::Entry{madeLeaves[i], i == 1}));
    for (size_t i = madeLeaves.size(); i < entries.size(); ++i) {
        const auto& entry = entries[i];
        // After those boxes the making resumes where it stopped. With five made messages and made
        // at 20, entries[5] is node 20 and entries[6] is node 21.
        ASSERT_EQ(entry.node, made + static_cast<int>(i - madeLeaves.size()));
        // Only the later message passes among the remaining nodes, so a box is on for that node
        // and for its ancestors, whose range starts before it and ends after it.
        const bool on = entry.node == later || (entry.node < later && Editor().Tree().End(entry.node) > later);
        EXPECT_EQ(entry.checked, on) << Editor().Tree().At(entry.node).text;
    }
}

// Counts calls of all three kinds together, since the test asks whether the listener is called and
// not what it is told.
class RecordingListener : public IOmnitraceFilterEvent {
public:
    void OnFilterChanged(uint32_t, int) override { ++calls; }
    void OnFilterTableReloaded() override { ++calls; }
    void OnAllFiltersChanged(int) override { ++calls; }
    int calls = 0;
};

// The editor's window listens while the editor lives; a window that took its place stays.
TEST_F(MessageFilterEditorTest, TheListenerIsDetachedWhenTheEditorGoes)
{
    ASSERT_TRUE(LoadDatabase(kMv220));
    auto set = std::make_shared<CAllFilterEx>(0);
    COmnitraceFilterEx& filter = *set->GetOmnitraceFilter();
    {
        auto listener = std::make_unique<RecordingListener>();
        {
            CMessageFilterEditor editor(*CBankWrapper::Instance(0), set, 0);
            editor.Attach(listener.get());
            filter.CloseFilters();
            // Exactly one call, so attaching made none and closing all filters makes a single one.
            EXPECT_EQ(listener->calls, 1);
        }
        // Checked while the listener still exists: it was the editor's destruction that detached
        // it.
        EXPECT_EQ(filter.GetListener(), nullptr);
    }
    filter.OpenFilters(); // the destroyed listener is not called (the address sanitizer's tree sees it)

    // Declared outside the block, so it outlives the editor and can still be the listener
    // afterwards.
    RecordingListener later;
    {
        RecordingListener first;
        CMessageFilterEditor editor(*CBankWrapper::Instance(0), set, 0);
        editor.Attach(&first);
        // The filter holds one listener, so this one takes the place of the first. The editor must
        // then detach its own listener only, and leave this one.
        filter.AddOjbect(&later);
    }
    EXPECT_EQ(filter.GetListener(), &later);
    // The set was declared earlier and so outlives this listener; clearing the pointer keeps the
    // set from holding the address of a destroyed object.
    filter.AddOjbect(nullptr);
}

// The window's slot: the first slot with the trace protocol; online slot 0 without one.
TEST(MessageFilterTarget, FirstTraceSlotOrSlotZeroOnline)
{
    CDeviceIDFilter& devices = CDeviceIDFilter::Instance();
    CFilterMgr& filters = CFilterMgr::Instance();
    using What = CMessageFilterEditor::Target::What;
    // Protocol 1 is the one that makes a slot count. With slot 0 on protocol 0 and slot 2 on
    // protocol 1 the answer is slot 2, and being online does not change the answer once such a
    // slot exists.
    const struct {
        std::vector<std::pair<int, int>> devices; // slot, protocol
        bool online;
        What what;
        int slot;
    } cases[] = {
        {{}, false, What::None, -1},
        {{}, true, What::Ready, 0},
        {{{0, 0}, {2, 1}}, false, What::Ready, 2},
        {{{1, 1}, {2, 1}}, true, What::Ready, 1},
        {{{0, 0}, {1, 0}}, false, What::None, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "online " << c.online << ", slot " << c.slot);
        // Devices and filters are shared by the whole process, so each case starts by clearing
        // them.
        devices.RemoveAllDeviceID();
        filters.DeleteOldFilter(0);
        for (const auto& [slot, protocol] : c.devices)
            devices.AddDeviceID(slot, protocol);
        const auto target = CMessageFilterEditor::FindTarget(filters, devices, c.online);
        EXPECT_EQ(target.what, c.what);
        EXPECT_EQ(target.slot, c.slot);
        EXPECT_EQ(target.set != nullptr, c.what == What::Ready);
        if (c.what == What::Ready) {
            // Compares the objects themselves: the target must hand out the manager's own set for
            // that slot, not an equal one made aside.
            EXPECT_EQ(target.set, filters.GetAllFilter(c.slot)) << "the slot's set is registered";
        }
    }
    // Clears the shared objects once more, so that the last case leaves no devices to later tests.
    devices.RemoveAllDeviceID();
    filters.DeleteOldFilter(0);
}

} // namespace filtereditortest
