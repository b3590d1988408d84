// zirk-tool: command-line access to the core library.
#include "ToolCommands.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// Lookup, help and the prefix of exception messages all read the table of these, so a new command
// needs one more entry and no other change here.
struct Command {
    const char* name;
    // Starts with the command's name and no indentation, because it is printed after two spaces in
    // the full list and after "usage: zirk-tool " by the command's own --help. Further lines carry
    // their own indentation.
    const char* usage;
    // Gets the words after the command's name; its result becomes the exit code of the process.
    int (*run)(const ToolArgs&);
};

// The first entry with a matching name runs, so names must differ. The order here is the order of
// the help list.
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
            "                                join logs (or raw files) into one\n"
            "  log import <raw.bin> <out.otr>\n"
            "                                a raw stream file of the device link as a log", CmdLog},
    {"index", "index build <log.otr>         the index (.lif) of a log, beside it\n"
              "  index info <index.lif>        its version, elements, numbers and areas\n"
              "  index lookup <index.lif> <number>...\n"
              "                                where the records of message numbers lie in the log\n"
              "  index merge <into.lif> <source.lif>...\n"
              "                                append the indexes of logs merged in that order", CmdIndex},
    {"tdf", "tdf info <file.tdf>           samples of a throughput file, by kind\n"
            "  tdf merge <destination.tdf> <source.tdf>...\n"
            "                                join throughput files into one", CmdTdf},
    {"audio-nvm", "audio-nvm make <spec.json> <out.nvm>\n"
                  "                                an audio NVM image from a JSON list of cells\n"
                  "  audio-nvm dump [--db <reports.txt> --key-file <key>] <file.nvm>\n"
                  "                                an audio NVM image as text, its types named by the database",
     CmdAudioNvm},
    {"addr-lookup", "addr-lookup <elf> <hex address>...\n"
                    "                                functions (innermost first) and file:line:column of code addresses",
     CmdAddrLookup},
};

// The caller picks the stream: stdout when help was asked for, stderr when the usage follows a
// mistake.
void PrintToolUsage(std::FILE* to)
{
    std::fprintf(to, "usage: zirk-tool <command> [arguments]\n       zirk-tool <command> --help\n\ncommands:\n");
    for (const auto& c : kCommands)
        std::fprintf(to, "  %s\n", c.usage);
}

bool IsHelpOption(const char* arg)
{
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

// Only the word right after the command is tested for help: in "log info --help" the option
// reaches CmdLog and is taken for a path.
int RunCommand(const Command& c, int argc, char** argv)
{
    // Only the options: "help" may well be a command's argument (a text to checksum).
    if (argc > 2 && IsHelpOption(argv[2])) {
        std::printf("usage: zirk-tool %s\n", c.usage);
        return 0;
    }
    // Skips the program and the command name, so "zirk-tool log info a.otr" passes "info" and
    // "a.otr". main has ruled out an argc below 2; at exactly 2 both ends are equal and the
    // arguments are empty.
    return c.run(ToolArgs(argv + 2, argv + argc));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintToolUsage(stderr);
        return 2;
    }
    // The bare word is accepted here because only a command name can stand in this place.
    if (IsHelpOption(argv[1]) || std::strcmp(argv[1], "help") == 0) {
        PrintToolUsage(stdout);
        return 0;
    }
    for (const auto& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0)
            continue;
        // An exception that leaves a command is caught here, so the process ends with a message
        // naming the command and exit code 1 instead of being terminated.
        try {
            return RunCommand(c, argc, argv);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zirk-tool %s: %s\n", c.name, e.what());
        } catch (...) {
            std::fprintf(stderr, "zirk-tool %s: failed with an unknown exception\n", c.name);
        }
        // Reached only from the handlers, since the try block returns.
        return 1;
    }
    std::fprintf(stderr, "zirk-tool: unknown command '%s'\n", argv[1]);
    PrintToolUsage(stderr);
    return 2;
}
