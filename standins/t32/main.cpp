// The TRACE32 stand-in: takes "-c <configuration> -s <script>", checks that both files exist
// and appends its whole argument vector as one JSON array on one line to the file named by
// ZIRK_T32_RECORD, or else to t32-standin.log beside the script. Exit codes: 0 recorded,
// 2 bad arguments, 3 a file missing, 4 the record could not be written.
#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool IsFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::string OneLine(const std::vector<std::string>& args)
{
    Json::Value array(Json::arrayValue);
    for (const std::string& arg : args)
        array.append(arg);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, array);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() != 5 || args[1] != "-c" || args[3] != "-s") {
        std::fprintf(stderr, "usage: t32-standin -c <configuration> -s <script>\n");
        return 2;
    }
    for (const std::string& file : {args[2], args[4]}) {
        if (!IsFile(file)) {
            std::fprintf(stderr, "t32-standin: %s: no such file\n", file.c_str());
            return 3;
        }
    }
    const char* record = std::getenv("ZIRK_T32_RECORD");
    const std::string target = record && *record
                                   ? std::string(record)
                                   : (std::filesystem::path(args[4]).parent_path() / "t32-standin.log").string();
    std::ofstream out(target, std::ios::app);
    out << OneLine(args) << '\n';
    out.flush();
    if (!out) {
        std::fprintf(stderr, "t32-standin: cannot write %s\n", target.c_str());
        return 4;
    }
    return 0;
}
