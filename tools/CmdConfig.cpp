#include "ToolCommands.h"

#include "core/CXMLAdapter.h"
#include "core/FileUtils.h"

#include <rapidxml.hpp>

#include <cstdio>

namespace {

int ConfigUsage()
{
    std::fprintf(stderr, "usage: zirk-tool config get <config-file> <path>\n"
                         "       zirk-tool config set <config-file> <path> <value>\n");
    return 2;
}

int Get(const std::string& file, const std::string& path)
{
    // A read must not leave a file behind where there was none.
    if (!FileUtils::FileExist(file)) {
        std::fprintf(stderr, "zirk-tool config: no such file: %s\n", file.c_str());
        return 1;
    }
    CXMLAdapter store(file);
    const CXMLAdapter::Node* node = store.FindChild(path);
    if (!node) {
        std::fprintf(stderr, "zirk-tool config: no setting %s in %s\n", path.c_str(), file.c_str());
        return 1;
    }
    std::fwrite(node->value(), 1, node->value_size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

int Set(const std::string& file, const std::string& path, const std::string& value)
{
    CXMLAdapter store(file);
    if (!store.SetText(path, value)) {
        std::fprintf(stderr, "zirk-tool config: not a setting path: %s\n", path.c_str());
        return 1;
    }
    if (!store.Flush()) {
        std::fprintf(stderr, "zirk-tool config: cannot write %s\n", file.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int CmdConfig(const ToolArgs& args)
{
    if (args.size() == 3 && args[0] == "get")
        return Get(args[1], args[2]);
    if (args.size() == 4 && args[0] == "set")
        return Set(args[1], args[2], args[3]);
    return ConfigUsage();
}
