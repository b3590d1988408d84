/*
 * Checks the logs CLogGenerator writes by reading them back with other classes: ReadLog walks the
 * records, CLogExtFile reads the index and COmnitraceFile fetches a record by its offset. One test
 * writes a log in a single Write, one lets it grow through Begin, Append and Finish, and one has
 * the devsim program write it.
 */
#include "CLogGenerator.h"
#include "DevsimTestSupport.h"
#include "platform/CArchive.h"
#include "platform/CProcessRunner.h"
#include "storage/CLogExtFile.h"
#include "storage/COmnitraceFile.h"
#include "trace/message/CZIRKMessage.h"

#include <gtest/gtest.h>

using namespace devsimtest;

namespace {

// Records start at byte 4 and are read until the archive reaches the end offset held in the file's
// first four bytes. A record whose Serialize fails is still returned, and sound, when given, gets
// the verdict at the same index.
std::vector<std::shared_ptr<CZIRKMessage>> ReadLog(const std::string& path, std::vector<bool>* sound = nullptr)
{
    std::vector<std::shared_ptr<CZIRKMessage>> out;
    CFile file;
    EXPECT_TRUE(file.Open(path, CFile::modeRead | CFile::shareDenyNone));
    file.Seek(4, CFile::begin);
    CArchive ar(&file, CArchive::load);
    uint32_t end = 0;
    {
        CFile head;
        head.Open(path, CFile::modeRead | CFile::shareDenyNone);
        head.Read(&end, 4);
    }
    while (ar.Tell() < end) {
        auto m = std::make_shared<CZIRKMessage>();
        const bool ok = m->Serialize(ar);
        if (sound)
            sound->push_back(ok);
        out.push_back(m);
    }
    return out;
}

} // namespace

TEST(CLogGeneratorTest, WritesTheMessagesTheOptionsAskForWithTheirIndex)
{
    zirktest::TempDir dir;
    const std::string path = dir / "gen.otr";
    CLogGenerator::Options o;
    o.count = 12;
    // The first number is 4294967306, past 32 bits, so a number cut to 32 bits anywhere on the way
    // would show.
    o.first = (uint64_t{1} << 32) + 10;
    o.gapEvery = 5;
    o.protocols = {1, 0, 2, 4};
    o.devices = {0, 1, 2};
    o.sources = {1, 3};
    o.logSources = {0, 2, 7};
    o.dataSize = 40;
    o.badRecords = {3};
    CLogGenerator generator(Catalog(100), o);
    std::string error;
    ASSERT_TRUE(generator.Write(path, error)) << error;

    std::vector<bool> sound;
    const auto messages = ReadLog(path, &sound);
    ASSERT_EQ(messages.size(), 12u);
    uint64_t expected = o.first;
    for (size_t i = 0; i < messages.size(); ++i) {
        const CZIRKMessage& m = *messages[i];
        EXPECT_EQ(m.GetMessageNumber(), expected) << i;
        // One number is skipped after every fifth message: messages 0 to 4 get first to first + 4,
        // and message 5 gets first + 6.
        expected += (i + 1) % 5 == 0 ? 2 : 1;
        // Each list is cycled on its own length. Message 7 takes protocols[3] = 4, devices[1] = 1,
        // sources[1] = 3 and logSources[1] = 2.
        EXPECT_EQ(m.GetProtocol(), o.protocols[i % 4]) << i;
        EXPECT_EQ(m.GetStoredDevice(), o.devices[i % 3]) << i;
        EXPECT_EQ(m.GetSource(), o.sources[i % 2]) << i;
        EXPECT_EQ(m.GetStoredLogSrc(), o.logSources[i % 3]) << i;
        EXPECT_EQ(sound[i], i != 3) << "only the chosen record is bad: " << i;
        if (m.GetProtocol() == 1 && i != 3) {
            EXPECT_GE(m.GetDataLength(), 40u) << i;
        }
        // The text depends on the direction: source 3 carries the command, another source the
        // answer. With these lists protocol 0 falls on messages 1, 5 and 9, which all have source
        // 3.
        if (m.GetProtocol() == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.GetRawData()), m.GetDataLength()),
                      m.GetSource() == 3 ? "AT+CSQ" : "+CSQ: 21,99");
        }
    }
    CLogExtFile index("test");
    ASSERT_TRUE(index.Open(path, 0, 0)) << index.GetError();
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(index.GetAreas(first, last));
    // Skipped numbers count towards the range but not the elements: the last number is first + 13,
    // yet the index holds 12.
    EXPECT_EQ(first, o.first);
    EXPECT_EQ(last, messages.back()->GetMessageNumber());
    EXPECT_EQ(index.GetElementCnt(), 12u);

    // The same options give the same bytes.
    CLogGenerator again(Catalog(100), o);
    ASSERT_TRUE(again.Write(dir / "again.otr", error)) << error;
    EXPECT_EQ(zirktest::ReadFile(dir / "again.otr"), zirktest::ReadFile(path));
}

TEST(CLogGeneratorTest, ACapturesIndexIsReadableWhileItGrows)
{
    zirktest::TempDir dir;
    const std::string path = dir / "capture.otr";
    CLogGenerator::Options o;
    o.count = 1000;
    o.first = 50;
    CLogGenerator generator(Catalog(0), o);
    std::string error;
    ASSERT_TRUE(generator.Begin(path, error)) << error;
    for (uint64_t round = 1; round <= 3; ++round) {
        ASSERT_TRUE(generator.Append(100, error)) << error;
        // A new reader opens the index each round while the generator still has the log
        // unfinished. After round 1 the last number is 49 + 100 = 149.
        CLogExtFile index("reader");
        ASSERT_TRUE(index.Open(path, 0, 0)) << index.GetError();
        uint64_t first = 0, last = 0;
        ASSERT_TRUE(index.GetAreas(first, last));
        EXPECT_EQ(first, 50u);
        EXPECT_EQ(last, 49 + round * 100);
        // The last element's record is in the log already.
        COmnitraceFile log;
        ASSERT_EQ(log.Open(path, 0, 0, 1), 1);
        // Reading straight from the index's offset shows that it points at the start of that very
        // record.
        log.Seek(static_cast<long>(index.GetOffset(last)), CFile::begin);
        auto m = std::make_shared<CZIRKMessage>();
        ASSERT_TRUE(log.GetNextMessage(m));
        EXPECT_EQ(m->GetMessageNumber(), last);
    }
    ASSERT_TRUE(generator.Finish(error)) << error;
    // Three rounds of 100 were appended, so the finished log holds 300 records although the
    // options gave a count of 1000.
    EXPECT_EQ(ReadLog(path).size(), 300u);
}

TEST(CLogGeneratorTest, TheProgramWritesALogOnRequest)
{
    zirktest::TempDir dir;
    ProcessRequest request;
    request.argv = {std::string(ZIRK_PROGRAM_DIR) + "/devsim", "--to-log", dir / "cli.otr", "--count", "250",
                    "--first", "1000", "--data-size", "64", "--key", KeyFile()};
    ProcessResult r = CProcessRunner::Run(request);
    ASSERT_TRUE(r.Succeeded()) << r.error << r.err;
    // The range is inclusive: 1000 + 250 - 1 = 1249.
    EXPECT_EQ(r.out, "log " + (dir / "cli.otr") + ": 250 messages, 1000 to 1249\n");
    EXPECT_EQ(ReadLog(dir / "cli.otr").size(), 250u);

    request.argv = {std::string(ZIRK_PROGRAM_DIR) + "/devsim", "--to-log", dir / "none.otr", "--key", KeyFile()};
    r = CProcessRunner::Run(request);
    EXPECT_EQ(r.exitCode, 2) << "a log needs a count";
    EXPECT_NE(r.err.find("--to-log needs --count"), std::string::npos) << r.err;
}
