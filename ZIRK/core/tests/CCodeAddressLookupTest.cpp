/*
 * Holds an address lookup to the answers of independent tools, on small programs that gcc builds
 * anew from two C sources. One shared check gathers function starts and a sweep of .text, asks
 * addr2line and llvm-dwarfdump about them, and compares both with what the lookup finds for the
 * same address. Small parsers turn the tools' text into maps and row lists, so a change in a
 * tool's output format shows up here as a failed comparison. Further tests cover the wording of a
 * place and the errors for files that cannot be used.
 */
#include "DumpTestSupport.h"
#include "dump/CCodeAddressLookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace {

using dumptest::Output;

// What addr2line says of one address. The line stays text, since it is compared with
// std::to_string of the lookup's number.
struct Location {
    std::vector<std::string> functions; // innermost first; "??" left out
    std::string file;                   // base name, "??" when none
    std::string line;                   // "0" when none
};

// addr2line -a -f -i: per address its line "0x...", then pairs of function and file:line.
std::map<uint64_t, Location> Addr2line(const std::string& elf, const std::vector<uint64_t>& addresses)
{
    // With -i an address yields as many pairs as there are inlined frames, so the address line
    // that -a prints is the sole mark of where the next group starts.
    std::vector<std::string> argv = {"addr2line", "-a", "-f", "-i", "-e", elf};
    for (uint64_t a : addresses)
        argv.push_back(dumptest::Hex(a));
    std::istringstream out(Output(argv));
    std::map<uint64_t, Location> result;
    std::string line;
    // Stays null until the first address line; the pairs below rely on one having come before
    // them. Map entries do not move on insertion, so the pointer holds while the map grows.
    Location* current = nullptr;
    bool first = true;
    while (std::getline(out, line)) {
        // A C function name cannot start with a digit, so this prefix cannot be mistaken for the
        // first line of a pair.
        if (line.rfind("0x", 0) == 0) {
            current = &result[std::stoull(line, nullptr, 16)];
            first = true;
            continue;
        }
        std::string place;
        std::getline(out, place);
        if (line != "??")
            current->functions.push_back(line);
        // File and line come from the innermost frame, which is printed first. The later pairs
        // give the call sites, and those must not overwrite it.
        if (first) {
            // Without a discriminator find gives npos and the text stays whole. "/src/a.c:12
            // (discriminator 2)" becomes "/src/a.c:12", then file "a.c" and line "12".
            place = place.substr(0, place.find(" (discriminator"));
            const size_t colon = place.rfind(':');
            const std::string path = place.substr(0, colon);
            current->file = path.substr(path.find_last_of('/') + 1);
            current->line = place.substr(colon + 1) == "?" ? "0" : place.substr(colon + 1);
            first = false;
        }
    }
    return result;
}

// One row of the line table. A row with end set carries the first address past its sequence, not
// one that belongs to it.
struct Row {
    uint64_t address;
    unsigned line;
    unsigned column;
    bool end;
};

// llvm-dwarfdump --debug-line: the rows of every sequence, in order.
std::vector<std::vector<Row>> LineSequences(const std::string& elf)
{
    std::istringstream out(Output({"llvm-dwarfdump-14", "--debug-line", elf}));
    // Starts with one empty sequence, and an end row opens the next, so the list ends in an empty
    // one that RowAt passes over.
    std::vector<std::vector<Row>> sequences(1);
    std::string text;
    while (std::getline(out, text)) {
        if (text.rfind("0x", 0) != 0 || text.size() < 40) // rows only: "0x<16 digits> line column ..."
            continue;
        std::istringstream fields(text);
        Row row{};
        std::string address;
        if (!(fields >> address >> row.line >> row.column))
            continue;
        row.address = std::stoull(address, nullptr, 16);
        row.end = text.find("end_sequence") != std::string::npos;
        sequences.back().push_back(row);
        if (row.end)
            sequences.emplace_back();
    }
    return sequences;
}

// The last row at or before the address within the sequence that holds it.
const Row* RowAt(const std::vector<std::vector<Row>>& sequences, uint64_t pc)
{
    // A sequence covers its first address up to, but not including, that of its end row. The
    // pointer returned leads into the caller's vectors, which must outlive it.
    for (const auto& rows : sequences) {
        if (rows.empty() || pc < rows.front().address || pc >= rows.back().address)
            continue;
        const Row* found = nullptr;
        // Several rows may share an address, and the last of them counts: with rows at 0x10, 0x10
        // and 0x14, address 0x12 gets the second row.
        for (const Row& row : rows) {
            if (row.address > pc)
                break;
            found = &row;
        }
        return found;
    }
    return nullptr;
}

std::vector<uint64_t> FunctionAddresses(const std::string& elf)
{
    std::istringstream out(Output({"nm", elf}));
    std::vector<uint64_t> addresses;
    std::string line;
    while (std::getline(out, line)) {
        std::istringstream fields(line);
        std::string address, kind, name;
        // Undefined symbols have no address column, so their two fields fail the three reads and
        // are left out. T is a global and t a local symbol in the code.
        if (fields >> address >> kind >> name && (kind == "T" || kind == "t"))
            addresses.push_back(std::stoull(address, nullptr, 16));
    }
    return addresses;
}

// Whether a function symbol's extent (nm -S) holds the address.
bool InFunctionSymbol(const std::string& elf, uint64_t pc)
{
    std::istringstream out(Output({"nm", "-S", elf}));
    std::string line;
    while (std::getline(out, line)) {
        std::istringstream fields(line);
        std::string address, size, kind;
        // For a symbol without a size the type letter lands in size and the name in kind, so the
        // letter test drops the line before size is read as a number.
        if (!(fields >> address >> size >> kind) || (kind != "T" && kind != "t"))
            continue;
        const uint64_t start = std::stoull(address, nullptr, 16);
        if (start <= pc && pc < start + std::stoull(size, nullptr, 16))
            return true;
    }
    return false;
}

std::pair<uint64_t, uint64_t> TextSection(const std::string& elf)
{
    std::istringstream out(Output({"readelf", "-W", "-S", elf}));
    std::string line;
    while (std::getline(out, line)) {
        // Searching for the name avoids counting fields from the left, where the index "[ 5]"
        // splits in two but "[15]" does not. The 7 skips " .text " itself, so the type comes next.
        const size_t at = line.find(" .text ");
        if (at == std::string::npos)
            continue;
        std::istringstream fields(line.substr(at + 7));
        std::string type, address, offset, size;
        fields >> type >> address >> offset >> size;
        return {std::stoull(address, nullptr, 16), std::stoull(size, nullptr, 16)};
    }
    // A size of 0 tells the caller that no .text was found; the check stops on it.
    return {0, 0};
}

class CodeAddressLookupTest : public ::testing::Test {
protected:
    std::string Build(const std::string& name, const std::vector<std::string>& flags)
    {
        const std::string out = m_dir / name;
        const std::string sources = std::string(ZIRK_CORE_TEST_DIR) + "/dump/";
        std::vector<std::string> argv = {"gcc", "-O2", "-o", out, sources + "oracle_a.c", sources + "oracle_b.c"};
        // The flags go right after "gcc", ahead of -O2 and the sources. Optimising is needed for
        // the inlined calls that the checks look for.
        argv.insert(argv.begin() + 1, flags.begin(), flags.end());
        Output(argv);
        return out;
    }

    // Every function address and a sweep over .text against addr2line and the line table.
    void CheckAgainstOracles(const std::string& elf)
    {
        std::vector<uint64_t> addresses = FunctionAddresses(elf);
        EXPECT_GE(addresses.size(), 5u) << "main, entry_a, outer and both helpers";
        const auto [text, size] = TextSection(elf);
        ASSERT_GT(size, 0u);
        // A step of 3 is not tied to instruction starts, so the sweep can also reach the middle of
        // instructions and the padding between functions.
        for (uint64_t pc = text; pc < text + size; pc += 3)
            addresses.push_back(pc);
        std::sort(addresses.begin(), addresses.end());
        // Function starts may turn up in the sweep too. A repeated address would have its names
        // appended twice to the same entry of the map and look like deeper inlining.
        addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
        const std::map<uint64_t, Location> expected = Addr2line(elf, addresses);
        const auto sequences = LineSequences(elf);
        CCodeAddressLookup lookup(elf);
        int inlined = 0;
        for (uint64_t pc : addresses) {
            SCOPED_TRACE(dumptest::Hex(pc));
            const CCodeAddressLookup::Place& place = lookup.Find(pc);
            const Location& oracle = expected.at(pc);
            if (!place.inUnit) {
                // addr2line names such an address from the symbol table (its function, the
                // file symbol before it), but has no line for it either.
                EXPECT_EQ(oracle.line, "0");
                EXPECT_TRUE(place.functions.empty());
                EXPECT_EQ(lookup.Describe(pc, true), "");
                continue;
            }
            if (place.functions.empty()) {
                // Padding between functions: addr2line takes the symbol before it.
                EXPECT_FALSE(InFunctionSymbol(elf, pc));
            } else {
                EXPECT_EQ(place.functions, oracle.functions);
            }
            // More than one name means the address lies in inlined code. The count guards against
            // a build without any, which would leave that path untested.
            inlined += place.functions.size() > 1 ? 1 : 0;
            ASSERT_TRUE(place.hasLine);
            EXPECT_EQ(place.file, oracle.file);
            EXPECT_EQ(std::to_string(place.line), oracle.line);
            // addr2line gives no column, so the line table's own row is the oracle for it, and a
            // second one for the line.
            const Row* row = RowAt(sequences, pc);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(place.line, row->line);
            EXPECT_EQ(place.column, row->column);
        }
        EXPECT_GT(inlined, 0) << "no address inside the inlined function";
    }

    zirktest::TempDir m_dir;
};

TEST_F(CodeAddressLookupTest, AgreesWithAddr2lineAndTheLineTableWithLocationViews)
{
    CheckAgainstOracles(Build("views", {"-gdwarf-4"}));
}

// The same check with gcc's location views turned off, so that the lookup must agree with both
// tools for either form of debug data.
TEST_F(CodeAddressLookupTest, AgreesWithAddr2lineAndTheLineTableWithoutLocationViews)
{
    CheckAgainstOracles(Build("plain", {"-gdwarf-4", "-gno-variable-location-views"}));
}

TEST_F(CodeAddressLookupTest, DescribesLineThenFunctionsInnermostFirst)
{
    const std::string elf = Build("views", {"-gdwarf-4"});
    CCodeAddressLookup lookup(elf);
    // An address outside every unit: empty text.
    EXPECT_EQ(lookup.Describe(0x10, true), "");
    EXPECT_EQ(lookup.Describe(0x10, false), "");
    for (uint64_t pc : FunctionAddresses(elf)) {
        const CCodeAddressLookup::Place& place = lookup.Find(pc);
        if (place.functions.size() < 2)
            continue;
        // The names are expected run together with no separator: "twice" inlined into "outer"
        // gives "twiceouter".
        std::string names;
        for (const std::string& name : place.functions)
            names += name;
        EXPECT_EQ(lookup.Describe(pc, false), names);
        EXPECT_EQ(lookup.Describe(pc, true), CCodeAddressLookup::LineText(place) + "\n" + names);
        EXPECT_EQ(place.functions.front(), "twice");
    }
}

TEST_F(CodeAddressLookupTest, LineTextLeavesOutZeroParts)
{
    // A fresh place has no line and reads "UNKNOWN". The fields are then filled step by step to
    // show which part each one adds.
    CCodeAddressLookup::Place place;
    EXPECT_EQ(CCodeAddressLookup::LineText(place), "UNKNOWN");
    place.hasLine = true;
    place.file = "a.c";
    EXPECT_EQ(CCodeAddressLookup::LineText(place), "a.c");
    place.line = 12;
    EXPECT_EQ(CCodeAddressLookup::LineText(place), "a.c:12");
    place.column = 5;
    place.discriminator = 2;
    EXPECT_EQ(CCodeAddressLookup::LineText(place), "a.c:12:5 (discriminator 2)");
}

TEST_F(CodeAddressLookupTest, UnreadableFilesGiveClearErrors)
{
    const std::string dwarf5 = Build("dwarf5", {"-gdwarf-5"});
    const std::string notElf = m_dir / "notelf";
    zirktest::WriteFile(notElf, "this is no ELF file");
    struct Case {
        std::string path;
        std::string part;
    };
    // The DWARF 5 program is listed twice because two parts of its one message are checked: the
    // path with the reason, and the version number.
    for (const Case& c : {Case{dwarf5, dwarf5 + ": a DWARF version this reader does not know"},
                          Case{dwarf5, "version 5"}, Case{notElf, notElf + ": not a readable ELF file"},
                          Case{m_dir / "missing", "missing: cannot open: No such file or directory"}}) {
        // The constructor itself must throw. An exception of another type is not caught here and
        // fails the test.
        try {
            CCodeAddressLookup lookup(c.path);
            ADD_FAILURE() << c.path << " opened";
        } catch (const CCodeAddressLookup::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.part), std::string::npos) << e.what();
        }
    }
}

} // namespace
