/*
 * Answers which source line and functions a code address belongs to, from an ELF file's DWARF
 * data. The constructor opens the file, passes its sections through a loader that mends the
 * abbreviation table, and sweeps the units' code ranges into a sorted list of segments. Find
 * searches that list for the unit, then reads the unit's line table and walks its DIE tree, and
 * keeps the resulting Place for the next request. Describe turns a Place into text. Exceptions
 * raised while reading the DWARF data leave as Error with the file's path in front.
 */
#include "CCodeAddressLookup.h"

#include "core/CLog.h"

#include <dwarf/dwarf++.hh>
#include <elf/elf++.hh>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <unordered_map>
#include <unistd.h>

namespace {

constexpr uint64_t kAtLocationViews[] = {0x2137, 0x2138};
constexpr uint64_t kFormSecOffset = 0x17;
constexpr uint8_t kFormData4 = 0x06;
constexpr uint64_t kFormImplicitConst = 0x21;

// Reads an unsigned or signed LEB128 number at pos; stops at the end of the bytes.
uint64_t ReadUleb(const std::vector<uint8_t>& bytes, size_t& pos)
{
    uint64_t value = 0;
    unsigned shift = 0;
    while (pos < bytes.size()) {
        const uint8_t byte = bytes[pos++];
        // Bits beyond the 64th are dropped, but the bytes are still consumed, so pos ends up
        // behind the number even when it is overlong.
        if (shift < 64)
            value |= uint64_t(byte & 0x7F) << shift;
        shift += 7;
        if (!(byte & 0x80))
            break;
    }
    return value;
}

// .debug_abbrev with the location-view attributes' DW_FORM_sec_offset turned into
// DW_FORM_data4, in place (both forms are one LEB128 byte).
std::vector<uint8_t> PatchLocationViews(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    size_t pos = 0;
    while (pos < bytes.size()) {
        // Abbreviation code 0 closes a table; the next number read is then the first code of the
        // following table, or padding that is skipped the same way.
        if (ReadUleb(bytes, pos) == 0) // end of one unit's table
            continue;
        ReadUleb(bytes, pos); // tag
        ++pos;                // children flag
        while (pos < bytes.size()) {
            const uint64_t name = ReadUleb(bytes, pos);
            const size_t formPos = pos;
            const uint64_t form = ReadUleb(bytes, pos);
            // The attribute list ends with a pair of zeros, both of which must be read to reach
            // the next abbreviation.
            if (name == 0 && form == 0)
                break;
            // This form stores its value in the abbreviation itself. Without reading past it, the
            // value would be taken for the next attribute's name and the rest of the table would
            // be misread. The number is signed, but its length is found the same way as an
            // unsigned one's.
            if (form == kFormImplicitConst)
                ReadUleb(bytes, pos);
            const bool view = std::find(std::begin(kAtLocationViews), std::end(kAtLocationViews), name) !=
                              std::end(kAtLocationViews);
            // The form must have been a single byte, since just that byte is overwritten; the
            // table keeps its length, and the units' offsets into it stay right.
            if (view && form == kFormSecOffset && pos == formPos + 1)
                bytes[formPos] = kFormData4;
        }
    }
    return bytes;
}

// The ELF file's DWARF sections, with the abbreviations mended as above.
class MendingSectionLoader : public dwarf::loader {
public:
    explicit MendingSectionLoader(const elf::elf& file) : m_inner(dwarf::elf::create_loader(file)) {}

    const void* load(dwarf::section_type section, size_t* size_out) override
    {
        const void* data = m_inner->load(section, size_out);
        if (section != dwarf::section_type::abbrev || !data)
            return data;
        // The section is copied because the mapped file is read-only. The copy is a member, so the
        // returned pointer stays good until this loader is destroyed or loads the abbreviations
        // again.
        m_abbrev = PatchLocationViews(static_cast<const uint8_t*>(data), *size_out);
        *size_out = m_abbrev.size();
        return m_abbrev.data();
    }

private:
    std::shared_ptr<dwarf::loader> m_inner;
    std::vector<uint8_t> m_abbrev;
};

bool IsFunction(const dwarf::die& die)
{
    return die.tag == dwarf::DW_TAG::subprogram || die.tag == dwarf::DW_TAG::inlined_subroutine;
}

// Whether the function DIE's code range holds pc. A DIE with no range of its own (a
// declaration, an abstract instance) holds none; a range that cannot be read is logged and
// counts as not holding it.
bool RangeHolds(const dwarf::die& die, uint64_t pc)
{
    if (!die.has(dwarf::DW_AT::low_pc) && !die.has(dwarf::DW_AT::ranges))
        return false;
    try {
        return dwarf::die_pc_range(die).contains(pc);
    } catch (const std::out_of_range& e) {
        ZLOG_AS(LL_WARNING, "libelfin::find_pc", "std::out_of_range error: %s", e.what());
    } catch (const dwarf::value_type_mismatch& e) {
        ZLOG_AS(LL_WARNING, "libelfin::find_pc", "std::value_type_mismatch error: %s", e.what());
    } catch (const std::exception& e) {
        ZLOG_AS(LL_WARNING, "libelfin::find_pc", "function find-pc error: %s", e.what());
    }
    return false;
}

// Depth first: true when the DIE or a descendant is a function holding pc; the functions
// found are appended innermost first.
bool FindPc(const dwarf::die& die, uint64_t pc, std::vector<dwarf::die>& stack)
{
    bool found = false;
    for (const dwarf::die& child : die) {
        // Children go first, which puts the innermost function at the front of the stack. The
        // search stops at the first child that holds pc, so the stack describes one chain of
        // nesting and not several branches.
        if (FindPc(child, pc, stack)) {
            found = true;
            break;
        }
    }
    // Units, namespaces and lexical blocks are not added themselves but pass on what was found
    // below them.
    if (!IsFunction(die))
        return found;
    // A function with a matching descendant is added without a look at its own range.
    if (found || RangeHolds(die, pc)) {
        stack.push_back(die);
        return true;
    }
    return false;
}

std::string FunctionName(const dwarf::die& die)
{
    // An inlined call or an out-of-line definition often has no name of its own; resolve follows
    // its abstract origin or specification to the DIE that has one.
    const dwarf::value name = die.resolve(dwarf::DW_AT::name);
    if (name.get_type() != dwarf::value::type::string)
        return {};
    return name.as_string();
}

std::string BaseName(const std::string& path)
{
    // Both separators count, so paths recorded by a Windows build are shortened too: "C:\src\a.c"
    // gives "a.c".
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DwarfError(const std::string& path, const std::exception& e)
{
    const std::string what = e.what();
    // The kind of failure is told by the wording of the exception; a message without "version"
    // gets the general sentence.
    if (what.find("version") != std::string::npos)
        return path + ": a DWARF version this reader does not know (it reads versions 2 to 4): " + what;
    return path + ": cannot read its DWARF: " + what;
}

} // namespace

struct CCodeAddressLookup::Impl {
    // One stretch of addresses [start, next segment's start) and the first unit holding it.
    struct Segment {
        uint64_t start = 0;
        int unit = -1;
    };

    ~Impl()
    {
        // libelfin's units hold their DWARF object, which holds the units, and its ELF sections
        // and segments hold their ELF object: the cycles would keep the whole file's objects
        // alive after us. The vectors are the objects' own, not const.
        if (debug.valid())
            const_cast<std::vector<dwarf::compilation_unit>&>(debug.compilation_units()).clear();
        if (file.valid()) {
            const_cast<std::vector<elf::section>&>(file.sections()).clear();
            const_cast<std::vector<elf::segment>&>(file.segments()).clear();
        }
    }

    std::string path;
    elf::elf file;
    dwarf::dwarf debug;
    std::vector<Segment> segments;
    // Counts units with at least one range that is not empty, not segments.
    size_t indexedUnits = 0;
    // Grows with each new address and is never emptied. References to its values survive later
    // insertions, which is why Find can return one.
    std::unordered_map<uint64_t, Place> places;

    void BuildIndex();
    int UnitOf(uint64_t pc) const;
    Place Resolve(uint64_t pc);
};

void CCodeAddressLookup::Impl::BuildIndex()
{
    // Each unit's ranges as start and end events; a sweep gives every stretch its first unit.
    std::map<uint64_t, std::vector<std::pair<int, bool>>> events;
    const auto& units = debug.compilation_units();
    for (size_t i = 0; i < units.size(); ++i) {
        const dwarf::die root = units[i].root();
        if (!root.has(dwarf::DW_AT::low_pc) && !root.has(dwarf::DW_AT::ranges))
            continue; // no code
        bool any = false;
        for (const dwarf::rangelist::entry& range : dwarf::die_pc_range(root)) {
            // An empty or reversed range holds no address. Skipping it also guarantees that each
            // end event lies at a higher address than its start, which the sweep relies on.
            if (range.low >= range.high)
                continue;
            events[range.low].push_back({static_cast<int>(i), true});
            events[range.high].push_back({static_cast<int>(i), false});
            any = true;
        }
        indexedUnits += any ? 1 : 0;
    }
    // Holds the units open at the current address. It is a multiset because a unit's own ranges
    // may overlap, and one ending must not close the other. The lowest index comes first, which is
    // the first unit in file order.
    std::multiset<int> open;
    for (const auto& [address, changes] : events) {
        for (const auto& [unit, starts] : changes) {
            if (starts)
                open.insert(unit);
            else
                open.erase(open.find(unit));
        }
        // The map runs by rising address, so the segments come out sorted as UnitOf needs. Unit 0
        // at [0x100, 0x200) and unit 1 at [0x180, 0x280) give 0x100: 0, 0x180: 0, 0x200: 1, 0x280:
        // -1.
        segments.push_back({address, open.empty() ? -1 : *open.begin()});
    }
}

int CCodeAddressLookup::Impl::UnitOf(uint64_t pc) const
{
    // Finds the first segment that starts after pc; the one before it holds pc. With starts 0x180
    // and 0x200, pc 0x1F0 finds 0x200 and steps back to 0x180. An address below the first segment
    // has nothing to step back to.
    auto after = std::upper_bound(segments.begin(), segments.end(), pc,
                                  [](uint64_t value, const Segment& s) { return value < s.start; });
    if (after == segments.begin())
        return -1;
    return std::prev(after)->unit;
}

CCodeAddressLookup::Place CCodeAddressLookup::Impl::Resolve(uint64_t pc)
{
    Place place;
    const int unit = UnitOf(pc);
    if (unit < 0)
        return place;
    place.inUnit = true;
    const dwarf::compilation_unit& cu = debug.compilation_units()[static_cast<size_t>(unit)];
    const dwarf::line_table& lines = cu.get_line_table();
    auto row = lines.find_address(pc);
    // A unit may hold the address without a line row for it; the function search below still runs,
    // so such a place can have names but no line.
    if (row != lines.end()) {
        place.hasLine = true;
        place.file = BaseName(row->file->path);
        place.line = row->line;
        place.column = row->column;
        place.discriminator = row->discriminator;
    }
    std::vector<dwarf::die> stack;
    if (FindPc(cu.root(), pc, stack)) {
        for (const dwarf::die& die : stack) {
            std::string name = FunctionName(die);
            if (!name.empty())
                place.functions.push_back(std::move(name));
        }
    }
    return place;
}

CCodeAddressLookup::CCodeAddressLookup(const std::string& elfPath) : m_impl(std::make_unique<Impl>())
{
    m_impl->path = elfPath;
    const int fd = ::open(elfPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Error(elfPath + ": cannot open: " + std::strerror(errno));
    try {
        m_impl->file = elf::elf(elf::create_mmap_loader(fd));
    } catch (const std::exception& e) {
        throw Error(elfPath + ": not a readable ELF file: " + e.what());
    }
    try {
        m_impl->debug = dwarf::dwarf(std::make_shared<MendingSectionLoader>(m_impl->file));
        m_impl->BuildIndex();
    } catch (const std::exception& e) {
        throw Error(DwarfError(elfPath, e));
    }
}

CCodeAddressLookup::~CCodeAddressLookup() = default;

const CCodeAddressLookup::Place& CCodeAddressLookup::Find(uint64_t pc)
{
    auto known = m_impl->places.find(pc);
    if (known != m_impl->places.end())
        return known->second;
    try {
        // When Resolve throws, nothing is stored, and asking for the same address again repeats
        // the lookup and the error.
        return m_impl->places.emplace(pc, m_impl->Resolve(pc)).first->second;
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        throw Error(DwarfError(m_impl->path, e));
    }
}

std::string CCodeAddressLookup::LineText(const Place& place)
{
    if (!place.hasLine)
        return "UNKNOWN";
    std::string text = place.file;
    if (place.line != 0)
        text += ":" + std::to_string(place.line);
    if (place.column != 0)
        text += ":" + std::to_string(place.column);
    if (place.discriminator != 0)
        text += " (discriminator " + std::to_string(place.discriminator) + ")";
    return text;
}

std::string CCodeAddressLookup::Describe(uint64_t pc, bool withLine)
{
    const Place& place = Find(pc);
    // An address outside every unit gives an empty text even with withLine, whereas one inside a
    // unit but without a row gives "UNKNOWN" and a line break first.
    if (!place.inUnit)
        return {};
    std::string text;
    if (withLine)
        text = LineText(place) + "\n";
    for (const std::string& name : place.functions)
        text += name;
    return text;
}

size_t CCodeAddressLookup::IndexedUnits() const
{
    return m_impl->indexedUnits;
}
