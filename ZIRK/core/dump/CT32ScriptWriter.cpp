/*
 * Turns a RAM dump, an ELF file and a TRACE32 path into the files a session starts from: a script,
 * a configuration, a batch file and, for a container, one binary per cell. Generate runs the steps
 * in a fixed order because they pass state through members: CopyElf settles the ELF path,
 * GetExtraChipInfo looks up m_typeAddress, GenCmmFile rewrites the script template with it, and
 * GenRunBatFile writes the configuration and the batch file. Templates come from the program
 * folder and results go to the data folder. Failures are shown through Tell, logged, or both.
 */
#include "CT32ScriptWriter.h"

#include "CDumpFileMap.h"
#include "CRamDumpCells.h"
#include "core/CLog.h"
#include "platform/CReplacingFile.h"

#include <cjson/cJSON.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <system_error>

namespace {

constexpr const char* kChipInfoTag = "CRamDumpDlg::GetExtraChipInfo";
constexpr const char* kCmmTag = "CRamDumpDlg::GenCmmFile";
constexpr const char* kLoadTag = "CRamDumpDlg::GetDataLoadString";
constexpr const char* kBatTag = "CRamDumpDlg::GenRunBatFile";
constexpr const char* kT32Tag = "CRamDumpDlg::GenT32File";
constexpr const char* kOkTag = "CRamDumpDlg::OnBnClickedOk";

const char* const kCoreNames[] = {"AP", "BP", "CP", "DP"};

// The whole file; false with errno set.
bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A stream need not set errno when opening fails, so EIO replaces a zero and the caller
        // has a code to print. Callers that print it clear errno first, or an older error could be
        // shown.
        if (errno == 0)
            errno = EIO;
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    // An empty file is no error: inserting nothing sets the fail state of the output stream, while
    // in stays free of badbit, and the result is true with empty bytes.
    if (in.bad()) {
        errno = EIO;
        return false;
    }
    bytes = all.str();
    return true;
}

// The file's lines without their line breaks (a CR before the LF goes too).
std::vector<std::string> SplitLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    size_t at = 0;
    // Empty lines are kept, but a final line break adds none: "a\r\n\nb\n" gives "a", "" and "b".
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

bool Exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool MakeFolder(const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // The folder itself is tested instead of the result of create_directories, which is false when
    // the folder already existed.
    return std::filesystem::is_directory(path, error);
}

bool Replace(const std::string& target, std::string_view bytes, std::string& error)
{
    return CReplacingFile::ReplaceWith(target, bytes, CReplacingFile::ModeRule::keepOld, &error);
}

std::string Lower(std::string text)
{
    // The lambda takes an unsigned char because tolower is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The names and type addresses of "chip", the first of a name kept.
std::map<std::string, std::string> ChipTypes(const cJSON* root)
{
    std::map<std::string, std::string> types;
    const cJSON* chips = cJSON_GetObjectItemCaseSensitive(root, "chip");
    const cJSON* chip = nullptr;
    // A missing "chip" runs the loop zero times, and entries without two string values are
    // skipped, so the map may be empty.
    cJSON_ArrayForEach(chip, chips)
    {
        const cJSON* name = cJSON_GetObjectItemCaseSensitive(chip, "name");
        const cJSON* address = cJSON_GetObjectItemCaseSensitive(chip, "typeaddr");
        if (cJSON_IsString(name) && cJSON_IsString(address))
            types.emplace(name->valuestring, address->valuestring);
    }
    return types;
}

// The name that occurs in the earliest line of the file (lines end at 0x0A), the first in
// name order on that line; end when none occurs.
std::map<std::string, std::string>::const_iterator FirstNamed(std::span<const uint8_t> file,
                                                              const std::map<std::string, std::string>& types)
{
    const char* begin = reinterpret_cast<const char*>(file.data());
    const std::string_view text(begin, file.size());
    auto best = types.end();
    size_t bestLine = 0;
    for (auto it = types.begin(); it != types.end(); ++it) {
        if (it->first.find('\n') != std::string::npos)
            continue; // never inside one line
        const size_t at = text.find(it->first);
        if (at == std::string_view::npos)
            continue;
        // The line number is the count of line breaks before the name's first occurrence, which is
        // also its lowest line.
        const size_t line = static_cast<size_t>(std::count(text.begin(), text.begin() + at, '\n'));
        if (best == types.end() || line < bestLine) {
            best = it;
            bestLine = line;
        }
    }
    return best;
}

bool Contains(std::span<const uint8_t> file, std::string_view what)
{
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    return text.find(what) != std::string_view::npos;
}

} // namespace

CT32ScriptWriter::CT32ScriptWriter(Folders folders) : m_folders(std::move(folders)) {}

std::string CT32ScriptWriter::ProgramFile(const std::string& name) const
{
    return m_folders.programDir + "/" + name;
}

std::string CT32ScriptWriter::DataFile(const std::string& name) const
{
    return m_folders.dataDir + "/" + name;
}

std::string CT32ScriptWriter::ControlCharacterRefusal(std::string_view what, const std::string& path)
{
    // Taking each byte as unsigned lets UTF-8 bytes from 0x80 up pass; as negative chars they
    // would count as below 0x20. A tab (0x09) is refused.
    const auto bad = std::find_if(path.begin(), path.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
    if (bad == path.end())
        return {};
    std::string shown;
    // Control characters are shown escaped, a line feed as \x0a, so the path stays on one line of
    // the message.
    for (unsigned char c : path)
        shown += c < 0x20 || c == 0x7F ? fmt::format("\\x{:02x}", c) : std::string(1, char(c));
    return fmt::format("The {} path holds a control character (0x{:02x}), which would add lines to the TRACE32 "
                       "script; choose a path without it:\n{}",
                       what, static_cast<unsigned char>(*bad), shown);
}

std::string CT32ScriptWriter::CheckInputs(const Request& request)
{
    if (request.dumpPath.empty())
        return "Please select Ram Dump file!";
    if (request.elfPath.empty())
        return "Please select Axf/elf file!";
    if (request.t32Path.empty())
        return "Please select TRACE32 program file!";
    // The pairs hold references to the request's strings, which outlive the loop. The first path
    // refused ends the check.
    for (const auto& [what, path] : {std::pair<const char*, const std::string&>{"RAM dump", request.dumpPath},
                                     {"ELF", request.elfPath},
                                     {"TRACE32 program", request.t32Path}}) {
        std::string refusal = ControlCharacterRefusal(what, path);
        if (!refusal.empty())
            return refusal;
    }
    return {};
}

// The text goes into the script unchanged, so nothing but digits may follow the prefix. "0x1A"
// passes; "0x", "0X1A" and 17 digits do not.
bool CT32ScriptWriter::IsTypeAddress(std::string_view text)
{
    if (!text.starts_with("0x"))
        return false;
    const std::string_view digits = text.substr(2);
    return !digits.empty() && digits.size() <= 16 &&
           std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Gives what stands before the first path part that is exactly "bin": "/opt/t32/bin/pc/t32" gives
// "/opt/t32". Both kinds of slash separate parts. Without such a part, or with "bin" as the first
// one, the result is empty.
std::string CT32ScriptWriter::T32Folder(const std::string& t32Path)
{
    size_t begin = 0;
    // The <= admits begin == size() after a trailing separator, where compare is still valid on an
    // empty part; past that the loop ends.
    while (begin <= t32Path.size()) {
        size_t end = t32Path.find_first_of("/\\", begin);
        if (end == std::string::npos)
            end = t32Path.size();
        if (t32Path.compare(begin, end - begin, "bin") == 0)
            return begin == 0 ? std::string() : t32Path.substr(0, begin - 1);
        begin = end + 1;
    }
    return {};
}

bool CT32ScriptWriter::Generate(const Request& request)
{
    // A writer can be used again, so paths and messages of an earlier run must not survive an
    // early return.
    m_messages.clear();
    m_scriptPath.clear();
    m_configPath.clear();
    m_batchPath.clear();
    const std::string refused = CheckInputs(request);
    if (!refused.empty()) {
        Tell(refused);
        return false;
    }
    Request run = request;
    // A failed copy does not end the run; the script then names the ELF file where the user has
    // it.
    if (CopyElf(request.elfPath))
        run.elfPath = m_elfPath;
    m_elfPath = run.elfPath;
    // Cleared here because GetExtraChipInfo also returns true when it finds no address, and an old
    // one would otherwise reach the script.
    m_typeAddress.clear();
    // No message is added here, as each false return of GetExtraChipInfo has told the user its
    // reason.
    if (!GetExtraChipInfo(run.elfPath))
        return false;
    if (!GenCmmFile(run, m_scriptPath)) {
        Tell("Generate CMM file failed");
        return false;
    }
    if (!GenRunBatFile(run.t32Path, m_scriptPath, m_batchPath)) {
        Tell("Generate Bat file failed");
        return false;
    }
    return true;
}

bool CT32ScriptWriter::CopyElf(const std::string& elfPath)
{
    const std::string folder = DataFile("RamDump");
    const std::string target = folder + "/" + std::filesystem::path(elfPath).filename().string();
    std::error_code same;
    // An ELF file that already is the one in the RamDump folder is not copied onto itself. When
    // the target does not exist yet, the test is false and the copy goes on.
    if (std::filesystem::equivalent(elfPath, target, same)) {
        m_elfPath = target;
        return true;
    }
    std::string bytes, error;
    if (!MakeFolder(folder) || !ReadWholeFile(elfPath, bytes) || !Replace(target, bytes, error)) {
        // Just Replace fills error; when the folder or the reading failed it is empty and errno
        // gives the reason.
        ZLOG_AS(LL_WARNING, kOkTag, "Copy file %s to %s failed!, error:%s", elfPath.c_str(), target.c_str(),
                error.empty() ? std::strerror(errno) : error.c_str());
        return false;
    }
    m_elfPath = target;
    return true;
}

// True means that the run may go on, not that an address was found: no configuration, no usable
// entries or no name in the ELF file all leave m_typeAddress empty.
bool CT32ScriptWriter::GetExtraChipInfo(const std::string& elfPath)
{
    try {
        std::string path;
        // The first folder that has the file wins; later ones are not merged in.
        for (const std::string& dir : m_folders.chipVarTypeDirs) {
            if (Exists(dir + "/config/chipvartype.json")) {
                path = dir + "/config/chipvartype.json";
                break;
            }
        }
        if (path.empty())
            return true;
        std::string bytes;
        errno = 0;
        if (!ReadWholeFile(path, bytes)) {
            Tell(fmt::format("Open file {} failed, error:{}", path, errno));
            return false;
        }
        std::string joined;
        // Line breaks are dropped before parsing, so the position reported for a parse error
        // counts characters of the joined text, not of the file.
        for (const std::string& line : SplitLines(bytes))
            joined += line;
        const char* end = nullptr;
        // On failure end points to where parsing stopped. The last argument, 0, lets text after
        // the JSON value pass. The pointer frees the tree on each way out, exceptions included.
        const std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_ParseWithOpts(joined.c_str(), &end, 0),
                                                                     cJSON_Delete);
        if (!root) {
            const size_t at = end ? static_cast<size_t>(end - joined.c_str()) : 0;
            const std::string rest = joined.substr(std::min(at, joined.size()));
            ZLOG_AS(LL_WARNING, kChipInfoTag, "Error parser json before: %s", rest.c_str());
            Tell(fmt::format("Error parser json before: {}\n({}, at character {} of its joined lines)", rest, path,
                             at));
            return false;
        }
        const std::map<std::string, std::string> types = ChipTypes(root.get());
        if (types.empty())
            return true;
        if (!Exists(elfPath)) {
            Tell("Can't find " + elfPath);
            return false;
        }
        CDumpFileMap elf;
        if (!elf.Open(elfPath)) {
            Tell(fmt::format("Open file {} failed, error:{}", elfPath, errno));
            return false;
        }
        const auto found = FirstNamed(elf.Bytes(), types);
        if (found == types.end())
            return true;
        if (!IsTypeAddress(found->second)) {
            ZLOG_AS(LL_WARNING, kChipInfoTag,
                    "The type address \"%s\" of %s in %s is not 0x and 1 to 16 hexadecimal digits: not used",
                    found->second.c_str(), found->first.c_str(), path.c_str());
            // An unusable address is logged and not fatal; the template's own &VAL_EXCEP_INFO line
            // then stays.
            return true;
        }
        m_typeAddress = found->second;
        return true;
    } catch (const std::exception& e) {
        ZLOG_AS(LL_WARNING, kChipInfoTag, "Error %s in GetExtraChipInfo.", e.what());
        Tell(std::string("Error in GetExtraChipInfo. Error: ") + e.what());
        return false;
    }
}

bool CT32ScriptWriter::GenCmmFile(const Request& request, std::string& scriptPath)
{
    // These members steer ReplaceScriptLine and are reset for each script. For families other than
    // cat1Nb the ELF file is not searched, which leaves m_liteOs false and selects the FreeRTOS
    // lines.
    m_liteOs = false;
    m_imageType.clear();
    m_typeAddressUsed = false;
    if (request.family == Family::cat1Nb) {
        CDumpFileMap elf;
        if (!elf.Open(request.elfPath)) {
            ZLOG_AS(LL_WARNING, kCmmTag, "Open file %s failed, error:%d", request.elfPath.c_str(), errno);
            return false;
        }
        if (elf.Bytes().empty()) {
            ZLOG_AS(LL_WARNING, kCmmTag, "get file %s size failed, %u, error:%d", request.elfPath.c_str(), 0u, 0);
            return false;
        }
        if (Contains(elf.Bytes(), "PhyHighTask"))
            m_imageType = "cp";
        m_liteOs = Contains(elf.Bytes(), "Swt_Task");
    }
    const std::string templatePath = ProgramFile(kScriptTemplate);
    if (!Exists(templatePath)) {
        Tell(fmt::format("File {} is not exist!", templatePath));
        return false;
    }
    std::string bytes;
    if (!ReadWholeFile(templatePath, bytes)) {
        ZLOG_AS(LL_WARNING, kCmmTag, "Open file %s failed!", templatePath.c_str());
        return false;
    }
    std::string script;
    for (const std::string& line : SplitLines(bytes)) {
        std::string replaced;
        // A line for which ReplaceScriptLine returns false is kept as it is. Each line ends in a
        // plain LF, whatever the template used.
        script += (ReplaceScriptLine(line, request, replaced) ? replaced : line) + "\n";
    }
    const std::string target = DataFile(kScript);
    std::string error;
    // The script is built completely before this, so an earlier failure leaves the previous script
    // file in place.
    if (!Replace(target, script, error)) {
        ZLOG_AS(LL_WARNING, kCmmTag, "Open file %s failed! %s", target.c_str(), error.c_str());
        return false;
    }
    scriptPath = target;
    return true;
}

bool CT32ScriptWriter::ReplaceScriptLine(const std::string& line, const Request& request, std::string& out)
{
    // Keywords match at the first column and by case, so an indented line or one in other capitals
    // stays unchanged.
    const auto begins = [&](std::string_view keyword) { return std::string_view(line).starts_with(keyword); };
    if (begins("TASK.CONFIG")) {
        out = m_liteOs ? fmt::format("TASK.CONFIG {} 0 0x400; load LiteOS awareness", ProgramFile("liteos/liteos.t32"))
                       : fmt::format("TASK.CONFIG {} 0 0x400; load FreeRTOS awareness",
                                     ProgramFile("freertos/freertos.t32"));
        return true;
    }
    if (begins("MENU.ReProgram")) {
        out = m_liteOs ? fmt::format("MENU.ReProgram {}; load LiteOS menu", ProgramFile("liteos/liteos.men"))
                       : fmt::format("MENU.ReProgram {}; load FreeRTOS menu", ProgramFile("freertos/freertos.men"));
        return true;
    }
    if (begins("HELP.FILTER.Add")) {
        // For LiteOS the result is an empty text with true, which blanks the line; false would
        // keep the FreeRTOS filter.
        out = m_liteOs ? "" : "HELP.FILTER.Add rtosfreertos; and FreeRTOS awareness manual to filtered help";
        return true;
    }
    if (begins("data.load.binary")) {
        // GetDataLoadString needs the template line as input, since it may reuse the line's last
        // word, and overwrites it with the result.
        out = line;
        const LoadResult result = GetDataLoadString(request.dumpPath, request.core, out);
        // A failed load does not stop the script: the template's line is put back and the other
        // lines are still written.
        if (result == loadCellError || result == loadFileError) {
            ZLOG_AS(LL_WARNING, kCmmTag, "GetDataLoadString failed, no change!");
            out = line;
        }
        return true;
    }
    if (begins("data.load.elf")) {
        out = fmt::format("data.load.elf {} /noclear", request.elfPath);
        return true;
    }
    if (begins("&imageType=\"ap\"")) {
        if (request.family == Family::mv400) {
            // The clamp keeps the index within kCoreNames: core 2 gives "cp", and 7 gives "dp".
            const int core = std::clamp(request.core, 0, 3);
            out = "&imageType=\"" + Lower(kCoreNames[core]) + "\"";
            return true;
        }
        if (m_imageType.empty())
            return false;
        out = "&imageType=\"" + m_imageType + "\"";
        return true;
    }
    if (begins("TASK.Tasklist")) {
        if (!m_liteOs)
            return false;
        out = "TASK.Task";
        return true;
    }
    if (begins("&VAL_EXCEP_INFO")) {
        // The first matching line alone gets the address; later ones keep their template text.
        if (m_typeAddressUsed || m_typeAddress.empty())
            return false;
        m_typeAddressUsed = true;
        out = "&VAL_EXCEP_INFO=" + m_typeAddress;
        return true;
    }
    return false;
}

CT32ScriptWriter::LoadResult CT32ScriptWriter::GetDataLoadString(const std::string& dumpPath, int core,
                                                                 std::string& line)
{
    CDumpFileMap dump;
    if (!dump.Open(dumpPath)) {
        Tell(fmt::format("Open file {} failed, error:{}", dumpPath, errno));
        return loadFileError;
    }
    const std::string folder = DataFile("temp/rambin");
    MakeFolder(folder);
    const std::span<const uint8_t> file = dump.Bytes();
    if (!CRamDumpCells::IsContainer(file)) {
        // The last word of the template line is carried over with its blank: from
        // "data.load.binary x.bin 0x0" the tail is " 0x0". A line without a blank adds nothing.
        const size_t blank = line.rfind(' ');
        line = fmt::format("data.load.binary {} {}", dumpPath, blank == std::string::npos ? "" : line.substr(blank));
        return loadPlain;
    }
    const bool cores = CRamDumpCells::Format(file) == 2;
    // Cores count from 0 and region ids from 1, so core 2 selects region 3.
    const uint32_t selected = static_cast<uint32_t>(core) + 1;
    std::string text, lastCell, failed;
    const CRamDumpCells::Walked walked = CRamDumpCells::Walk(file, [&](const CRamDumpCells::Cell& cell) {
        const std::string cellPath = fmt::format("{}/cell_{}.bin", folder, cell.index);
        std::string error;
        // The bytes are written straight from the mapped file, so dump must stay open until the
        // walk ends. Cells of cores not selected are written as well, though no load line names
        // them.
        if (!Replace(cellPath, std::string_view(reinterpret_cast<const char*>(cell.data.data()), cell.data.size()),
                     error)) {
            failed = fmt::format("Create file {} failed, error: {}", cellPath, error);
            return false;
        }
        lastCell = cellPath;
        // Outside format 2 each cell loads at its start address. In format 2, regions above 4 load
        // for whichever core is selected and regions 1 to 4 just for their own: with region 3
        // selected, 3, 17 and 33 load while 1, 2 and 4 do not.
        if (!cores)
            text += fmt::format("data.load.binary {} 0x{:x}\n", cellPath, cell.start);
        else if (cell.regionId > 4 || cell.regionId == selected)
            text += fmt::format("data.load.binary {} 0x{:x}\n", cellPath, cell.loadAddress);
        return true;
    });
    // This must be tested before walked.end, because a walk stopped by the visitor also ends as
    // done.
    if (!failed.empty()) {
        ZLOG_AS(LL_WARNING, kLoadTag, "%s", failed.c_str());
        return loadFileError;
    }
    if (walked.end != CRamDumpCells::WalkEnd::done) {
        ZLOG_AS(LL_WARNING, kLoadTag, "%s", walked.message.c_str());
        return loadCellError;
    }
    // The last cell of a format 2 dump gets two more load lines at fixed addresses, even when the
    // region test above gave it none.
    if (cores && !lastCell.empty()) {
        text += fmt::format("data.load.binary {} 0x{:x}\n", lastCell, 0xa000000u);
        text += fmt::format("data.load.binary {} 0x{:x}\n", lastCell, 0xc000000u);
    }
    // The text may span many lines and already ends in a line break, so a blank line follows it
    // once GenCmmFile adds its own. A container without cells leaves an empty line.
    line = text;
    return loadCells;
}

bool CT32ScriptWriter::GenRunBatFile(const std::string& t32Path, const std::string& scriptPath, std::string& batchPath)
{
    const std::string templatePath = ProgramFile(kBatchTemplate);
    const std::string target = DataFile(kBatch);
    std::string batch;
    errno = 0;
    if (!ReadWholeFile(templatePath, batch)) {
        ZLOG_AS(LL_WARNING, kBatTag, "Copy file %s to %s failed!, error:%d", templatePath.c_str(), target.c_str(),
                errno);
        return false;
    }
    std::string configPath;
    // The configuration is written first because the batch line names its path.
    if (!GenT32File(t32Path, configPath)) {
        ZLOG_AS(LL_WARNING, kBatTag, "Generate %s file failed", DataFile(kConfig).c_str());
        return false;
    }
    // The command is appended directly to the template's text, so the template has to end with a
    // line break for it to stand on its own line.
    batch += fmt::format("\"{}\" -c {} -s {}\n", t32Path, configPath, scriptPath);
    std::string error;
    if (!Replace(target, batch, error)) {
        ZLOG_AS(LL_WARNING, kBatTag, "open file %s failed! error:%s", target.c_str(), error.c_str());
        return false;
    }
    // Both paths are set after the batch file is written, so a failure leaves them empty as
    // Generate cleared them.
    m_configPath = configPath;
    batchPath = target;
    return true;
}

bool CT32ScriptWriter::GenT32File(const std::string& t32Path, std::string& configPath)
{
    const std::string templatePath = ProgramFile(kConfigTemplate);
    if (!Exists(templatePath)) {
        Tell(fmt::format("File {} is not exist!", templatePath));
        return false;
    }
    std::string bytes;
    errno = 0;
    if (!ReadWholeFile(templatePath, bytes)) {
        ZLOG_AS(LL_WARNING, kT32Tag, "open file %s failed! error:%d", templatePath.c_str(), errno);
        return false;
    }
    // For "/opt/t32/bin/pc/t32" the lines become "SYS=/opt/t32" and "HELP=/opt/t32/pdf". When
    // T32Folder finds no "bin" part they become "SYS=" and "HELP=/pdf".
    const std::string folder = T32Folder(t32Path);
    std::string config;
    for (const std::string& line : SplitLines(bytes)) {
        const std::string_view view(line);
        if (view.starts_with("TMP="))
            config += "TMP=" + DataFile("temp");
        else if (view.starts_with("SYS="))
            config += "SYS=" + folder;
        else if (view.starts_with("HELP="))
            config += "HELP=" + folder + "/pdf";
        else
            config += line;
        config += "\n";
    }
    const std::string target = DataFile(kConfig);
    std::string error;
    if (!Replace(target, config, error)) {
        ZLOG_AS(LL_WARNING, kT32Tag, "open file %s failed! error:%s", target.c_str(), error.c_str());
        return false;
    }
    configPath = target;
    return true;
}
