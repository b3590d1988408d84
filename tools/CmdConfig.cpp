#include "ToolCommands.h"

#include "core/CXMLAdapter.h"
#include "platform/CNamedLock.h"

#include <rapidxml.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kRoot = "config";

int ConfigUsage()
{
    std::fprintf(stderr, "usage: zirk-tool config get <config-file> <path>\n"
                         "       zirk-tool config set <config-file> <path> <value>\n");
    return 2;
}

int Refuse(const std::string& file, const std::string& why)
{
    std::fprintf(stderr, "zirk-tool config: %s: %s\n", file.c_str(), why.c_str());
    return 1;
}

// The file must hold a configuration already, except that set may start a new one in an
// existing folder. An empty file is no configuration: the store would fill it with defaults.
bool CheckFile(const std::string& file, bool mayCreate, std::string& why)
{
    struct stat st{};
    if (stat(file.c_str(), &st) != 0) {
        if (errno != ENOENT || !mayCreate) {
            why = std::strerror(errno);
            return false;
        }
        const std::filesystem::path folder = std::filesystem::path(file).parent_path();
        struct stat dir{};
        if (!folder.empty() && stat(folder.c_str(), &dir) != 0) {
            why = "its folder " + folder.string() + " does not exist";
            return false;
        }
        if (access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0) {
            why = std::string("cannot be created: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    if (S_ISDIR(st.st_mode))
        why = "is a directory";
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (st.st_size == 0)
        why = "the file is empty: it holds no configuration";
    return why.empty();
}

// Runs work on the store of a file that holds a configuration; the exit code. The store's
// lock file goes when the work is done, as the program's own does at a clean exit.
int WithStore(const std::string& file, bool mayCreate, const std::function<int(CXMLAdapter&)>& work)
{
    std::string why;
    if (!CheckFile(file, mayCreate, why))
        return Refuse(file, why);
    int result = 1;
    try {
        CXMLAdapter store(file);
        const CXMLAdapter::Node* root = store.GetDocument().first_node();
        const std::string_view name = root ? std::string_view(root->name(), root->name_size()) : std::string_view();
        if (name == kRoot)
            result = work(store);
        else
            Refuse(file, "not a configuration: its root element is <" + std::string(name) + ">, not <config>");
    } catch (const CXMLAdapter::ReadError& e) {
        std::fprintf(stderr, "zirk-tool config: %s\n", e.Reason().c_str()); // it names the file
    }
    CNamedLock::RemoveIfFree(file + ".lock");
    return result;
}

int Get(CXMLAdapter& store, const std::string& path)
{
    const CXMLAdapter::Node* node = store.FindChild(path);
    if (!node) {
        std::fprintf(stderr, "zirk-tool config: no setting %s in %s\n", path.c_str(), store.GetFileName().c_str());
        return 1;
    }
    std::fwrite(node->value(), 1, node->value_size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

int Set(CXMLAdapter& store, const std::string& path, const std::string& value)
{
    if (!store.SetText(path, value)) {
        std::fprintf(stderr, "zirk-tool config: not a setting path: %s\n", path.c_str());
        return 1;
    }
    if (!store.Flush()) {
        std::fprintf(stderr, "zirk-tool config: %s\n", store.GetFlushError().c_str()); // it names the file
        return 1;
    }
    return 0;
}

} // namespace

int CmdConfig(const ToolArgs& args)
{
    if (args.size() == 3 && args[0] == "get")
        return WithStore(args[1], false, [&](CXMLAdapter& store) { return Get(store, args[2]); });
    if (args.size() == 4 && args[0] == "set")
        return WithStore(args[1], true, [&](CXMLAdapter& store) { return Set(store, args[2], args[3]); });
    return ConfigUsage();
}
