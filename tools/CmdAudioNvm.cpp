/*
 * Builds an audio NVM image from a JSON description, or prints an existing image as text. For
 * make, the JSON header fields become a raw header that is loaded into a CTlvFile, the cells are
 * added to it, and the result is saved. For dump, a report database can supply the names of the
 * cell types before the image is opened. Messages of the image class reach stderr through
 * StderrNotifier, so stdout carries just the dump. Wrong arguments return 2 and failed work 1.
 */
#include "DatabaseLoad.h"
#include "KeyFileOption.h"
#include "ToolCommands.h"

#include "core/CTlvFile.h"
#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>

namespace {

constexpr const char* kMakeUsage = "usage: zirk-tool audio-nvm make <spec.json> <out.nvm>\n";
constexpr const char* kDumpUsage =
    "usage: zirk-tool audio-nvm dump [--db <reports.txt> --key-file <key file>] <file.nvm>\n";

// The image's boxes, said on standard error.
class StderrNotifier : public INotifier {
public:
    void ShowMessage(const std::string& text, const std::string&, Icon) override
    {
        std::fprintf(stderr, "zirk-tool audio-nvm: %s\n", text.c_str());
    }
};

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// A number, or a text "0x..." / decimal, that fits max.
std::optional<uint32_t> SpecNumber(const cJSON* item, uint32_t max)
{
    // -1 stands for "no usable number": a missing item, another JSON type or a bad text leaves it
    // in place, and the range check below turns it into nullopt.
    double value = -1;
    if (cJSON_IsNumber(item)) {
        value = item->valuedouble;
    } else if (cJSON_IsString(item) && *item->valuestring) {
        char* end = nullptr;
        // Base 0 lets the prefix choose the base: "0x1F" and "31" both give 31, while a leading
        // zero means octal, so "010" gives 8.
        const unsigned long long parsed = std::strtoull(item->valuestring, &end, 0);
        // strtoull accepts a minus sign and wraps the value round, so a text that starts with one
        // is refused here.
        if (*end == '\0' && item->valuestring[0] != '-')
            value = static_cast<double>(parsed);
    }
    // The range is tested first, so the cast to uint64_t is reached with a value it can hold. The
    // cast drops the fraction: 1.5 becomes 1, differs from value and is refused.
    if (value < 0 || value > max || value != static_cast<double>(static_cast<uint64_t>(value)))
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

// "AA BB" or "AABB": the bytes; nullopt for anything else.
std::optional<std::vector<uint8_t>> SpecBytes(const cJSON* item)
{
    // A cell without "value" is allowed and has no bytes; nullopt is kept for a value that is
    // present but malformed.
    if (!item)
        return std::vector<uint8_t>{};
    if (!cJSON_IsString(item))
        return std::nullopt;
    // Blanks are dropped wherever they stand, so "A AB B" reads as AA BB.
    std::string digits;
    for (const char* p = item->valuestring; *p; ++p)
        if (*p != ' ')
            digits += *p;
    // With an even count of pure hex digits, stoul below cannot throw.
    if (digits.size() % 2 != 0 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The 56 header bytes from the JSON file's header fields (all optional, zero by default; headerlen 16).
std::optional<std::vector<uint8_t>> HeaderFromJson(const cJSON* spec, std::string& error)
{
    // Bytes that no field covers stay zero.
    std::vector<uint8_t> image(tlv::CTlvFile::kImageHeaderSize, 0);
    const cJSON* name = cJSON_GetObjectItemCaseSensitive(spec, "name");
    if (name) {
        // A name of 32 bytes fills offsets 0 to 31 and ends right before body_size at 32. It then
        // has no terminating zero in the image.
        if (!cJSON_IsString(name) || std::strlen(name->valuestring) > 32) {
            error = "\"name\" must be a text of at most 32 bytes";
            return std::nullopt;
        }
        std::memcpy(image.data(), name->valuestring, std::strlen(name->valuestring));
    }
    struct Field {
        const char* key;
        size_t offset;
        size_t size;
        uint32_t fallback;
    };
    // Each row is key, offset, size in bytes and the value used when the key is absent.
    const Field fields[] = {{"body_size", 32, 2, 0}, {"nvm_version", 36, 1, 0}, {"flag", 40, 4, 0},
                            {"headerlen", 44, 4, 16}, {"version", 52, 4, 0}};
    for (const Field& f : fields) {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(spec, f.key);
        // Size 2 gives (1 << 16) - 1 = 65535 and size 1 gives 255. Size 4 has its own case because
        // shifting a 32-bit value by 32 is undefined.
        const uint32_t max = f.size == 4 ? 0xFFFFFFFFu : (1u << (8 * f.size)) - 1;
        const std::optional<uint32_t> value = item ? SpecNumber(item, max) : f.fallback;
        if (!value) {
            error = std::string("\"") + f.key + "\" must be a number that fits " + std::to_string(f.size) + " bytes";
            return std::nullopt;
        }
        // Low byte first: a body_size of 0x1234 puts 0x34 at offset 32 and 0x12 at offset 33.
        for (size_t i = 0; i < f.size; ++i)
            image[f.offset + i] = static_cast<uint8_t>(*value >> (8 * i));
    }
    image[48] = 16; // totallen of an image without cells
    return image;
}

// Adds the cells in array order and stops at the first bad one, naming its index from zero. Cells
// added before it stay in file, so the caller must not save after a false return; MakeImage checks
// error for that.
bool AddSpecCells(const cJSON* spec, tlv::CTlvFile& file, std::string& error)
{
    const cJSON* cells = cJSON_GetObjectItemCaseSensitive(spec, "cells");
    if (!cJSON_IsArray(cells)) {
        error = "\"cells\" must be an array";
        return false;
    }
    // One lock covers the whole loop, so the cells go in as one change.
    std::unique_lock lock(file.GetLock());
    int index = 0;
    for (const cJSON* cell = cells->child; cell; cell = cell->next, ++index) {
        const std::string where = "cells[" + std::to_string(index) + "]: ";
        const std::optional<uint32_t> type = SpecNumber(cJSON_GetObjectItemCaseSensitive(cell, "type"), 0xFFFFFF);
        const std::optional<std::vector<uint8_t>> value = SpecBytes(cJSON_GetObjectItemCaseSensitive(cell, "value"));
        if (!type || !value) {
            // When both fields are bad, the type is the one reported. A missing "type" ends here
            // too, since SpecNumber gives nullopt for a null item.
            error = where + (type ? "\"value\" must be hexadecimal bytes" : "\"type\" must be a number below 0x1000000");
            return false;
        }
        if (!file.GetCells().AddCell(*type, static_cast<uint32_t>(value->size()), value->data())) {
            error = where + "a value holds at most 255 bytes, not " + std::to_string(value->size());
            return false;
        }
    }
    return true;
}

// error carries the state from step to step: once it is set, the later steps are skipped and
// nothing is written.
int MakeImage(const std::string& specPath, const std::string& out)
{
    std::ifstream in(specPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zirk-tool audio-nvm: cannot read %s\n", specPath.c_str());
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    JsonPtr spec(cJSON_Parse(text.c_str()), cJSON_Delete);
    // spec is null when the text does not parse; a valid array or a bare number is refused with
    // the same message.
    std::string error = spec && cJSON_IsObject(spec.get()) ? "" : "not a JSON object";
    StderrNotifier notifier;
    tlv::CTlvFile file(notifier);
    if (error.empty()) {
        // The header has to be loaded before the cells are added, as it is the image they go into.
        if (const auto header = HeaderFromJson(spec.get(), error))
            file.LoadFromBuffer(header->data(), static_cast<int32_t>(header->size()));
    }
    // The return value is not needed, because each false return also sets error.
    if (error.empty())
        AddSpecCells(spec.get(), file, error);
    if (!error.empty()) {
        std::fprintf(stderr, "zirk-tool audio-nvm: %s: %s\n", specPath.c_str(), error.c_str());
        return 1;
    }
    return file.SaveAs(out) ? 0 : 1;
}

// "--db <path>" taken out of args; empty when not given.
std::optional<std::string> TakeDbOption(ToolArgs& args)
{
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--db")
            continue;
        // "--db" as the last argument has no path. nullopt reports that, in contrast to the empty
        // string for an option that was not given.
        if (i + 1 >= args.size())
            return std::nullopt;
        std::string path = args[i + 1];
        // Option and path are both removed, so the count check in DumpImage sees just what is
        // left.
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        return path;
    }
    return std::string();
}

// Takes args by value because the options are cut out of it before the file name is read.
int DumpImage(ToolArgs args)
{
    const std::optional<std::string> db = TakeDbOption(args);
    if (!db) {
        std::fputs(kDumpUsage, stderr);
        return 2;
    }
    StderrNotifier notifier;
    tlv::CTlvFile file(notifier);
    // The key option is looked for just when a database is given. Without "--db" it stays in args
    // and leads to the usage text below.
    if (!db->empty()) {
        CDatabaseKey key;
        if (const int rc = TakeKeyFileOption(args, "audio-nvm", key))
            return rc;
        CDataReader reader;
        reader.SetKey(key);
        // A database that loaded in part is good enough here, as long as the enumeration below is
        // found in it.
        if (LoadDatabaseText(reader, *db, "audio-nvm") == DatabaseLoad::failed)
            return 1;
        CDatabaseTables::EnumMembers members;
        if (!reader.GetEnumByName("AtcAudioTypeMap_e", members)) {
            std::fprintf(stderr, "zirk-tool audio-nvm: %s has no enumeration AtcAudioTypeMap_e\n", db->c_str());
            return 1;
        }
        file.SetTypeMap(members);
    }
    if (args.size() != 1) {
        std::fputs(kDumpUsage, stderr);
        return 2;
    }
    if (!file.OpenFile(args[0], tlv::CTlvFile::Access::readOnly))
        return 1;
    const std::string text = file.FormatText();
    // A short write to stdout, for example on a full disk, gives exit code 1.
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}

} // namespace

int CmdAudioNvm(const ToolArgs& args)
{
    if (!args.empty() && args[0] == "make") {
        if (args.size() != 3) {
            std::fputs(kMakeUsage, stderr);
            return 2;
        }
        return MakeImage(args[1], args[2]);
    }
    // The word "dump" is cut off, so DumpImage sees options and file name alone.
    if (!args.empty() && args[0] == "dump")
        return DumpImage(ToolArgs(args.begin() + 1, args.end()));
    std::fprintf(stderr, "%s%s", kMakeUsage, kDumpUsage);
    return 2;
}
