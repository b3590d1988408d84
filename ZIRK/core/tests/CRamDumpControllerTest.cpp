// The RAM dump dialog's controller: the preparation on its ordered worker, the TRACE32 stand-in
// started with the argument vector and reaped, the look at a dump on the latest-request runner.
#include "DumpTestSupport.h"
#include "core/CXMLAdapter.h"
#include "dump/CRamDumpController.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

// What the controller posts: looks by request, preparations as 0.
class RamDumpPosts {
public:
    // Called from the controller's callbacks. The lock is released before the signal, so the woken
    // reader does not run straight into it.
    void Push(uint64_t value)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(value);
        }
        m_cond.notify_all();
    }
    // Hands out the posts in the order they came. After 20 seconds without one it fails the test
    // and returns all ones, a value apart from the 0 of a preparation, so that callers can stop
    // instead of hanging.
    uint64_t Next()
    {
        std::unique_lock lock(m_mutex);
        EXPECT_TRUE(m_cond.wait_for(lock, 20s, [this] { return !m_queue.empty(); }));
        if (m_queue.empty())
            return ~0ull;
        const uint64_t value = m_queue.front();
        m_queue.pop_front();
        return value;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<uint64_t> m_queue;
};

// Everything a shell would act on, in the folder names.
constexpr const char* kHostile = "a b $(touch pwned) ; \"q\" 'x' `touch pwned2`";

class RamDumpControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program folder has a plain name; the data folder and the path to TRACE32 carry the
        // shell characters, so both the program started and its arguments are put to the test.
        m_program = m_root / "program";
        m_data = m_root / (std::string("data ") + kHostile);
        m_t32 = m_root / (std::string("t32 ") + kHostile) + "/bin/pc_linux64/t32-standin";
        fs::create_directories(m_program);
        fs::create_directories(m_data);
        fs::create_directories(fs::path(m_t32).parent_path());
        // The copy keeps the permission bits, so it can be executed from its new place.
        fs::copy_file(ZIRK_PROGRAM_DIR "/t32-standin", m_t32);
        for (const char* name : {"hw_dev_tpl.cmm", "RunT32.batm", "RamDump2RamLog.t32"})
            fs::copy_file(std::string(ZIRK_PROGRAM_DIR "/") + name, m_program + "/" + name);
        m_dump = m_data + "/RamDump/RamDumpData.bin";
        zirktest::WriteFile(m_dump, std::string(256, '\x5a'));
        m_elf = m_root / "fw.elf";
        // Written as two literals because a hex escape takes every hex digit that follows: joined,
        // the E of ELF would become part of the number.
        zirktest::WriteFile(m_elf, "\x7f" "ELF\nfirmware\n");
        m_record = m_root / "record.jsonl";
        // The started program inherits the environment and writes its arguments to this file, so
        // the variable has to be set before a test starts it. It belongs to the whole test
        // process, hence the removal in TearDown.
        setenv("ZIRK_T32_RECORD", m_record.c_str(), 1);
        m_controller = std::make_unique<CRamDumpController>(
            m_config, CT32ScriptWriter::Folders{m_program, m_data, {m_data, m_program}},
            [this](uint64_t request) { m_posts.Push(request); }, [this] { m_posts.Push(0); });
    }
    void TearDown() override { unsetenv("ZIRK_T32_RECORD"); }

    // A complete request that the controller accepts; a test for a refusal spoils one field of it.
    CT32ScriptWriter::Request Request() const
    {
        CT32ScriptWriter::Request request;
        request.dumpPath = m_dump;
        request.elfPath = m_elf;
        request.t32Path = m_t32;
        return request;
    }

    zirktest::TempDir m_root;
    std::string m_program, m_data, m_t32, m_dump, m_elf, m_record;
    CXMLAdapter m_config{m_root / "config/zirk.xml"};
    RamDumpPosts m_posts;
    // Declared last so that it is destroyed first: its callbacks push into m_posts and it refers
    // to m_config, and both must outlive it.
    std::unique_ptr<CRamDumpController> m_controller;
};

std::string JsonString(const std::string& text)
{
    // Escapes quotes and backslashes only, which is enough for the folder names used here; control
    // characters would go through unescaped. The name a"b becomes "a\"b".
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

TEST_F(RamDumpControllerTest, StartsTrace32WithExactlyItsArgumentVectorAndReapsIt)
{
    // An empty answer means accepted, not finished. The work goes on in the background, its end is
    // posted as 0, and only then is there an outcome to take.
    ASSERT_EQ(m_controller->Generate(Request()), "");
    ASSERT_EQ(m_posts.Next(), 0u);
    CRamDumpController::Outcome outcome;
    ASSERT_TRUE(m_controller->TakeGenerated(outcome));
    ASSERT_TRUE(outcome.ok) << ::testing::PrintToString(outcome.messages);
    EXPECT_EQ(outcome.config, m_data + "/NewRamDump2RamLog.t32");
    EXPECT_EQ(outcome.script, m_data + "/hw_dev.cmm");
    ASSERT_GT(outcome.pid, 0);

    // Reaped by the runner: no zombie stays.
    ASSERT_TRUE(CProcessRunner::WaitDetachedEnded(outcome.pid, 20s));
    // In this file the state letter follows the bracket that closes the program's name, so ") Z "
    // marks a zombie. A missing entry passes too, as does a running process that has been given
    // the same number since.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(outcome.pid) + "/stat") &&
                 zirktest::ReadFile("/proc/" + std::to_string(outcome.pid) + "/stat").find(") Z ") != std::string::npos);

    // Compares the whole record, so an argument split at a space, an extra one or a second start
    // would all fail here.
    EXPECT_EQ(zirktest::ReadFile(m_record), "[" + JsonString(m_t32) + ",\"-c\"," + JsonString(outcome.config) +
                                                ",\"-s\"," + JsonString(outcome.script) + "]\n");
    // Nothing of the names ran, here or where the stand-in ran.
    for (const std::string& folder : {m_root.Path(), m_data, fs::current_path().string()})
        for (const char* name : {"pwned", "pwned2"})
            EXPECT_FALSE(fs::exists(folder + "/" + name)) << folder;
    // The batch file is written all the same, and never run.
    EXPECT_NE(zirktest::ReadFile(outcome.batch).find("\"" + m_t32 + "\" -c " + outcome.config), std::string::npos);

    // The setting is stored and written to the file on the worker.
    EXPECT_EQ(CXMLAdapter(m_root / "config/zirk.xml").GetText(CRamDumpController::kT32PathKey, ""), m_t32);
}

TEST_F(RamDumpControllerTest, AGenerationAskedWhileALookRunsIsWrittenAllTheSame)
{
    ASSERT_TRUE(m_controller->Look(m_dump));
    ASSERT_EQ(m_controller->Generate(Request()), "");
    ASSERT_TRUE(m_controller->Look(m_dump)); // supersedes the first look
    bool generated = false, looked = false;
    // The two kinds of post may come in either order, and a superseded look may yield nothing, so
    // the loop runs until one preparation and one look have been taken.
    while (!generated || !looked) {
        const uint64_t post = m_posts.Next();
        // A timeout leaves the loop, and the expectation after it then reports what was missing.
        if (post == ~0ull)
            break;
        if (post == 0) {
            CRamDumpController::Outcome outcome;
            ASSERT_TRUE(m_controller->TakeGenerated(outcome));
            ASSERT_TRUE(outcome.ok) << ::testing::PrintToString(outcome.messages);
            generated = true;
            ASSERT_TRUE(CProcessRunner::WaitDetachedEnded(outcome.pid, 20s));
        } else if (const auto look = m_controller->TakeLook(post)) {
            EXPECT_EQ(*look, "Plain memory image of 256 bytes, loaded at its own addresses");
            looked = true;
        }
    }
    EXPECT_TRUE(generated && looked);
    EXPECT_TRUE(fs::exists(m_data + "/hw_dev.cmm"));
}

TEST_F(RamDumpControllerTest, RefusalsAndAProgramThatCannotStart)
{
    CT32ScriptWriter::Request request = Request();
    request.t32Path.clear();
    // An empty path is refused on the spot, so no post follows. That is why the next Next() can
    // only belong to the second request.
    EXPECT_EQ(m_controller->Generate(request), "Please select TRACE32 program file!");

    request.t32Path = m_root / "no-such-t32";
    // A path that leads nowhere is accepted at first; the failure comes with the outcome, when the
    // start is tried.
    ASSERT_EQ(m_controller->Generate(request), "");
    ASSERT_EQ(m_posts.Next(), 0u);
    CRamDumpController::Outcome outcome;
    ASSERT_TRUE(m_controller->TakeGenerated(outcome));
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_TRUE(outcome.messages[0].starts_with("TRACE32 could not be started: cannot start ")) << outcome.messages[0];
    // Getting the fallback back shows that the key is absent: a program that could not be started
    // does not become the setting.
    EXPECT_EQ(m_config.GetText(CRamDumpController::kT32PathKey, "unset"), "unset"); // not stored

    // A space is refused only when the flag is set, while a tab is refused even without it.
    EXPECT_EQ(CRamDumpController::CheckDumpPath("/a b/d.bin", true), "Trace32 do not support path with space");
    EXPECT_EQ(CRamDumpController::CheckDumpPath("/a b/d.bin", false), "");
    EXPECT_NE(CRamDumpController::CheckDumpPath("/a\tb/d.bin", false), "");
    EXPECT_NE(CRamDumpController::CheckElfPath("/fw\n.elf"), "");
}

TEST_F(RamDumpControllerTest, TheSettingsDefaultIsTheStandInOfTheProgramFolder)
{
    EXPECT_EQ(m_controller->T32Path(), "");
    fs::copy_file(m_t32, m_program + "/" + CRamDumpController::kStandInName);
    CXMLAdapter fresh(m_root / "fresh.xml");
    CRamDumpController controller(fresh, {m_program, m_data, {}}, [](uint64_t) {}, [] {});
    EXPECT_EQ(controller.T32Path(), m_program + "/t32-standin");
}

TEST_F(RamDumpControllerTest, ALookNamesTheCellsOfACoresContainer)
{
    const std::string dump = m_root / "cores.bin";
    // The second cell declares 99999 bytes but is given 8, so it cannot fit in the file.
    dumptest::MakeHeapDump(dump, R"({"form": "container", "format": 2, "trailer": false,
        "cells": [{"start": 0, "length": 16, "region": 2, "load": 4096},
                  {"start": 4096, "length": 8, "region": 34, "load": 8192, "declared": 99999}]})");
    // The description keeps the good cell and then names the bad one, which is not counted among
    // the "1 cells". The 0x00001000 means two things here: the load address of cell 0 (4096) and
    // the start of cell 1 (also 4096).
    EXPECT_EQ(CRamDumpController::Describe(dump),
              "Container, format 2, 1 cells\n  cell 0: BP at 0x00000000, 16 bytes, loaded at 0x00001000\n"
              "Cell 1 (0x00001000, 99999 bytes) runs past the end of the file (140 bytes)");
}

} // namespace
