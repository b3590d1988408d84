/*
 * Turns the argument list into flags in one pass, a later switch overwriting an earlier one. Join
 * and Usage supply text and share no state with Parse.
 */
#include "CCommandLine.h"

#include <cctype>

CCommandLine CCommandLine::Parse(const std::vector<std::string>& args)
{
    CCommandLine result;
    // Starts at 1 because args[0] is the program's own name.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-')
            continue;
        if (arg == "--help") {
            result.help = true;
            continue;
        }
        // Only two-character switches are matched, so "-b" gives 'B', while "-bs" gives 0 and
        // lands in unknown. The cast matters: toupper is undefined for a negative char.
        switch (arg.size() == 2 ? std::toupper(static_cast<unsigned char>(arg[1])) : 0) {
        case 'B':
            result.online = false;
            break;
        case 'C':
            result.online = true;
            break;
        case 'S':
            result.skipDialog = true;
            break;
        case 'H':
            result.help = true;
            break;
        default:
            result.unknown.push_back(arg);
            break;
        }
    }
    return result;
}

std::string CCommandLine::Join(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty())
            line += ' ';
        // An argument with a space is quoted so that it still reads as one in the log.
        line += arg.find(' ') == std::string::npos ? arg : "\"" + arg + "\"";
    }
    return line;
}

const char* CCommandLine::Usage()
{
    return "usage: ZIRK [-b | -c] [-s]\n"
           "  -b          start offline: logs from files\n"
           "  -c          start online: devices on the device link\n"
           "  -s          start without asking for the data source\n"
           "  -h, --help  show this text\n"
           "Without -b or -c the mode of the last run is kept. Qt's own options (-platform, -style, ...)\n"
           "are taken as well.\n";
}
