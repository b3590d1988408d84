// Where C and this library agree on a layout, the offsets and values read from the same
// bytes match those of python's ctypes.
#include "SueTestSupport.h"

#include "platform/CProcessRunner.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <utility>

using namespace suetest;

namespace {

// A member takes two to four initializers: name and type, then dims, then bits. Empty dims mean a
// single value and 0 bits an ordinary member, so a bit field has to pass an empty dims list to
// reach its width, as in paramId with {} and 12.
struct Field {
    Field(std::string n, std::string t, std::vector<int> d = {}, int b = 0)
        : name(std::move(n)), type(std::move(t)), dims(std::move(d)), bits(b)
    {
    }
    std::string name;
    std::string type; // C type text, or the name of an earlier type
    std::vector<int> dims;
    int bits;
};

struct Type {
    std::string name;
    bool isUnion;
    std::vector<Field> fields;
};

// The size is written out by hand and used three ways: it sets how many pattern bytes are made,
// and both the ctypes size and the decode result must equal it.
struct Fixture {
    const char* title;
    std::vector<Type> types; // each after the types it uses
    const char* root;
    int size; // sizeof in C
};

// Nothing is escaped, so the text must not hold quotes or backslashes.
std::string Quote(const std::string& text)
{
    return "\"" + text + "\"";
}

// {2, 3} becomes [2,3], and no dimensions become [].
std::string DimsJson(const std::vector<int>& dims)
{
    std::string text = "[";
    for (size_t i = 0; i < dims.size(); ++i)
        text += (i ? "," : "") + std::to_string(dims[i]);
    return text + "]";
}

// A null result is how DefinitionText knows that a member's type is plain C type text and not a
// structure or union of the fixture. A type must therefore not be named like a C type.
const Type* Find(const Fixture& f, const std::string& name)
{
    for (const Type& t : f.types)
        if (t.name == name)
            return &t;
    return nullptr;
}

// The definition text of a type, as the database holds it.
std::string DefinitionText(const Fixture& f, const Type& type)
{
    std::string members;
    // The keys change meaning with the container. In a structure "d" is the declared name, here a
    // mere "T", and "t" the C type text; in a union "d" is the C type text and "t" the word basic.
    // A member of a named type is written the same way in both.
    for (const Field& field : type.fields) {
        const Type* named = Find(f, field.type);
        std::string member;
        if (named)
            member = "\"d\":" + Quote(field.type) + ",\"t\":" + Quote(named->isUnion ? "union" : "struct");
        else if (type.isUnion)
            member = "\"d\":" + Quote(field.type) + ",\"t\":\"basic\"";
        else
            member = "\"d\":\"T\",\"t\":" + Quote(field.type);
        if (!field.dims.empty())
            member += ",\"b\":" + DimsJson(field.dims);
        if (field.bits)
            member += ",\"f\":" + std::to_string(field.bits);
        members += (members.empty() ? "" : ",") + Quote(field.name) + ":{" + member + "}";
    }
    return "{" + Quote(type.name) + ":{" + members + "}}";
}

// Describes the same types for the python script, but with fields as an array and with dims and
// bits written out even when they are empty or 0.
std::string LayoutJson(const Fixture& f, const Bytes& bytes)
{
    std::string types;
    for (const Type& t : f.types) {
        std::string fields;
        for (const Field& field : t.fields)
            fields += std::string(fields.empty() ? "" : ",") + "{\"name\":" + Quote(field.name) +
                      ",\"type\":" + Quote(field.type) + ",\"dims\":" + DimsJson(field.dims) +
                      ",\"bits\":" + std::to_string(field.bits) + "}";
        types += std::string(types.empty() ? "" : ",") + "{\"name\":" + Quote(t.name) +
                 ",\"union\":" + (t.isUnion ? "true" : "false") + ",\"fields\":[" + fields + "]}";
    }
    std::string hex;
    for (uint8_t b : bytes) {
        // Two hex digits and the terminating null; a uint8_t gives at most ff, so the text is not
        // cut.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return "{\"types\":[" + types + "],\"root\":" + Quote(f.root) + ",\"hex\":" + Quote(hex) + "}";
}

// Bytes that differ at every offset, with the high bit set often enough to show signs.
Bytes Pattern(int size)
{
    // The step 73 is odd, so no value comes back within 256 bytes. The first bytes are 0x9B, 0xE4
    // and 0x2D, the third being 0x12D cut to a byte.
    Bytes bytes;
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<uint8_t>(i * 73 + 0x9B));
    return bytes;
}

// Results are matched to these entries by position. A size can be worked out by hand: in the first
// entry c is at 0, i at 4, s at 8, ull at 16 and uc at 24, which makes 25 bytes, rounded up to 32
// for the 8-byte alignment.
const Fixture kFixtures[] = {
    {"padding between scalars of every size",
     {{"S", false,
       {{"c", "char"}, {"i", "int"}, {"s", "short"}, {"ull", "unsigned long long"}, {"uc", "unsigned char"}}}},
     "S",
     32},
    {"signed values",
     {{"S", false, {{"c", "signed char"}, {"s", "short"}, {"i", "int"}, {"ll", "long long"}}}},
     "S",
     16},
    {"nested structures and arrays",
     {{"Inner", false, {{"a", "unsigned short"}, {"b", "unsigned char", {3}}}},
      {"Outer", false, {{"x", "unsigned char"}, {"in", "Inner"}, {"y", "unsigned int"}, {"arr", "Inner", {2}}}}},
     "Outer",
     24},
    {"two-dimensional array between bytes",
     {{"S", false, {{"n", "unsigned char"}, {"m", "unsigned short", {2, 3}}, {"k", "unsigned char"}}}},
     "S",
     16},
    {"bit fields in one 2-byte unit",
     {{"OsaCfgParam", false,
       {{"paramId", "unsigned short", {}, 12},
        {"rsvd", "unsigned short", {}, 3},
        {"lf", "unsigned short", {}, 1},
        {"valOrLen", "unsigned short"}}}},
     "OsaCfgParam",
     4},
    {"bit fields that do not fit start the next byte",
     {{"S", false,
       {{"a", "unsigned char", {}, 4},
        {"b", "unsigned char", {}, 6},
        {"c", "unsigned char", {}, 3},
        {"d", "unsigned char"}}}},
     "S",
     4},
    {"union inside a structure",
     {{"U", true, {{"a", "unsigned char"}, {"b", "unsigned int"}, {"c", "unsigned short"}}},
      {"S", false, {{"x", "unsigned char"}, {"u", "U"}, {"y", "unsigned char"}}}},
     "S",
     12},
    {"a short int between two ints",
     {{"S", false, {{"a", "int"}, {"s", "short int"}, {"b", "int"}, {"us", "unsigned short int"}}}},
     "S",
     16},
    {"structure with an 8-byte value inside a structure",
     {{"In", false, {{"v", "unsigned long long"}, {"t", "unsigned char"}}},
      {"S", false, {{"a", "unsigned short"}, {"in", "In", {2}}, {"z", "short"}}}},
     "S",
     48},
};

// A size of -1 marks a result whose size line has not been read yet; RunCtypes relies on it to
// tell that line from the value lines.
struct CtypesResult {
    int size = -1;
    std::vector<std::pair<int, std::string>> values;
};

// Lays every fixture out with ctypes over its pattern bytes, in one run of python.
std::vector<CtypesResult> RunCtypes()
{
    // The first layout brings the opening bracket and later ones a comma; the closing bracket is
    // added when the input is handed to the process.
    std::string layouts;
    for (const Fixture& f : kFixtures)
        layouts += (layouts.empty() ? "[" : ",") + LayoutJson(f, Pattern(f.size));
    ProcessRequest request;
    request.argv = {"python3", SUE_CTYPES_SCRIPT};
    request.stdinData = layouts + "]";
    const ProcessResult run = CProcessRunner::Run(request);
    // An ASSERT cannot be used in a function that returns a value. After a failed run the parsing
    // goes on, and the count check in the test catches missing results.
    EXPECT_TRUE(run.Succeeded()) << run.error << run.err;
    std::vector<CtypesResult> results;
    std::istringstream in(run.out);
    std::string line;
    CtypesResult current;
    // For each layout the output is read as a line with the size, then lines with an offset and a
    // value, then a line with two dashes. A block without that closing line is dropped.
    while (std::getline(in, line)) {
        if (line == "--") {
            // Stores the finished block and sets current back to size -1, so that the next line is
            // taken as a size again.
            results.push_back(std::exchange(current, {}));
            continue;
        }
        std::istringstream fields(line);
        int first = 0;
        std::string value;
        fields >> first;
        if (current.size < 0)
            current.size = first;
        else if (fields >> value)
            current.values.emplace_back(first, value);
    }
    return results;
}

TEST(CtypesLayoutTest, OffsetsAndValuesMatchC)
{
    const std::vector<CtypesResult> ctypes = RunCtypes();
    // The loop pairs both sequences by index, so differing counts must end the test here.
    ASSERT_EQ(ctypes.size(), std::size(kFixtures));
    for (size_t n = 0; n < ctypes.size(); ++n) {
        const Fixture& f = kFixtures[n];
        const CtypesResult& c = ctypes[n];
        SCOPED_TRACE(f.title);
        ASSERT_EQ(c.size, f.size);
        Definitions defs;
        // The fixture's order is kept within each kind, but structures and unions go into separate
        // lists.
        for (const Type& t : f.types)
            (t.isUnion ? defs.unions : defs.structs).push_back(DefinitionText(f, t));
        LoadDefinitions(defs);
        const auto structure = BuildStruct(f.root);
        ASSERT_TRUE(structure);
        const Bytes bytes = Pattern(f.size);
        EXPECT_EQ(Decode(*structure, bytes), f.size);
        const std::vector<Leaf> leaves = Leaves(structure, f.size);
        // The loop below indexes the ctypes values by leaf, so the counts must agree first. Both
        // sides must also list their values in the same order.
        ASSERT_EQ(leaves.size(), c.values.size());
        for (size_t i = 0; i < leaves.size(); ++i) {
            EXPECT_EQ(leaves[i].offset, c.values[i].first) << leaves[i].name;
            EXPECT_EQ(leaves[i].value, c.values[i].second) << leaves[i].name;
        }
    }
}

} // namespace
