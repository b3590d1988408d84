#pragma once
// lfsutil's command line, as an argument vector:
//   -i IMAGE -l -d /               list the image's root folder
//   -i IMAGE [-l] -f NAME -o OUTPUT  extract the root file NAME into OUTPUT
//   -h | --help                    usage
// Options in any order, each at most once. Parse checks the combination and that NAME is a
// single path component; it touches no file.
#include <string>
#include <vector>

class CLfsOptions {
public:
    enum class EMode { Help, List, Extract };

    // False with the reason when the arguments (without the program name) are not one of
    // the forms above.
    bool Parse(const std::vector<std::string>& args, std::string& error);

    EMode Mode() const { return m_mode; }
    const std::string& Image() const { return m_image; }
    const std::string& Name() const { return m_name; }
    const std::string& Output() const { return m_output; }

    static const char* Usage();

private:
    bool Check(bool list, bool hasDir, bool hasName, bool hasOutput, std::string& error);

    EMode m_mode = EMode::Help;
    std::string m_image;
    std::string m_dir;
    std::string m_name;
    std::string m_output;
};
