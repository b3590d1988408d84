/*
 * Turns one JSON document into the sectioned text that the database reader loads. LoadFile reads
 * the file into memory and hands it to Parse, which checks the root's keys, then the version and
 * chip type, then the messages, whose id range and core column depend on that chip type, and last
 * the definition lists. A faulty entry ends in Fail, whose exception names it. Parse leaves
 * finished plaintext lines for the definition sections, and records with their level words for the
 * messages. BuildText makes lines of those records and writes the sections in order, enciphering a
 * line where its section's predicate says so.
 */
#include "CDatabaseSource.h"

#include "CDatabaseKey.h"
#include "CDatabaseParser.h"
#include "CLineCipher.h"

#include "platform/CFile.h"

#include <cjson/cJSON.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// Callers rely on this not returning: Integer, for one, ends in it without a value. LoadFile later
// puts the path in front, which gives a text like "db.json: messages[3].id: must be a number".
[[noreturn]] void Fail(const std::string& where, const std::string& what)
{
    throw std::runtime_error(where + ": " + what);
}

// Without this check a misspelt optional key would be dropped silently, because the lookups ask
// only for the names they know.
void CheckKeys(const cJSON* object, std::initializer_list<const char*> known, const std::string& where)
{
    for (const cJSON* item = object->child; item; item = item->next) {
        bool found = false;
        for (const char* k : known)
            found = found || std::string(k) == item->string;
        if (!found)
            Fail(where, std::string("unknown key \"") + item->string + "\"");
    }
}

// An integer given as a JSON number or as a decimal or "0x" hexadecimal string.
int64_t Integer(const cJSON* item, const std::string& where)
{
    if (cJSON_IsNumber(item)) {
        const double d = item->valuedouble;
        // Up to 9.0e15, just under 2^53, a double holds whole numbers exactly, so the cast below
        // loses nothing. Larger values can be given as strings.
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15)
            Fail(where, "must be a whole number");
        return static_cast<int64_t>(d);
    }
    if (cJSON_IsString(item)) {
        const std::string text = item->valuestring;
        size_t used = 0;
        int64_t value = 0;
        try {
            // Base 0 takes the radix from the prefix: "0x1F" gives 31 with used = 4, the whole
            // text.
            value = std::stoll(text, &used, 0);
        } catch (const std::exception&) {
            // A text without digits or beyond 64 bits makes stoll throw. Zero marks that, and the
            // check below refuses it together with a partly read text such as "12ab", where used
            // is 2.
            used = 0;
        }
        if (used == 0 || used != text.size())
            Fail(where, "\"" + text + "\" is no number");
        return value;
    }
    Fail(where, "must be a number");
}

// Both bounds are inclusive. The check is made in 64 bits before the callers narrow the value, so
// a flag of 256 is refused instead of wrapping to 0.
int64_t IntegerIn(const cJSON* item, int64_t low, int64_t high, const std::string& where)
{
    const int64_t value = Integer(item, where);
    if (value < low || value > high)
        Fail(where, std::to_string(value) + " is outside " + std::to_string(low) + ".." + std::to_string(high));
    return value;
}

// One column of a database line: no line break, and no comma unless it is the last column.
std::string Text(const cJSON* item, const std::string& where, bool commaAllowed = false)
{
    if (!cJSON_IsString(item))
        Fail(where, "must be a string");
    const std::string text = item->valuestring;
    // A line break would split the database line, and the reader would take the rest for a line of
    // its own.
    if (text.find_first_of("\r\n") != std::string::npos)
        Fail(where, "must be one line");
    if (!commaAllowed && text.find(',') != std::string::npos)
        Fail(where, "must not hold a comma");
    return text;
}

// Only absence is checked here. A key with a JSON null counts as present and is refused later by
// the caller's type check.
const cJSON* Required(const cJSON* object, const char* key, const std::string& where)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    if (!item)
        Fail(where, std::string("\"") + key + "\" is missing");
    return item;
}

// A JSON definition line: an object whose first member is a non-empty object named by a
// plain key; the reader finds the name between the line's second character and `":{"`.
std::string DefinitionLine(const cJSON* object, const std::string& where)
{
    if (!cJSON_IsObject(object) || !object->child)
        Fail(where, "must be an object whose first member is the definition");
    const cJSON* definition = object->child;
    const std::string name = definition->string;
    // The printer escapes quotes and backslashes, so a name with one would stand in the line in
    // another form than the one given here.
    if (name.empty() || name.find_first_of("\"\\\r\n") != std::string::npos)
        Fail(where, "\"" + name + "\" is no usable type name");
    if (!cJSON_IsObject(definition) || !definition->child)
        Fail(where + "." + name, "must be an object with members");
    // Prints the whole object, including members after the definition. The unformatted form puts
    // no blanks or breaks between tokens, so {"S":{"a":1}} stays one line and holds the mark that
    // ends the name. The text is cJSON's allocation and goes back through cJSON_free.
    std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_PrintUnformatted(object), cJSON_free);
    if (!printed)
        Fail(where, "cannot be printed");
    return printed.get();
}

// A missing list adds nothing. Lines are appended, which lets Parse put JSON definitions behind
// the comma lines already in the same vector.
void DefinitionLines(const cJSON* root, const char* key, std::vector<std::string>& lines)
{
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, key);
    if (!list)
        return;
    if (!cJSON_IsArray(list))
        Fail(key, "must be an array of definitions");
    int i = 0;
    for (const cJSON* item = list->child; item; item = item->next, ++i)
        lines.push_back(DefinitionLine(item, std::string(key) + "[" + std::to_string(i) + "]"));
}

// enumeration -> member -> value, as "enumeration,member,value" lines.
void CommaEnumLines(const cJSON* root, const char* key, std::vector<std::string>& lines)
{
    const cJSON* enums = cJSON_GetObjectItemCaseSensitive(root, key);
    if (!enums)
        return;
    if (!cJSON_IsObject(enums))
        Fail(key, "must be an object of enumerations");
    for (const cJSON* e = enums->child; e; e = e->next) {
        const std::string where = std::string(key) + "." + e->string;
        if (std::string(e->string).find_first_of(",\r\n") != std::string::npos)
            Fail(where, "the name must not hold a comma");
        if (!cJSON_IsObject(e))
            Fail(where, "must be an object of members");
        // An enumeration without members passes the checks but yields no line, so the database
        // text does not mention it.
        for (const cJSON* m = e->child; m; m = m->next) {
            const std::string memberWhere = where + "." + m->string;
            if (std::string(m->string).find_first_of(",\r\n") != std::string::npos)
                Fail(memberWhere, "the name must not hold a comma");
            // The range covers signed and unsigned 32-bit values: -1 and 4294967295 are both
            // accepted and written as given.
            const int64_t value = IntegerIn(m, INT32_MIN, UINT32_MAX, memberWhere);
            lines.push_back(std::string(e->string) + "," + m->string + "," + std::to_string(value));
        }
    }
}

void SigStructLines(const cJSON* root, std::vector<std::string>& lines)
{
    const cJSON* map = cJSON_GetObjectItemCaseSensitive(root, "sig_structs");
    if (!map)
        return;
    if (!cJSON_IsObject(map))
        Fail("sig_structs", "must be an object of name and structure name");
    for (const cJSON* item = map->child; item; item = item->next) {
        const std::string where = std::string("sig_structs.") + item->string;
        if (std::string(item->string).find_first_of(",\r\n") != std::string::npos || !*item->string)
            Fail(where, "the name must be a single column");
        // The structure name is the last column and may hold commas; the name before it may not,
        // since the first comma ends it.
        lines.push_back(std::string(item->string) + "," + Text(item, where, true));
    }
}

// texts keeps the strings the record's views point into.
EnumValsRecord Message(const cJSON* item, int position, EChipType chip, std::string& level,
                       std::deque<std::string>& texts)
{
    // A deque leaves its elements in place when it grows at the end, so views taken earlier stay
    // valid. A vector would move its strings, and short ones carry their characters inside the
    // moved object.
    const auto keep = [&texts](std::string text) { return std::string_view(texts.emplace_back(std::move(text))); };
    const std::string where = "messages[" + std::to_string(position) + "]";
    if (!cJSON_IsObject(item))
        Fail(where, "must be an object");
    CheckKeys(item, {"report", "id", "flag", "attr", "core", "module", "name", "level", "format"}, where);
    EnumValsRecord r;
    const cJSON* report = cJSON_GetObjectItemCaseSensitive(item, "report");
    // Without a "report" key the number is the message's place counted from 1, so messages[0] gets
    // 1.
    r.ReportNo = report ? static_cast<int32_t>(IntegerIn(report, INT32_MIN, INT32_MAX, where + ".report"))
                        : position + 1;
    // The file holds ids shifted left by 11 for every family but MV210.
    const int64_t idLimit = chip == CHIP_MV210 ? UINT32_MAX : (int64_t(1) << 21) - 1;
    // The limit leaves room for the shift in EnumValsLine: 2097151 << 11 is 4294965248 and still
    // fits in 32 bits, while 2097152 << 11 would wrap to 0.
    r.MsgId = static_cast<uint32_t>(IntegerIn(Required(item, "id", where), 0, idLimit, where + ".id"));
    if (const cJSON* flag = cJSON_GetObjectItemCaseSensitive(item, "flag"))
        r.Flag = static_cast<uint8_t>(IntegerIn(flag, 0, 255, where + ".flag"));
    if (const cJSON* attr = cJSON_GetObjectItemCaseSensitive(item, "attr"))
        r.Attr = static_cast<uint32_t>(IntegerIn(attr, 0, UINT32_MAX, where + ".attr"));
    if (const cJSON* core = cJSON_GetObjectItemCaseSensitive(item, "core")) {
        r.Core = keep(Text(core, where + ".core"));
        // EnumValsLine writes no core column for the other chip types, so a core given there would
        // be lost. An empty one is accepted.
        if (!ChipHasCore(chip) && !r.Core.empty())
            Fail(where + ".core", "only chip types 100 and 200 have cores");
    }
    r.Module = keep(Text(Required(item, "module", where), where + ".module"));
    r.Name = keep(Text(Required(item, "name", where), where + ".name"));
    // The word goes back to the caller beside the record, because the record keeps only the number
    // made from it while the database line needs the word itself.
    level = Text(Required(item, "level", where), where + ".level");
    r.PrintLevel = CDatabaseParser::GetPrintLevel(level);
    r.Format = keep(Text(Required(item, "format", where), where + ".format", true));
    return r;
}

} // namespace

CDatabaseSource CDatabaseSource::Parse(const std::string& json)
{
    const char* end = nullptr;
    JsonPtr root(cJSON_ParseWithLengthOpts(json.data(), json.size(), &end, 0), cJSON_Delete);
    if (!root) {
        // cJSON sets end to the place where parsing stopped. The line breaks before it, plus one,
        // give the line to report; the bound keeps the count inside the text.
        const size_t at = end ? static_cast<size_t>(end - json.data()) : 0;
        const size_t line = 1 + static_cast<size_t>(std::count(json.begin(), json.begin() + std::min(at, json.size()), '\n'));
        Fail("source", "no valid JSON (line " + std::to_string(line) + ")");
    }
    if (!cJSON_IsObject(root.get()))
        Fail("source", "must be a JSON object");
    CheckKeys(root.get(), {"version", "chip_type", "build_info", "messages", "structs", "unions", "enums",
                           "json_enums", "sig_enums", "json_sig_enums", "sig_structs"},
              "source");
    CDatabaseSource src;
    src.m_version = static_cast<uint32_t>(IntegerIn(Required(root.get(), "version", "source"), 0, UINT32_MAX, "version"));
    // Must be set before the messages are read, since Message takes its id limit and core rule
    // from it.
    src.m_chipType = static_cast<EChipType>(IntegerIn(Required(root.get(), "chip_type", "source"), 0, INT32_MAX, "chip_type"));
    if (const cJSON* info = cJSON_GetObjectItemCaseSensitive(root.get(), "build_info")) {
        src.m_buildInfo = Text(info, "build_info", true);
        // A line "<end>" would close the section early. An empty or blank text is refused too;
        // leaving the key out gives a section without lines.
        if (src.m_buildInfo == "<end>" || src.m_buildInfo.find_first_not_of(" ") == std::string::npos)
            Fail("build_info", "must be a text other than \"<end>\"");
    }
    if (const cJSON* messages = cJSON_GetObjectItemCaseSensitive(root.get(), "messages")) {
        if (!cJSON_IsArray(messages))
            Fail("messages", "must be an array");
        int i = 0;
        for (const cJSON* item = messages->child; item; item = item->next, ++i) {
            std::string level;
            src.m_messages.push_back(Message(item, i, src.m_chipType, level, *src.m_texts));
            // Grows in step with m_messages: BuildText pairs the two by index.
            src.m_levels.push_back(level);
        }
    }
    DefinitionLines(root.get(), "structs", src.m_structs);
    DefinitionLines(root.get(), "unions", src.m_unions);
    CommaEnumLines(root.get(), "enums", src.m_enums);
    DefinitionLines(root.get(), "json_enums", src.m_enums);
    CommaEnumLines(root.get(), "sig_enums", src.m_sigEnums);
    DefinitionLines(root.get(), "json_sig_enums", src.m_sigEnums);
    SigStructLines(root.get(), src.m_sigStructs);
    return src;
}

CDatabaseSource CDatabaseSource::LoadFile(const std::string& path)
{
    std::string why;
    const int fd = CFile::OpenRegular(path, O_RDONLY | O_CLOEXEC, 0, &why);
    if (fd < 0)
        throw std::runtime_error("cannot read " + why);
    std::string json;
    // Read to a bound, not to the size: a file that grows while it is read stops there too.
    char buffer[65536];
    ssize_t got = 0;
    // The size is tested before the read, so reading stops once the bound is passed and the text
    // overshoots it by at most one buffer. A result of 0 is the end of the file.
    while (json.size() <= kMaxSourceBytes && (got = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved first, because close may change errno.
            const int err = errno;
            ::close(fd);
            throw std::runtime_error("cannot read " + path + ": " + std::strerror(err));
        }
        json.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    if (json.size() > kMaxSourceBytes)
        throw std::runtime_error(path + ": too big for a database source (more than " +
                                 std::to_string(kMaxSourceBytes >> 20) + " MiB)");
    try {
        // The descriptor is closed by now, so an exception from Parse leaves nothing open.
        return Parse(json);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

// A line stays plain when either mark stands anywhere in it, even across columns. With id 5
// shifted to 10240, "1,10240,0,7," holds "0,0," from the id's last digit and the flag, so it goes
// out plain; "1,6144,1,7," is enciphered unless a later column holds a mark.
bool CDatabaseSource::EnciphersEnumVals(const std::string& line)
{
    return line.find("0,0,") == std::string::npos && line.find("\");") == std::string::npos;
}

// The comma alone decides: {"E":{"A":1}} has none and is enciphered, while a JSON definition with
// two members goes out plain like the comma lines.
bool CDatabaseSource::EnciphersEnums(const std::string& line)
{
    return line.find(',') == std::string::npos;
}

// The column order is fixed, and the format comes last because it alone may hold commas. For a
// shifted family the id 3 is written as 6144.
std::string CDatabaseSource::EnumValsLine(const EnumValsRecord& r, const std::string& level) const
{
    const uint32_t idColumn = m_chipType == CHIP_MV210 ? r.MsgId : r.MsgId << 11;
    std::string line = std::to_string(r.ReportNo) + "," + std::to_string(idColumn) + "," + std::to_string(r.Flag) +
                       "," + std::to_string(r.Attr) + ",";
    if (ChipHasCore(m_chipType))
        (line += r.Core) += ",";
    (line += r.Module) += ",";
    (line += r.Name) += ",";
    return (line += level + ",") += r.Format;
}

// DbVersion goes first because the chip type in it decides how the EnumVals columns are read. A
// section without lines still gets its name and end line.
std::string CDatabaseSource::BuildText(const CDatabaseKey& key) const
{
    CLineCipher cipher(key);
    std::string out;
    const auto section = [&out](const char* name, const std::vector<std::string>& lines, auto&& enciphers,
                                CLineCipher& c) {
        out += name;
        out += '\n';
        for (const std::string& line : lines) {
            out += enciphers(line) ? c.Encipher(line) : line;
            out += '\n';
        }
        out += "<end>\n";
    };
    const auto never = [](const std::string&) { return false; };
    const auto always = [](const std::string&) { return true; };

    section("DbVersion", {std::to_string(m_version) + "," + std::to_string(static_cast<int>(m_chipType))}, never, cipher);
    section("BuildInfo", m_buildInfo.empty() ? std::vector<std::string>{} : std::vector<std::string>{m_buildInfo},
            never, cipher);
    std::vector<std::string> enumVals;
    for (size_t i = 0; i < m_messages.size(); ++i)
        enumVals.push_back(EnumValsLine(m_messages[i], m_levels[i]));
    section("EnumVals", enumVals, EnciphersEnumVals, cipher);
    section("Structs", m_structs, always, cipher);
    section("Unions", m_unions, always, cipher);
    section("Enums", m_enums, EnciphersEnums, cipher);
    section("SigEnums", m_sigEnums, EnciphersEnums, cipher);
    section("SigStructs", m_sigStructs, never, cipher);
    return out;
}
