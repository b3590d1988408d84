/*
 * Turns an argument vector into a mode and its strings in two passes. Parse first collects the
 * values through a table that maps each option to the member it fills, so the order of options
 * does not matter; Check then judges which options were present and settles the mode. The getters
 * mean something only after Parse returned true, since a refused command line can leave members
 * partly filled.
 */
#include "CLfsOptions.h"

#include "CLfsImage.h"

#include <map>

const char* CLfsOptions::Usage()
{
    return "usage: lfsutil -i IMAGE -l -d /                  list the image's root folder\n"
           "       lfsutil -i IMAGE [-l] -f NAME -o OUTPUT   extract the root file NAME into OUTPUT (a new file)\n";
}

bool CLfsOptions::Parse(const std::vector<std::string>& args, std::string& error)
{
    // Help counts only as the sole argument; -h beside others is refused as unknown.
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        m_mode = EMode::Help;
        return true;
    }
    const std::map<std::string, std::string*> valued = {
        {"-i", &m_image}, {"-d", &m_dir}, {"-f", &m_name}, {"-o", &m_output}};
    std::map<std::string, bool> given;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto option = valued.find(arg);
        if (arg != "-l" && option == valued.end()) {
            error = "unknown argument \"" + arg + "\"";
            return false;
        }
        // operator[] inserts false for an option not seen yet, so the first use passes.
        if (given[arg]) {
            error = "option " + arg + " given twice";
            return false;
        }
        given[arg] = true;
        if (option == valued.end())
            continue;
        // The next argument is the value whatever it looks like: -f -x makes the name -x, which
        // Check refuses later.
        if (++i == args.size()) {
            error = "option " + arg + " needs a value";
            return false;
        }
        *option->second = args[i];
    }
    if (!given["-i"] || m_image.empty()) {
        error = "no image given (-i IMAGE)";
        return false;
    }
    return Check(given["-l"], given["-d"], given["-f"], given["-o"], error);
}

bool CLfsOptions::Check(bool list, bool hasDir, bool hasName, bool hasOutput, std::string& error)
{
    // Equal flags mean both forms at once or neither.
    if (hasDir == hasName) {
        error = "give either -l -d / (list) or -f NAME -o OUTPUT (extract)";
        return false;
    }
    if (hasDir) {
        if (!list || hasOutput) {
            error = "the listing is -i IMAGE -l -d /";
            return false;
        }
        if (m_dir != "/") {
            error = "only the root folder \"/\" can be listed, not \"" + m_dir + "\"";
            return false;
        }
        m_mode = EMode::List;
        return true;
    }
    if (!hasOutput || m_output.empty()) {
        error = "no output file given (-o OUTPUT)";
        return false;
    }
    std::string reason;
    if (!CLfsImage::IsValidName(m_name, reason)) {
        error = "\"" + m_name + "\" is not a file name of the root folder: " + reason;
        return false;
    }
    m_mode = EMode::Extract;
    return true;
}
