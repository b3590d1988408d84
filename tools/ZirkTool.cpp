// zirk-tool: command-line access to the core library.
#include "ToolCommands.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

struct Command {
    const char* name;
    const char* usage;
    int (*run)(const ToolArgs&);
};

constexpr Command kCommands[] = {
    {"config", "config get|set <file> <path> [value]  read or change a setting of a configuration file",
     CmdConfig},
    {"crc16", "crc16 <text>                  CRC-16 (start 0xFFFF) of the text's bytes", CmdCrc16},
    {"asn1-decode", "asn1-decode <dissector-name> <hex>\n"
                    "                                a signalling payload as the viewers show it (through tshark)",
     CmdAsn1Decode},
    {"db-make", "db-make --key-file <key> <source.json> <reports.txt>\n"
                "                                build a database text from its readable source", CmdDbMake},
    {"db-dump", "db-dump --key-file <key> <reports.txt>\n"
                "                                version, chip, build info and every table as JSON", CmdDbDump},
    {"db-version", "db-version <reports.txt>      version, chip type and error code of a database text",
     CmdDbVersion},
    {"log", "log info|list|repair <log.otr>\n"
            "                                a log's header and records, or its repair\n"
            "  log merge [--raw] <destination> <source>...\n"
            "                                join logs (or raw files) into one", CmdLog},
    {"index", "index build <log.otr>         the index (.lif) of a log, beside it\n"
              "  index info <index.lif>        its version, elements, numbers and areas\n"
              "  index lookup <index.lif> <number>...\n"
              "                                where the records of message numbers lie in the log\n"
              "  index merge <into.lif> <source.lif>...\n"
              "                                append the indexes of logs merged in that order", CmdIndex},
    {"tdf", "tdf info <file.tdf>           samples of a throughput file, by kind\n"
            "  tdf merge <destination.tdf> <source.tdf>...\n"
            "                                join throughput files into one", CmdTdf},
};

int ToolUsage()
{
    std::fprintf(stderr, "usage: zirk-tool <command> [arguments]\n\ncommands:\n");
    for (const auto& c : kCommands)
        std::fprintf(stderr, "  %s\n", c.usage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return ToolUsage();
    for (const auto& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0)
            continue;
        try {
            return c.run(ToolArgs(argv + 2, argv + argc));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zirk-tool %s: %s\n", c.name, e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "zirk-tool: unknown command '%s'\n", argv[1]);
    return ToolUsage();
}
