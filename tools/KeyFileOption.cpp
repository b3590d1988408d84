/*
 * Pulls the key file option out of a command's arguments, wherever it stands, and loads the key it
 * names.
 */
#include "KeyFileOption.h"

#include "database/CDatabaseKey.h"

#include <cstdio>

int TakeKeyFileOption(ToolArgs& args, const char* command, CDatabaseKey& key)
{
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--key-file")
            continue;
        // An option without a path counts as missing: exit code 2.
        if (i + 1 >= args.size())
            break;
        // Copied first, since erase moves later arguments over it.
        const std::string path = args[i + 1];
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        std::string error;
        if (!CDatabaseKey::LoadFile(path, key, error)) {
            std::fprintf(stderr, "zirk-tool %s: %s\n", command, error.c_str());
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "zirk-tool %s: --key-file <path> is required\n", command);
    return 2;
}
