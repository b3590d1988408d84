/*
 * Works out the program and data folders anew on each call, from /proc/self/exe and the
 * environment, so a changed ZIRK_DATA_DIR takes effect at the next call.
 */
#include "CAppPaths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

std::string CAppPaths::ProgramDir()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return exe.parent_path().string();
}

std::string CAppPaths::DataDir()
{
    if (const char* over = std::getenv("ZIRK_DATA_DIR"); over && *over)
        return over;
    std::string prog = ProgramDir();
    if (!prog.empty() && access(prog.c_str(), W_OK) == 0)
        return prog;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/zirk";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "/tmp") + "/.local/share/zirk";
}

std::string CAppPaths::DataSubDir(const std::string& name)
{
    std::string dir = DataDir() + "/" + name;
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

std::vector<std::string> CAppPaths::SearchDirs()
{
    std::vector<std::string> dirs{DataDir()};
    const std::string program = ProgramDir();
    std::error_code ec;
    // equivalent catches one folder under two spellings, such as through a symlink. When it fails,
    // say because the data folder does not exist yet, it returns false and the program folder is
    // added.
    if (!program.empty() && program != dirs[0] && !fs::equivalent(program, dirs[0], ec))
        dirs.push_back(program);
    return dirs;
}
