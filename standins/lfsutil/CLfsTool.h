#pragma once
// lfsutil's work for one command line (CLfsOptions): the listing of the image's root folder
// goes to out, an extracted file to a new output file (COutputFile), a failure to err as one
// "lfsutil: ..." line. The result is the exit code: 0, kFailed or kBadArguments; on a failure
// out stays empty. Runs on the caller's thread; it keeps no state between calls.
#include <string>
#include <vector>

class CLfsImage;

class CLfsTool {
public:
    static constexpr int kFailed = 1;
    static constexpr int kBadArguments = 2;

    // args without the program name.
    static int Run(const std::vector<std::string>& args, std::string& out, std::string& err);

private:
    static int List(const CLfsImage& image, std::string& out);
    static int Extract(const CLfsImage& image, const std::string& name, const std::string& outputPath,
                       std::string& err);
    static int Fail(const std::string& message, std::string& err, int code = kFailed);
};
