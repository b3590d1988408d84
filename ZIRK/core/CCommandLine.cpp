#include "CCommandLine.h"

#include <cctype>

CCommandLine CCommandLine::Parse(const std::vector<std::string>& args)
{
    CCommandLine result;
    for (const std::string& arg : args) {
        if (arg.size() < 2 || arg[0] != '-')
            continue;
        switch (std::toupper(static_cast<unsigned char>(arg[1]))) {
        case 'B':
            result.online = false;
            break;
        case 'C':
            result.online = true;
            break;
        case 'S':
            result.skipDialog = true;
            break;
        default:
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
        line += arg.find(' ') == std::string::npos ? arg : "\"" + arg + "\"";
    }
    return line;
}
