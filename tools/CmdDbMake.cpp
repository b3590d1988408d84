/*
 * Builds an encoded report database from a JSON source file and a key file. The key is taken from
 * the arguments first, then the source is loaded, turned into text in memory, and written by
 * WriteReplacing. The target is therefore not touched until the whole text exists.
 */
#include "KeyFileOption.h"
#include "ToolCommands.h"

#include "database/CDatabaseKey.h"
#include "database/CDatabaseSource.h"
#include "platform/CReplacingFile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// The target's folder is made when missing; the file itself is replaced whole, so a reader
// never sees half a file.
bool WriteReplacing(const std::string& path, const std::string& text, std::string& error)
{
    // ec keeps create_directories from throwing; its value is not looked at, and the result of the
    // replacement decides.
    std::error_code ec;
    const std::filesystem::path target(path);
    // A bare name such as "reports.txt" has no parent path, and there is no folder to make.
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ec);
    return CReplacingFile::ReplaceWith(path, text, CReplacingFile::ModeRule::keepOld, &error);
}

} // namespace

int CmdDbMake(const ToolArgs& given)
{
    ToolArgs args = given;
    CDatabaseKey key;
    if (const int rc = TakeKeyFileOption(args, "db-make", key))
        return rc;
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: zirk-tool db-make --key-file <key file> <source.json> <reports.txt>\n");
        return 2;
    }
    const CDatabaseSource source = CDatabaseSource::LoadFile(args[0]);
    std::string error;
    if (!WriteReplacing(args[1], source.BuildText(key), error)) {
        std::fprintf(stderr, "zirk-tool db-make: cannot write %s (%s)\n", args[1].c_str(), error.c_str());
        return 1;
    }
    return 0;
}
