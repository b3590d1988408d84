/*
 * Checks how a trace message is turned into a stored record and back, and how it behaves in memory
 * when built, copied, numbered or loaded again. Expected bytes are put together by Record from
 * plain fields, independently of Store, which writes real messages. Reading goes through
 * RecordReader, Serialize, FromRecord or LoadRecordParts. A record is a 28-byte head ending in the
 * data length, then the data, then a 21-byte tail, 49 bytes without data. Live messages share one
 * number counter, which one test resets, so the other tests compare numbers relative to a message
 * or to the counter.
 */
#include "TraceTestSupport.h"

#include "platform/CArchiveException.h"

#include <TraceLogCapture.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>

using tracetest::Message;
using tracetest::Record;
using tracetest::RecordFields;
using tracetest::RecordReader;
using tracetest::Store;

namespace {

// Byte i is (i * 7 + 3) mod 256, giving 3, 10, 17 and so on. The sequence repeats only after 256
// bytes, so data shifted by less than that does not compare equal. Longer patterns contain zero
// bytes.
std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

// A message without data gives an empty string instead of a string built from a null pointer. The
// explicit length keeps zero bytes inside the data.
std::string Held(const CZIRKMessage& m)
{
    return m.GetRawData() ? std::string(reinterpret_cast<const char*>(m.GetRawData()), m.GetDataLength()) : "";
}

} // namespace

TEST(CZIRKMessageRecordTest, LayoutOfOneRecord)
{
    auto m = Message(1, "\x01\x02\x03\x04\x05", -1, 0xA5);
    m->SetMessageNumber(0x1122334455667788ull);
    // The third value is the day of the week, the fourth the day: Thursday, 29 February 2024.
    // RecordFields is not given a time below, so the byte comparison holds only if its default is
    // this same moment.
    m->SetPCTime(SYSTEMTIME{2024, 2, 4, 29, 23, 59, 58, 999});
    m->SetFlag(0x12345); // only the low 16 bits are kept in the record

    RecordFields f;
    f.source = 1;
    f.device = -1;
    f.length = 5;
    f.data = "\x01\x02\x03\x04\x05";
    f.number = 0x1122334455667788ull;
    // The flag takes the upper half and the protocol the lower: 0x12345 is cut to 0x2345, and with
    // protocol 1 that makes 0x23450001.
    f.word = 0x23450001;
    f.deviceTs = 0x01020304;
    f.logSrc = 0xA5;
    const std::string expected = Record(f);
    ASSERT_EQ(expected.size(), 49u + 5u);
    EXPECT_EQ(Store({m}), expected);
    // With true the size counts the 5 data bytes, with false only the fixed 49.
    EXPECT_EQ(m->GetMsgSize(true), 54);
    EXPECT_EQ(m->GetMsgSize(false), 49);

    // Reads the bytes built from the fields, not those Store wrote, so a mistake made the same way
    // in storing and loading cannot cancel out.
    RecordReader reader(expected);
    bool ok = false;
    auto back = reader.Next(ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(back->GetSource(), 1);
    EXPECT_EQ(back->GetStoredDevice(), -1);
    EXPECT_EQ(back->GetPCTime(), CSystemTime(f.time));
    EXPECT_EQ(Held(*back), f.data);
    EXPECT_EQ(back->GetMessageNumber(), 0x1122334455667788ull);
    EXPECT_EQ(back->GetProtocol(), 1);
    EXPECT_EQ(back->GetFlag(), 0x2345);
    EXPECT_EQ(back->GetTargetTs(), 0x01020304u);
    EXPECT_EQ(back->GetStoredLogSrc(), 0xA5);
}

// Every record stored, loaded and stored again gives the same bytes, and the records behind
// it still load.
TEST(CZIRKMessageRecordTest, RoundTripsAreByteExact)
{
    // The lengths include the two bounds, 2048 for protocol 1 and 65536 for a record. Only the
    // records without data answer false.
    struct Case {
        int protocol;
        size_t length;
        bool loads; // what loading answers
    } cases[] = {
        {0, 1, true},         {0, 300, true},       {1, 2048, true},     {2, 4096, true},
        {7, 17, true},        {0, 65536, true},     {0, 0, false},       {1, 0, false},
        {0x10001, 8, true}, // only the low 16 bits of the protocol are stored: it comes back as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "protocol " << c.protocol << ", " << c.length << " bytes");
        auto m = Message(c.protocol, Pattern(c.length), 2, 3);
        // A short message right behind the tested one shows whether loading stopped exactly at the
        // end of the first record.
        auto next = Message(0, "next", 1, 0);
        const std::string first = Store({m, next});
        // For 300 bytes this is 49 + 300 + 49 + 4 = 402.
        ASSERT_EQ(first.size(), 49 + c.length + 49 + 4);

        RecordReader reader(first);
        bool ok = false;
        auto back = reader.Next(ok);
        EXPECT_EQ(ok, c.loads);
        // Also holds for the records that answer false: their pattern has length 0, and the
        // message holds nothing.
        EXPECT_EQ(Held(*back), Pattern(c.length));
        EXPECT_EQ(back->GetProtocol(), c.protocol & 0xFFFF);
        EXPECT_EQ(back->GetMessageNumber(), m->GetMessageNumber());
        auto backNext = reader.Next(ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(Held(*backNext), "next");
        // A record that answered false is still written back unchanged, and protocol 0x10001, by
        // now 1, gives the same stored word.
        EXPECT_EQ(Store({back, backNext}), first);
    }
}

TEST(CZIRKMessageRecordTest, DataAboveTheRecordLimitIsNotStored)
{
    // One byte above the limit of 65536. Protocol 0 has no bound of its own, so the message keeps
    // the data and only the record goes without it.
    auto big = Message(0, Pattern(65537));
    EXPECT_EQ(big->GetDataLength(), 65537u) << "the message itself keeps it";
    const std::string bytes = Store({big, Message(0, "after")});
    ASSERT_EQ(bytes.size(), 49u + 49u + 5u) << "the record holds no data bytes";
    // The length field starts at offset 24 with the low byte first: 65537 is 0x00010001, stored as
    // 01 00 01 00. The explicit 4 is needed because the literal contains zeros.
    EXPECT_EQ(bytes.substr(24, 4), std::string("\x01\x00\x01\x00", 4)) << "but still says 65537";

    RecordReader reader(bytes);
    // Starts as true so that the false below must come from the reader.
    bool ok = true;
    auto back = reader.Next(ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(back->IsEmpty());
    EXPECT_EQ(back->GetDataLength(), 0u);
    EXPECT_EQ(back->GetMessageNumber(), big->GetMessageNumber()) << "the fields behind the length are read";
    // Loads only if the reader did not try to skip the 65537 bytes that the record before it
    // claims.
    auto after = reader.Next(ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Held(*after), "after");
}

// Broken records in a row: each answers false, keeps what it could read, and the reader stays
// at the start of the next one.
TEST(CZIRKMessageRecordTest, BadRecordsAreSkippedCleanly)
{
    RecordFields longOmnitrace; // only a stored record can hold this
    longOmnitrace.length = 3000;
    longOmnitrace.data = Pattern(3000);
    longOmnitrace.number = 10;
    longOmnitrace.word = 1;
    RecordFields empty;
    empty.number = 11;
    // Skipping the claimed length would lose the record behind it. The reader has to treat a
    // length above the limit as no data and go straight on to the tail.
    RecordFields liar; // a length far beyond the limit, with no data behind it
    liar.length = 0xFFFFFFF0u;
    liar.number = 12;
    RecordFields good;
    good.length = 3;
    good.data = "abc";
    good.number = 13;
    good.word = 0;
    const std::string bytes = Record(longOmnitrace) + Record(empty) + Record(liar) + Record(good);

    RecordReader reader(bytes);
    bool ok = true;
    auto m = reader.Next(ok);
    EXPECT_FALSE(ok);
    // Unlike a message built live, which drops protocol 1 data above 2048 bytes, a loaded one
    // keeps it and only answers false.
    EXPECT_EQ(Held(*m), Pattern(3000)) << "the data is read all the same";
    EXPECT_EQ(m->GetMessageNumber(), 10u);
    // Stored again with its data, so that its record stays readable.
    EXPECT_EQ(Store({m}), Record(longOmnitrace));

    m = reader.Next(ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(m->IsEmpty());
    EXPECT_EQ(m->GetMessageNumber(), 11u);
    // The time lies in front of the length and the number behind it, so both parts are read
    // although there is no data between them.
    EXPECT_EQ(m->GetPCTime(), CSystemTime(empty.time));

    m = reader.Next(ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(m->IsEmpty());
    EXPECT_EQ(m->GetMessageNumber(), 12u);

    m = reader.Next(ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Held(*m), "abc");
    // The four records take 3049 + 49 + 49 + 52 = 3199 bytes, and the reader must have used
    // exactly these.
    EXPECT_EQ(reader.Archive().Tell(), bytes.size());
}

// A length that the file cannot hold, and a record cut inside its tail: the end-of-file
// exception, nothing allocated for the data, and the message keeps what it held.
TEST(CZIRKMessageRecordTest, CutRecordsThrowEndOfFile)
{
    RecordFields f;
    // Below the limit of 65536, so the length is acceptable in itself and only the end of the file
    // shows that the data is not there.
    f.length = 60000;
    f.data = Pattern(100);
    f.number = 5;
    // Ends after the head and the 100 data bytes, which leaves the tail out as well.
    const std::string cutInData = Record(f).substr(0, 28 + 100);
    f.length = 4;
    f.data = "abcd";
    const std::string full = Record(f);
    // 52 of 53 bytes: head and data are complete, and only the last byte of the tail is missing.
    const std::string cutInTail = full.substr(0, full.size() - 1);

    for (const std::string& bytes : {cutInData, cutInTail}) {
        RecordReader reader(bytes);
        // The message holds data and a number before the load, so a load that changed it before
        // the whole record was read would be noticed.
        auto m = Message(0, "kept");
        const uint64_t number = m->GetMessageNumber();
        try {
            m->Serialize(reader.Archive());
            ADD_FAILURE() << "a cut record loaded";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), CArchiveException::endOfFile);
        }
        EXPECT_EQ(Held(*m), "kept");
        EXPECT_EQ(m->GetMessageNumber(), number);
        EXPECT_EQ(reader.Archive().Tell(), bytes.size()) << "left at the end, as a short read leaves it";
    }
}

TEST(CZIRKMessageRecordTest, SharedArchiveIsReleased)
{
    const std::string bytes = Store({Message(2, "dump")});
    zirktest::TempDir dir;
    zirktest::WriteFile(dir / "r", bytes);
    CFile file;
    ASSERT_TRUE(file.Open(dir / "r", CFile::modeRead | CFile::shareDenyNone));
    auto ar = std::make_shared<CArchive>(&file, CArchive::load);
    // A weak pointer watches the archive without keeping it alive.
    std::weak_ptr<CArchive> watch = ar;
    CZIRKMessage m;
    // The move gives away the only strong reference. With a copy, the local pointer would keep the
    // archive alive and the check below could not hold.
    EXPECT_TRUE(m.Serialize(std::move(ar)));
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(Held(m), "dump");
}

TEST(CZIRKMessageTest, OmnitraceMessagesAbove2048BytesKeepNoData)
{
    // Must exist before the messages are built, since their constructors write the log lines
    // counted below.
    TraceLogCapture log;
    auto kept = Message(1, Pattern(2048));
    // The bound is inclusive: 2048 bytes are kept, while 2049 are dropped entirely and not
    // shortened to 2048.
    EXPECT_EQ(kept->GetDataLength(), 2048u);
    auto dropped = Message(1, Pattern(2049));
    EXPECT_TRUE(dropped->IsEmpty());
    EXPECT_EQ(dropped->GetDataLength(), 0u);
    EXPECT_EQ(dropped->GetMsgSize(true), 49);
    // A buffer handed over is freed when it is not kept (the leak checker watches).
    auto handed = new unsigned char[3000]();
    CZIRKMessage takenOver(1, 1, 0, handed, 3000, 0, 0, 0);
    EXPECT_TRUE(takenOver.IsEmpty());
    // Other protocols have no such bound.
    EXPECT_EQ(Message(0, Pattern(2049))->GetDataLength(), 2049u);

    const std::string text = log.Text();
    size_t count = 0;
    for (size_t at = text.find("get error log data len:2049"); at != std::string::npos;
         at = text.find("get error log data len:2049", at + 1))
        ++count;
    // Two messages of 2049 bytes were built, but only the one with protocol 1 may log, hence
    // exactly one line.
    EXPECT_EQ(count, 1u) << text;
    EXPECT_NE(text.find("CZIRKMessage::CZIRKMessage"), std::string::npos);
    EXPECT_NE(text.find("get error log data len:3000"), std::string::npos);
}

TEST(CZIRKMessageTest, BuildingAndCopying)
{
    // Taking over a buffer keeps the very pointer.
    auto handed = new unsigned char[4]{1, 2, 3, 4};
    CZIRKMessage owner(0, 1, 1, handed, 4, 9, 0, 5);
    // Comparing addresses, not content, shows that no copy was made.
    EXPECT_EQ(owner.GetRawData(), handed);

    std::string data = "abc";
    CZIRKMessage copied(0, 1, 1, reinterpret_cast<unsigned char*>(data.data()), 3, 9, 1, 5);
    // Changed after the message was built, so a message that merely pointed at the caller's bytes
    // would now hold "xyz".
    data = "xyz";
    EXPECT_EQ(Held(copied), "abc");

    // A length of zero or less means no data, even with a valid pointer.
    for (int len : {0, -5}) {
        CZIRKMessage none(0, 1, 1, reinterpret_cast<unsigned char*>(data.data()), len, 9, 1, 5);
        EXPECT_TRUE(none.IsEmpty());
    }
    // The other way round, a null pointer means no data whatever the length says.
    CZIRKMessage nullData(0, 1, 1, nullptr, 10, 9, 1, 5);
    EXPECT_TRUE(nullData.IsEmpty());

    CZIRKMessage empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetSource(), 0);
    EXPECT_EQ(empty.GetStoredLogSrc(), 3);
    EXPECT_EQ(empty.GetPCTime(), CSystemTime()) << "a record loaded into it brings the time";

    // Set before the copy is made, so that the copy has values other than the freshly built ones
    // to carry over.
    owner.SetFlag(2);
    owner.SetMessageNumber(77);
    CZIRKMessage copy(owner);
    // The copy needs a buffer of its own: the owner frees the one it took over, and two messages
    // must not free the same memory.
    EXPECT_NE(copy.GetRawData(), owner.GetRawData());
    EXPECT_EQ(Held(copy), Held(owner));
    EXPECT_EQ(copy.GetMessageNumber(), 77u);
    EXPECT_EQ(copy.GetFlag(), 2);
    EXPECT_EQ(copy.GetStoredLogSrc(), 5);
    EXPECT_EQ(copy.GetPCTime(), owner.GetPCTime());
    // Comparing the stored bytes covers the recorded fields together, including those not checked
    // one by one above.
    EXPECT_EQ(Store({std::make_shared<CZIRKMessage>(copy)}), Store({std::make_shared<CZIRKMessage>(owner)}));
}

// Live messages take numbers and the time; one built to load a record into takes neither,
// nor does a copy.
TEST(CZIRKMessageTest, NumbersComeFromOneCounter)
{
    // The numbers below are exact, so counting has to start at 0 whatever other tests have built
    // before.
    CZIRKMessage::ResetCounter();
    auto a = Message(1, "x");
    // Built between the two live messages: had it taken a number, b would have 2 instead of 1.
    const CZIRKMessage empty;
    auto b = CZIRKMessage::Create(1, 1, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(a->GetMessageNumber(), 0u);
    EXPECT_EQ(b->GetMessageNumber(), 1u);
    EXPECT_NE(a->GetPCTime(), CSystemTime());
    EXPECT_NE(b->GetPCTime(), CSystemTime());
    CZIRKMessage copy(*b);
    bool sound = false;
    const std::string record = Store({a});
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
    // The caller passes pointers to the head, the data and the tail. With the one data byte "x"
    // the record has 50 bytes, so the data starts at 28 and the tail at 50 - 21 = 29.
    const auto loaded = CZIRKMessage::FromRecord(bytes, bytes + CZIRKMessage::kRecordHeadSize,
                                                 bytes + record.size() - CZIRKMessage::kRecordTailSize, sound);
    EXPECT_TRUE(sound);
    EXPECT_EQ(Store({loaded}), record);
    // PeekCounter tells the next number without taking it. The empty message, the copy and the
    // loaded one have left it at 2.
    EXPECT_EQ(CZIRKMessage::PeekCounter(), 2u) << "only the live messages took numbers";

    // Built on many threads at once, every message has a number of its own.
    constexpr int kThreads = 8, kEach = 2000;
    // Each thread appends to its own vector, and the outer vector has its full size before the
    // threads start, so they need no lock for the results.
    std::vector<std::vector<uint64_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < kEach; ++i)
                seen[t].push_back(CZIRKMessage::Create(1, 1, t, nullptr, 0, 0, 0)->GetMessageNumber());
        });
    // The results may be read only after the join, and the vectors must outlive the threads that
    // refer to them.
    for (auto& t : threads)
        t.join();
    std::set<uint64_t> all;
    for (const auto& s : seen)
        all.insert(s.begin(), s.end());
    // The set drops duplicates, so 16000 entries mean that no number was given twice. With 2 as
    // the first and 16001 as the last there are no gaps either.
    EXPECT_EQ(all.size(), size_t{kThreads} * kEach);
    EXPECT_EQ(*all.begin(), 2u);
    EXPECT_EQ(*all.rbegin(), 2u + kThreads * kEach - 1);
}

TEST(CZIRKMessageTest, LevelNames)
{
    // The known levels run from 0 to 5. The values just outside, and the smallest int, must get
    // the fallback name and not reach past the names.
    const std::pair<int, const char*> cases[] = {{0, "DEBUG"},   {1, "INFO"},    {2, "VALUE"},   {3, "SIG"},
                                                 {4, "WARNING"}, {5, "ERROR"},   {6, "UNKNOWN"}, {-1, "UNKNOWN"},
                                                 {INT32_MIN, "UNKNOWN"}};
    for (const auto& [level, name] : cases)
        EXPECT_EQ(CZIRKMessage::GetLevelStr(level), name) << level;
}

// A message built by Create in one allocation is the message the constructor builds.
TEST(CZIRKMessageTest, CreateBuildsWhatTheConstructorBuilds)
{
    TraceLogCapture log;
    struct Case {
        int protocol;
        size_t length;
        // False only for protocol 1 above 2048 bytes. The 70000 bytes are kept in memory although
        // they exceed what a record can hold.
        bool keeps;
    } cases[] = {{1, 100, true}, {1, 2048, true}, {1, 2049, false}, {0, 5000, true}, {2, 1, true}, {3, 70000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "protocol " << c.protocol << ", " << c.length << " bytes");
        std::string data = Pattern(c.length);
        auto bytes = reinterpret_cast<unsigned char*>(data.data());
        auto created = CZIRKMessage::Create(c.protocol, 1, 2, bytes, static_cast<int>(c.length), 0xA1B2C3D4u, 7);
        // The constructor gets a 1 to make it copy the bytes, an argument that Create does not
        // take.
        auto built = std::make_shared<CZIRKMessage>(c.protocol, 1, 2, bytes, static_cast<int>(c.length), 0xA1B2C3D4u,
                                                    1, 7);
        data.assign(data.size(), 'x'); // both hold copies of their own
        EXPECT_EQ(Held(*created), c.keeps ? Pattern(c.length) : "");
        EXPECT_EQ(created->IsEmpty(), !c.keeps);
        EXPECT_EQ(created->GetMsgSize(true), built->GetMsgSize(true));
        // The two messages took different numbers and perhaps different times when built. Both are
        // made equal so that the stored bytes can differ only through the way of building.
        created->SetMessageNumber(5);
        built->SetMessageNumber(5);
        created->SetPCTime(built->GetPCTime());
        EXPECT_EQ(Store({created}), Store({built}));

        // A copy holds its data in a buffer of its own; a load replaces the inline data.
        CZIRKMessage copy(*created);
        EXPECT_EQ(Held(copy), Held(*created));
        bool result = false;
        RecordReader reader(Store({Message(0, "loaded")}));
        created = reader.Next(result);
        EXPECT_TRUE(result);
        EXPECT_EQ(Held(*created), "loaded");
    }
    for (int len : {0, -3}) {
        std::string data = "abc";
        EXPECT_TRUE(CZIRKMessage::Create(0, 1, 0, reinterpret_cast<unsigned char*>(data.data()), len, 0, 3)->IsEmpty());
    }
    EXPECT_TRUE(CZIRKMessage::Create(0, 1, 0, nullptr, 10, 0, 3)->IsEmpty());

    // Created messages take numbers from the same counter, and the long one is logged.
    const uint64_t next = CZIRKMessage::PeekCounter();
    EXPECT_EQ(CZIRKMessage::Create(0, 1, 0, nullptr, 0, 0, 3)->GetMessageNumber(), next);
    EXPECT_NE(log.Text().find("get error log data len:2049"), std::string::npos);
}

// A message read into again and again keeps its buffer only while the data fits, and holds
// exactly the last record's data each time.
TEST(CZIRKMessageTest, LoadingIntoOneMessageAgainHoldsEachRecord)
{
    RecordFields longOmnitrace;
    longOmnitrace.length = 3000;
    longOmnitrace.data = Pattern(3000);
    longOmnitrace.word = 1;
    RecordFields none; // length 0: no data
    struct Step {
        RecordFields fields;
        bool sound;
    };
    std::vector<Step> steps;
    for (size_t n : {size_t{40}, size_t{8}, size_t{300}, size_t{300}, size_t{1}}) {
        RecordFields f;
        f.length = static_cast<uint32_t>(n);
        // The data starts with the pattern's second byte, 10, while the long Omnitrace record
        // starts with 3, so bytes left over from that one would not compare equal.
        f.data = Pattern(n + 1).substr(1);
        f.number = n;
        steps.push_back({f, true});
    }
    // The second position counts the record inserted first. The lengths end up as 40, 8, 0, 300,
    // 3000, 300, 1, so the data grows, shrinks and vanishes between loads.
    steps.insert(steps.begin() + 2, {none, false});
    steps.insert(steps.begin() + 4, {longOmnitrace, false});

    std::string data = "inline";
    // The first load meets the 6 bytes that Create stored with the message, and its 40 bytes do
    // not fit there.
    auto message = CZIRKMessage::Create(0, 1, 0, reinterpret_cast<unsigned char*>(data.data()), 6, 0, 0);
    for (const Step& step : steps) {
        const std::string record = Record(step.fields);
        const auto* head = reinterpret_cast<const uint8_t*>(record.data());
        // A record without data is passed with a null body, while its head and tail are still
        // read.
        const uint8_t* body = step.fields.data.empty() ? nullptr : head + CZIRKMessage::kRecordHeadSize;
        EXPECT_EQ(message->LoadRecordParts(head, body, head + record.size() - CZIRKMessage::kRecordTailSize),
                  step.sound);
        // Holds for the 3000 bytes too, which answer false but are kept.
        EXPECT_EQ(Held(*message), step.fields.data) << step.fields.length;
        EXPECT_EQ(message->GetMessageNumber(), step.fields.number);
        EXPECT_EQ(Store({message}), record) << step.fields.length;
    }
}

// A message read into again keeps or drops the interpretation asked for before: it answers
// each record as a message of its own would, whatever kind of record came before.
TEST(CZIRKMessageTest, LoadingAgainInterpretsEachRecordAfresh)
{
    struct Step {
        const char* what;
        uint32_t word; // protocol | flag << 16
        size_t length;
    } steps[] = {
        {"omnitrace", 1, 24},     {"omnitrace, longer", 1, 64}, {"text", 0, 12},
        {"text again", 0, 5},     {"RAM dump", 2, 9},           {"flagged omnitrace", 1 | 1 << 16, 24},
        {"omnitrace after flag", 1, 16}, {"no data", 1, 0},     {"unknown protocol", 7, 10},
        {"omnitrace last", 1, 32},
    };
    // The same message takes the whole list, so each kind of record is loaded over the traces of
    // the one before.
    auto reused = std::make_shared<CZIRKMessage>();
    for (const Step& step : steps) {
        RecordFields f;
        f.length = static_cast<uint32_t>(step.length);
        f.data = Pattern(step.length + 2).substr(2);
        f.word = step.word;
        const std::string record = Record(f);
        const auto* head = reinterpret_cast<const uint8_t*>(record.data());
        const uint8_t* body = f.data.empty() ? nullptr : head + CZIRKMessage::kRecordHeadSize;
        const uint8_t* tail = head + record.size() - CZIRKMessage::kRecordTailSize;
        // The getters below are asked in each round, so the next load finds a message that has
        // already been interpreted and must not go on answering for the old record.
        reused->LoadRecordParts(head, body, tail);
        const auto fresh = CZIRKMessage::FromRecord(head, body, tail);
        EXPECT_EQ(reused->GetOmnitraceMessageType(), fresh->GetOmnitraceMessageType()) << step.what;
        EXPECT_EQ(reused->GetMsgId(), fresh->GetMsgId()) << step.what;
        EXPECT_EQ(reused->GetHeaderLen(), fresh->GetHeaderLen()) << step.what;
        // Stops the test on a difference, because the comparison below reads as many bytes as each
        // message reports.
        ASSERT_EQ(reused->GetDataLen(), fresh->GetDataLen()) << step.what;
        const uint8_t* mine = reused->GetData(0);
        const uint8_t* theirs = fresh->GetData(0);
        // Either both have data or neither has. Without the stop, a null pointer on one side would
        // be read below.
        ASSERT_EQ(mine == nullptr, theirs == nullptr) << step.what;
        if (mine) {
            EXPECT_EQ(std::string(mine, mine + reused->GetDataLen()), std::string(theirs, theirs + fresh->GetDataLen()))
                << step.what;
        }
    }
}
