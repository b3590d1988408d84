#include "KeyFileOption.h"
#include "ToolCommands.h"

#include "database/CDatabaseKey.h"
#include "database/CDatabaseSource.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace {

// Written beside the target and renamed over it, so a reader never sees half a file.
bool WriteReplacing(const std::string& path, const std::string& text)
{
    namespace fs = std::filesystem;
    const fs::path target(path);
    std::error_code ec;
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), ec);
    const fs::path temp = target.string() + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, target, ec);
    if (ec)
        fs::remove(temp, ec);
    return !ec;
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
    if (!WriteReplacing(args[1], source.BuildText(key))) {
        std::fprintf(stderr, "zirk-tool db-make: cannot write %s\n", args[1].c_str());
        return 1;
    }
    return 0;
}
