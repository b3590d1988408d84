// lfsutil: lists the root folder of a file-system image or extracts one of its files
// (README.md). Exit 0 on success, 2 on bad arguments, 1 on any other failure; every failure
// is one line on standard error, and nothing is written to standard output then.
#include "CLfsTool.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::string out;
    std::string err;
    int code = CLfsTool::kFailed;
    try {
        code = CLfsTool::Run(std::vector<std::string>(argv + 1, argv + argc), out, err);
    } catch (const std::exception& e) {
        out.clear();
        err = std::string("lfsutil: ") + e.what() + "\n";
    }
    // The listing is whole before it is written, so a failure never leaves half of it behind.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        err += "lfsutil: the output cannot be written to standard output\n";
        code = CLfsTool::kFailed;
    }
    std::fputs(err.c_str(), stderr);
    return code;
}
