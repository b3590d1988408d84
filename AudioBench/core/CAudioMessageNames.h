#pragma once
#include <string>
#include <string_view>
#include <vector>

// The names of the audio messages: "owner,module,message", the three levels under which the
// signal database files an omnitrace message. The module's names are the lines of the audio
// message file (config/audiomsg.txt, one name a line, 8-bit text) followed by the eight
// built-in names.
//
// Stateless; any thread.
class CAudioMessageNames {
public:
    struct Name {
        std::string owner;
        std::string module;
        std::string message;
    };

    // The built-in names, in their order.
    static const std::vector<std::string>& BuiltIn();

    // The non-empty comma-separated fields, trimmed of surrounding blanks; the first three are
    // owner, module and message. False with fewer than three.
    static bool Split(std::string_view text, Name& name);

    // The lines of the audio message file in file order, without line ends, leaving out empty
    // lines, lines equal to an earlier one, and lines of fewer than three fields (logged with
    // their line number). A missing file gives no line and true; one that cannot be read gives
    // false and the reason in error.
    static bool ReadFile(const std::string& path, std::vector<std::string>& lines, std::string& error);

    // The file's lines, then every built-in name.
    static std::vector<std::string> ModuleNames(const std::vector<std::string>& fileLines);
    // The file's lines, then each built-in name not already among them: the names offered for
    // the audio export.
    static std::vector<std::string> ExportNames(const std::vector<std::string>& fileLines);
};
