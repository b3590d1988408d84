// Type definitions are outside data: a few lines can nest arrays of arrays into billions of
// elements. Every decode has a budget of elements; past it the decode fails, names the
// structure and leaves nothing half made.
#include "SueTestSupport.h"

#include <TraceLogCapture.h>
#include <gtest/gtest.h>

using namespace suetest;

// Named: the test sources are built as one unit.
namespace elementbudget {
namespace {

// A small fixed budget, so a few dozen elements show what millions would.
constexpr size_t kBudget = 200;

class BudgetScope {
public:
    explicit BudgetScope(size_t elements) { CSueDataManager::Instance().SetElementBudget(elements); }
    ~BudgetScope() { CSueDataManager::Instance().SetElementBudget(CSueDataManager::kElementBudget); }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;
};

const std::string kEnum = R"({"E":{"A":0,"B":1,"C":2}})";
// Each Nested item holds 4 x 5 values in 4 arrays: 25 elements.
const std::string kNested = R"({"Nested":{"v":{"d":"UINT16","t":"unsigned short","b":[4,5]}}})";
// Each U holds an array of 3 x 3 enumeration values.
const std::string kUnion = R"({"U":{"e":{"d":"E","t":"enum","b":[3,3]},"w":{"d":"unsigned int","t":"basic"}}})";

std::string Holder(const std::string& name, const std::string& member)
{
    return R"({")" + name + R"(":{"n":{"d":"UINT8","t":"unsigned char"},"m":)" + member + "}}";
}

const Definitions kDefs = {
    {kNested,
     // Arrays of arrays of structures that hold arrays: the shape the fuzzer found.
     Holder("Deep", R"({"d":"Nested","t":"struct","b":[4,4]})"),
     // 2 structures: within it.
     Holder("Shallow", R"({"d":"Nested","t":"struct","b":2})"),
     // 30 copies of a union that holds 9 enumeration values.
     Holder("Unions", R"({"d":"U","t":"union","b":30})"),
     // 30 copies of a union whose one value holds 51 value texts.
     Holder("Values", R"({"d":"W","t":"union","b":30})"),
     // An open array of bytes: its items follow the buffer, and so does the budget.
     Holder("Open", R"({"d":"UINT8","t":"unsigned char","b":0})"),
     // NVM records: 100 values each, in records of 4 bytes.
     R"({"Big":{"v":{"d":"UINT8","t":"unsigned char","b":100}}})"},
    {kUnion, R"({"W":{"p":{"d":"void *","t":"pointer","b":[1,0,50]}}})"},
    {kEnum, "PsConfigParamId,P_BIG,1"}};

const char* const kSigStructs = "SigStructs\nP_BIG,Big\n<end>\n";

// A record header of P_BIG with data of no bytes: 4 bytes that make a whole Big.
Bytes BigRecords(int count)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        bytes.insert(bytes.end(), {0x01, 0x80, 0x00, 0x00});
    return bytes;
}

struct Outcome {
    int result = 0;
    int left = 0;
    SueElementList list;
    std::string log;
    std::string text;
};

Outcome Decode(const std::string& name, const Bytes& bytes)
{
    TraceLogCapture capture;
    CSueDataManager& manager = CSueDataManager::Instance();
    Outcome out;
    out.left = static_cast<int>(bytes.size());
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[std::max<size_t>(bytes.size(), 1)]);
    std::copy(bytes.begin(), bytes.end(), buffer.get());
    out.result = name == "records" ? manager.UpdateAlterNvmStruct(out.list, buffer.get(), out.left, false)
                                   : manager.UpdateStructure(name, out.list, buffer.get(), out.left, false);
    out.log = capture.Text();
    for (const SueElementPtr& element : out.list)
        out.text += Text(*element);
    return out;
}

TEST(ElementBudgetTest, DecodeFailsPastTheBudgetAndKeepsWhatFitsUnchanged)
{
    const struct Case {
        const char* name;
        Bytes bytes;
        const char* refused; // the log's subject, or null when the decode fits
    } cases[] = {
        // 4 x 4 structures of 25 elements, made when the structure is built.
        {"Deep", Bytes(8, 0x21), "Structure Deep: more than 328 elements (200, and 16 for each of the buffer's 8 bytes)"},
        // 30 unions of 15 elements, made when the definition is read.
        {"Unions", Bytes(8, 0x21), "Structure Unions: more than 328 elements"},
        // Few elements, but many value texts.
        {"Values", Bytes(8, 0x21), "Structure Values: more than 328 elements"},
        // 10 records of 4 bytes, each with its own 100 values.
        {"records", BigRecords(10), "The NVM records: more than 840 elements"},
        {"Shallow", Bytes(8, 0x21), nullptr},
        // 1,000 items of an open array: more than the fixed part alone.
        {"Open", Bytes(1000, 0x21), nullptr},
        {"records", BigRecords(1), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.bytes.size()) + " bytes");
        LoadDefinitions(kDefs, kSigStructs);
        const Outcome unbounded = Decode(c.name, c.bytes);
        EXPECT_GT(unbounded.result, 0) << "the default budget takes every fixture";
        LoadDefinitions(kDefs, kSigStructs);
        BudgetScope budget(kBudget);
        const Outcome bounded = Decode(c.name, c.bytes);
        if (!c.refused) {
            EXPECT_EQ(bounded.result, unbounded.result);
            EXPECT_EQ(bounded.left, unbounded.left);
            EXPECT_EQ(bounded.text, unbounded.text);
            EXPECT_EQ(bounded.log.find("WARNING"), std::string::npos) << bounded.log;
            EXPECT_EQ(CSueDataManager::Instance().BudgetRefusal(), "");
            continue;
        }
        EXPECT_NE(CSueDataManager::Instance().BudgetRefusal().find(c.refused), std::string::npos)
            << CSueDataManager::Instance().BudgetRefusal();
        EXPECT_EQ(bounded.result, 0);
        EXPECT_TRUE(bounded.list.empty());
        EXPECT_EQ(bounded.left, static_cast<int>(c.bytes.size()));
        EXPECT_NE(bounded.log.find(c.refused), std::string::npos) << bounded.log;
        EXPECT_NE(bounded.log.find("its type definitions nest too many arrays"), std::string::npos);
        // Nothing half read stays cached: the next decode reads its types again.
        const Outcome after = Decode("Shallow", Bytes(8, 0x21));
        EXPECT_GT(after.result, 0);
        EXPECT_EQ(after.log.find("WARNING"), std::string::npos) << after.log;
    }
}

TEST(ElementBudgetTest, ReadingTypesAndChangingAUnionStayWithinTheBudget)
{
    LoadDefinitions(kDefs, kSigStructs);
    CSueDataManager& manager = CSueDataManager::Instance();
    {
        BudgetScope budget(kBudget);
        TraceLogCapture capture;
        manager.CacheStructs("Unions");
        EXPECT_NE(capture.Text().find("The type definition Unions: more than 200 elements"), std::string::npos)
            << capture.Text();
        EXPECT_FALSE(manager.FindStructure("Unions", false));
        manager.CacheStructs("Shallow");
        EXPECT_TRUE(manager.FindStructure("Shallow", false));
    }

    // A union whose other member, an open array of Nested, needs more elements than are left.
    LoadDefinitions({{kNested, R"({"Opens":{"o":{"d":"Nested","t":"struct","b":0}}})",
                      Holder("Top", R"({"d":"V","t":"union"})")},
                     {R"({"V":{"w":{"d":"unsigned int","t":"basic"},"s":{"d":"Opens","t":"struct"}}})"},
                     {}});
    const Bytes bytes(404, 0x11);
    SueElementList list;
    manager.SetListsAndData(&list, bytes.data(), static_cast<int>(bytes.size()));
    int left = manager.GetCachedLength();
    ASSERT_GT(manager.UpdateStructure("Top", list, manager.GetCachedData(left), left, false), 0);
    const std::string before = Text(*list.front());
    ASSERT_NE(before.find("m.w = 286331153"), std::string::npos) << before;
    BudgetScope budget(20);
    manager.SetElementBudget(20, 0);
    TraceLogCapture capture;
    const int length = manager.GetCachedLength();
    const int r = length - 4;
    EXPECT_FALSE(manager.ChangeUnion("V", "", "s", manager.GetCachedData(r), length, r));
    EXPECT_NE(capture.Text().find("Union V: more than 20 elements"), std::string::npos) << capture.Text();
    // The member shown before stays shown, with its value.
    EXPECT_EQ(Text(*list.front()), before);
    manager.SetListsAndData(nullptr, nullptr, 0);
}

} // namespace
} // namespace elementbudget
