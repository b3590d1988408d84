#include "TraceDeckTestSupport.h"
#include "core/CSearchJob.h"
#include "database/CBankWrapper.h"
#include "core/CSearchSieve.h"
#include "core/GetLogRange.h"
#include "storage/CLogRecordReader.h"
#include "trace/message/CZIRKMessage.h"

#include <gtest/gtest.h>

// The sieve's answers are those of the database loaded now, also for a sieve made before a
// reload; and it does spare most messages of a search for a word in none.
TEST(CSearchSieveTest, AnswersFollowADatabaseReload)
{
    const zirktest::TempDir dir;
    const std::string log = dir / "sieve.otr";
    CLogGenerator::Options options = tdtest::MixedLog(1500, 0);
    options.mix = "all";
    genlog::WriteLog(log, options);
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(GetLogRange(log, first, last));
    CLogRecordReader reader("test");
    ASSERT_TRUE(reader.OpenIndex(log) && reader.OpenLog(log));
    std::vector<std::shared_ptr<CZIRKMessage>> messages;
    for (uint64_t n = first; n <= last; ++n) {
        std::shared_ptr<CZIRKMessage> message;
        if (reader.Read(n, message) == CLogRecordReader::Result::ok)
            messages.push_back(message);
    }
    CSearchJob job;
    job.SetSearchParams("hit", "Message", "", 1, 0, 0, 0);
    CColItem message;
    message.Name = "Message";
    message.Ordinal = 5;
    const std::vector<CColItem> columns{message};
    const auto answers = [&](CSearchSieve& sieve) {
        sieve.Refresh();
        std::vector<bool> out;
        for (const auto& message : messages)
            out.push_back(sieve.MayHit(*message));
        return out;
    };

    tdtest::LoadSampleDatabase(100);
    const CBankWrapper& database = *CBankWrapper::Instance(0);
    CSearchSieve kept(job, columns, database);
    ASSERT_TRUE(kept.Active());
    const std::vector<bool> online = answers(kept);
    EXPECT_GT(std::count(online.begin(), online.end(), false), 0);
    EXPECT_GT(std::count(online.begin(), online.end(), true), 0);

    tdtest::LoadSampleDatabase(0);
    CSearchSieve fresh(job, columns, database);
    const std::vector<bool> offline = answers(fresh);
    EXPECT_NE(offline, online);
    EXPECT_EQ(answers(kept), offline);
    tdtest::LoadSampleDatabase(100);
}

// Over all columns the sieve tells messages apart only for a keyword that no column a message
// alone decides (numbers, times, device, data) can show.
TEST(CSearchSieveTest, AllColumnsAreSievedOnlyForAKeywordNoMessageFieldCanShow)
{
    tdtest::LoadSampleDatabase(100);
    // Every column kind, by CMessageAgent's ordinals.
    std::vector<CColItem> columns;
    for (const char* name : {"Debug Level", "Device", "Hex", "Number", "Length", "Message", "ModuleName", "OwnerName",
                             "PC Time", "SFN", "SubName", "UE Time"}) {
        columns.emplace_back();
        columns.back().Name = name;
        columns.back().Ordinal = static_cast<int>(columns.size()) - 1;
    }
    const struct {
        const char* keyword;
        int matchCase;
        bool active;
    } cases[] = {
        {"zqxjkv", 1, true}, {"warn", 0, true},   {"Device 1", 1, false}, {"7F", 1, false},
        {"12:", 1, false},   {"1", 1, false},     {"ice 2", 1, false},    {"ab", 0, false},
    };
    for (const auto& c : cases) {
        CSearchJob job;
        job.SetSearchParams(c.keyword, "AllColumns", "", c.matchCase, 0, 0, 0);
        const CSearchSieve sieve(job, columns, *CBankWrapper::Instance(0));
        EXPECT_EQ(sieve.Active(), c.active) << c.keyword;
        EXPECT_FALSE(sieve.MessageOnly()) << c.keyword;
    }
}
