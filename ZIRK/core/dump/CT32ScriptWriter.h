#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Prepares a TRACE32 run on a RAM dump: from the program folder's templates it writes the
// start script hw_dev.cmm (hw_dev_tpl.cmm), the configuration NewRamDump2RamLog.t32
// (RamDump2RamLog.t32) and the batch file RunT32.bat (RunT32.batm) into the data folder, and
// splits a container dump into temp/rambin/cell_<n>.bin for loading. Template lines that begin
// with a keyword are replaced (the RTOS awareness, the load lines, the image type, the
// exception-information type address from config/chipvartype.json); others are copied.
// Templates and outputs are 8-bit text, one line break after every written line. Every
// output replaces its file whole (CReplacingFile); the dump and the ELF file are only read.
//
// A type address is used only when it is "0x" and 1 to 16 hexadecimal digits. A path that
// holds a control character would add lines to the script and is refused before anything is
// written. The TRACE32 folder is the program path up to its first component named "bin".
//
// The messages the user must see gather in Messages(); log lines go to the trace log.
// Threading: one thread uses an object at a time.
class CT32ScriptWriter {
public:
    enum class Family { cat1Nb, mv400 };
    struct Folders {
        std::string programDir;                  // templates, RTOS awareness files
        std::string dataDir;                     // everything written
        std::vector<std::string> chipVarTypeDirs; // where config/chipvartype.json is looked for, in order
    };
    struct Request {
        std::string dumpPath;
        std::string elfPath;
        std::string t32Path;
        Family family = Family::cat1Nb;
        int core = 0; // core list position: region id core + 1
    };
    // GetDataLoadString's results.
    enum LoadResult { loadCells = 0, loadCellError = 2, loadFileError = 3, loadPlain = 7 };

    static constexpr const char* kScriptTemplate = "hw_dev_tpl.cmm";
    static constexpr const char* kScript = "hw_dev.cmm";
    static constexpr const char* kBatchTemplate = "RunT32.batm";
    static constexpr const char* kBatch = "RunT32.bat";
    static constexpr const char* kConfigTemplate = "RamDump2RamLog.t32";
    static constexpr const char* kConfig = "NewRamDump2RamLog.t32";

    explicit CT32ScriptWriter(Folders folders);

    // The whole preparation but the start: inputs checked, ELF copied into RamDump/, chip
    // information, script, configuration and batch file. False with the messages gathered.
    bool Generate(const Request& request);

    bool GetExtraChipInfo(const std::string& elfPath);
    bool GenCmmFile(const Request& request, std::string& scriptPath);
    LoadResult GetDataLoadString(const std::string& dumpPath, int core, std::string& line);
    bool GenRunBatFile(const std::string& t32Path, const std::string& scriptPath, std::string& batchPath);
    bool GenT32File(const std::string& t32Path, std::string& configPath);

    const std::vector<std::string>& Messages() const { return m_messages; }
    const std::string& TypeAddress() const { return m_typeAddress; }
    const std::string& ScriptPath() const { return m_scriptPath; }
    const std::string& ConfigPath() const { return m_configPath; }
    const std::string& BatchPath() const { return m_batchPath; }
    // The ELF file the script loads: the copy in RamDump/ once it is made.
    const std::string& ElfPath() const { return m_elfPath; }

    // The first missing input's message, or a path's control character; empty when all is there.
    static std::string CheckInputs(const Request& request);
    // The refusal of a path holding a control character; empty when it holds none.
    static std::string ControlCharacterRefusal(std::string_view what, const std::string& path);
    static bool IsTypeAddress(std::string_view text);
    static std::string T32Folder(const std::string& t32Path);

private:
    void Tell(std::string message) { m_messages.push_back(std::move(message)); }
    std::string ProgramFile(const std::string& name) const;
    std::string DataFile(const std::string& name) const;
    bool CopyElf(const std::string& elfPath);
    // The line replacing a template line of the start script; false to copy it.
    bool ReplaceScriptLine(const std::string& line, const Request& request, std::string& out);

    const Folders m_folders;
    std::vector<std::string> m_messages;
    std::string m_typeAddress;
    std::string m_elfPath;
    std::string m_scriptPath;
    std::string m_configPath;
    std::string m_batchPath;
    // Decisions of the running GenCmmFile.
    bool m_liteOs = false;
    std::string m_imageType;
    bool m_typeAddressUsed = false;
};
