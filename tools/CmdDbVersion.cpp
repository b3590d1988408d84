/*
 * Prints the version and chip type of a report database, which takes the path alone and no key.
 * The version, chip and error lines go to stdout on success and failure alike, so the layout stays
 * the same for a script. A failure is also reported on stderr, with the system's reason where the
 * code is too vague, and returns 1.
 */
#include "DatabaseLoad.h"
#include "ToolCommands.h"

#include "database/CDataReader.h"

#include <cstdio>

int CmdDbVersion(const ToolArgs& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zirk-tool db-version <reports.txt>\n");
        return 2;
    }
    uint32_t version = CDataReader::kNoVersion;
    EChipType chip = CHIP_MV210;
    const CDataReader::ErrDBCode code = CDataReader::ReadVersion(args[0], version, chip);
    if (code == CDataReader::DB_NO_ERROR) {
        std::printf("version: %u (0x%08X)\n", version, version);
        std::printf("chip: %d (%s)\n", static_cast<int>(chip), CDataReader::GetChipTypeName(chip));
    } else {
        std::printf("version: none\nchip: none\n");
    }
    std::printf("error: %u (%s)\n", static_cast<unsigned>(code), CDataReader::ErrorCodeString[code]);
    if (code == CDataReader::DB_NO_ERROR)
        return 0;
    // The code alone calls a folder or a name too long "File Not Exists".
    const std::string why = code == CDataReader::DB_FILE_NOT_EXISTS || code == CDataReader::DB_OPEN_FILE_FAILED
                                ? Unreadable(args[0])
                                : std::string();
    // Without a further reason the separator is left out too, so the line does not end in ": ".
    std::fprintf(stderr, "zirk-tool db-version: %s: %s%s%s\n", args[0].c_str(), CDataReader::ErrorCodeString[code],
                 why.empty() ? "" : ": ", why.c_str());
    return 1;
}
