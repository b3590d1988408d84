/*
 * Drives an external program to list the root of a file-system image and to extract one entry,
 * then turns the extracted bytes into a decode request. OpenImage remembers the image once a
 * listing yields names, and Click works on that image, so a click before then gives an empty
 * request. Each click makes a new folder, runs the program into it, reads the output back and
 * passes the bytes to Interpret, which touches no member state. The Later calls run the same two
 * methods as tasks on the thread that SetPoster creates, so SetPoster has to come first.
 */
#include "CNvmImageBrowser.h"

#include "core/CLog.h"
#include "core/CXMLAdapter.h"
#include "core/FileUtils.h"
#include "platform/CAppPaths.h"
#include "platform/CProcessRunner.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

constexpr const char* kProgramName = "lfsutil";
// RunCmdFile's time-out message spells out this number; change the two together.
constexpr std::chrono::seconds kTimeout{30};

std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    // A non-blank exists here, so the second search cannot fail: " ab " gives first 1 and last 2,
    // hence length 2.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string Lower(std::string text)
{
    // Taking unsigned char matters, as tolower is undefined for the negative values a plain char
    // can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The format must hold exactly one %s. The buffer exceeds format plus value, so nothing is cut,
// and the resize drops the spare bytes: "%s!" with "ab" gets 37 bytes and ends as the 3 characters
// "ab!".
std::string Format(const char* format, const std::string& value)
{
    std::string text(std::strlen(format) + value.size() + 32, '\0');
    text.resize(static_cast<size_t>(std::snprintf(text.data(), text.size(), format, value.c_str())));
    return text;
}

NvmDecodeRequest Message(std::string text)
{
    NvmDecodeRequest request;
    request.kind = NvmDecodeRequest::Message;
    request.message = std::move(text);
    return request;
}

// The search stops at the header's end: with no zero byte there, the whole header becomes the
// name, and an empty file gives an empty name.
std::string HeaderName(const std::vector<uint8_t>& bytes)
{
    const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), CNvmImageBrowser::kNvmHeaderSize));
    return std::string(bytes.begin(), std::find(bytes.begin(), end, uint8_t{0}));
}

} // namespace

CNvmImageBrowser::CNvmImageBrowser(std::string program, std::string tempFolder, StructLookup lookup)
    : m_program(std::move(program)), m_tempFolder(std::move(tempFolder)), m_lookup(std::move(lookup))
{
}

CNvmImageBrowser::~CNvmImageBrowser()
{
    // The thread must end before the folder is removed, since a click still running could be
    // writing into it.
    m_tasks.reset();
    if (m_privateFolder.empty())
        return;
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(m_privateFolder, ec);
    if (ec)
        ZLOG_WARNING("cannot remove %s: %s", m_privateFolder.c_str(), ec.message().c_str());
}

std::string CNvmImageBrowser::ResolveProgram(const std::string& setting, const std::string& programDir)
{
    const std::string program = Trimmed(setting);
    // Only a bare name is searched for; anything with a slash is returned without checking that it
    // exists.
    if (!program.empty())
        return program.find('/') == std::string::npos ? CProcessRunner::FindOnPath(program) : program;
    const std::string beside = programDir + "/" + kProgramName;
    if (access(beside.c_str(), X_OK) == 0)
        return beside;
    return CProcessRunner::FindOnPath(kProgramName);
}

std::string CNvmImageBrowser::ConfiguredProgram(CXMLAdapter& config)
{
    return ResolveProgram(config.GetText(kLfsutilPathKey, ""), CAppPaths::ProgramDir());
}

bool CNvmImageBrowser::IsSingleComponent(const std::string& name)
{
    // The name becomes both a program argument and part of the output path: a leading dash could
    // read as an option, a slash could leave the folder. The explicit length 3 keeps the zero byte
    // in the set, where a plain literal would end before it.
    return !name.empty() && name != "." && name != ".." && name.front() != '-' &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::vector<std::string> CNvmImageBrowser::ParseListing(const std::string& output)
{
    std::vector<std::string> names;
    size_t start = 0;
    // With "a\n" the second pass starts at 2, equal to the size, and sees an empty segment, which
    // is skipped; start then becomes 3 and the loop ends.
    while (start <= output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string segment = Trimmed(output.substr(start, end - start));
        const size_t blank = segment.find_last_of(" \t");
        const std::string name = Trimmed(blank == std::string::npos ? segment : segment.substr(blank + 1));
        start = end + 1;
        if (name.empty() || name == "." || name == "..")
            continue;
        if (!IsSingleComponent(name)) {
            ZLOG_WARNING("the image lists \"%s\", which is not a file name: left out", name.c_str());
            continue;
        }
        names.push_back(name);
    }
    return names;
}

bool CNvmImageBrowser::RunCmdFile(const std::vector<std::string>& argv, std::string& out, std::string& error)
{
    ProcessRequest request;
    request.argv = argv;
    request.timeout = kTimeout;
    const ProcessResult run = CProcessRunner::Run(request);
    if (!run.started)
        error = "create process failed! " + run.error;
    else if (run.timedOut)
        error = argv.front() + " did not finish within 30 s";
    else if (!run.Succeeded())
        error = argv.front() + " failed (exit " + std::to_string(run.exitCode) + "): " + Trimmed(run.err);
    // An empty error stands for success, so callers must pass the string in empty; out is written
    // only on success.
    if (!error.empty()) {
        ZLOG_WARNING("%s", error.c_str());
        return false;
    }
    out = run.out;
    return true;
}

CNvmImageBrowser::Listing CNvmImageBrowser::OpenImage(const std::string& imagePath)
{
    Listing listing;
    if (m_program.empty()) {
        listing.message = "Can't find little fs exe file!";
        return listing;
    }
    std::string out;
    std::string error;
    if (!RunCmdFile({m_program, "-i", imagePath, "-l", "-d", "/"}, out, error)) {
        listing.message = "Get lfs/nv file list failed!";
        return listing;
    }
    listing.names = ParseListing(out);
    // After a failed or empty listing the earlier image stays current, and clicks still go to it.
    if (!listing.names.empty())
        m_imagePath = imagePath;
    return listing;
}

std::string CNvmImageBrowser::NewExtractionFolder()
{
    if (m_privateFolder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(m_tempFolder, ec);
        std::string pattern = m_tempFolder + "/nvmfs-XXXXXX";
        // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
        if (!mkdtemp(pattern.data())) {
            ZLOG_WARNING("cannot make a folder in %s: %s", m_tempFolder.c_str(), std::strerror(errno));
            return {};
        }
        // Stored only after success, so a failure here is tried again at the next click.
        m_privateFolder = pattern;
    }
    std::string pattern = m_privateFolder + "/x-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        ZLOG_WARNING("cannot make a folder in %s: %s", m_privateFolder.c_str(), std::strerror(errno));
        return {};
    }
    return pattern;
}

NvmDecodeRequest CNvmImageBrowser::Click(const std::string& name)
{
    const std::lock_guard<std::mutex> lock(m_clickMutex);
    if (m_imagePath.empty() || !IsSingleComponent(name))
        return {};
    // A fresh folder means that a file left by an earlier click on the same name can't be taken
    // for this one's output.
    const std::string folder = NewExtractionFolder();
    if (folder.empty())
        return Message("Get fs/nvm file content failed!");
    const std::string output = folder + "/" + name;
    std::string out;
    std::string error;
    if (!RunCmdFile({m_program, "-i", m_imagePath, "-l", "-f", name, "-o", output}, out, error))
        return Message("Get fs/nvm file content failed!");
    std::ifstream in(output, std::ios::binary);
    if (!in) {
        // Saved at once, because building the text or logging may change errno.
        const int code = errno;
        std::string text = Format("Open file %s failed, error:", output) + std::to_string(code);
        ZLOG_WARNING("%s", text.c_str());
        return Message(std::move(text));
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Interpret(name, bytes, output, m_lookup);
}

void CNvmImageBrowser::SetPoster(CTaskThread::Poster poster)
{
    // A second call is ignored: the first poster stays in use.
    if (!m_tasks)
        m_tasks = std::make_unique<CTaskThread>("NvmBrowse", std::move(poster));
}

void CNvmImageBrowser::OpenImageLater(std::string imagePath, std::function<void(const Listing&)> done)
{
    m_tasks->Run([this, imagePath = std::move(imagePath), done = std::move(done)]() -> CTaskThread::Finish {
        // The extraction of names happens while this closure is being built, on the task's thread;
        // the closure holds copies and not the browser itself.
        return [done, listing = OpenImage(imagePath)] { done(listing); };
    });
}

void CNvmImageBrowser::ClickLater(std::string name, std::function<void(const NvmDecodeRequest&)> done)
{
    m_tasks->Run([this, name = std::move(name), done = std::move(done)]() -> CTaskThread::Finish {
        return [done, request = Click(name)] { done(request); };
    });
}

bool CNvmImageBrowser::WaitIdle(std::chrono::milliseconds timeout) const
{
    return !m_tasks || m_tasks->WaitIdle(timeout);
}

NvmDecodeRequest CNvmImageBrowser::Interpret(const std::string& fileName, const std::vector<uint8_t>& bytes,
                                             const std::string& outputPath, const StructLookup& lookup)
{
    const bool nvm = Lower(FileUtils::GetExtension(fileName)) == "nvm";
    if (nvm) {
        const std::string headerName = HeaderName(bytes);
        // The name inside the header decides, not the clicked one: "abc.nvm" whose header says
        // "mwconfig.nvm" becomes records titled from the header, without a lookup. This comparison
        // is case-sensitive, unlike the extension's.
        if (headerName == "uepsconfig.nvm" || headerName == "mwconfig.nvm") {
            // A file of exactly 40 bytes is all header and gives the message; 41 bytes give one
            // byte of data.
            if (bytes.size() <= kNvmHeaderSize)
                return Message(Format("Can't find data in file %s!", headerName));
            NvmDecodeRequest request;
            request.kind = NvmDecodeRequest::NvmRecords;
            request.name = FileUtils::GetTitleInPath(headerName);
            request.data.assign(bytes.begin() + kNvmHeaderSize, bytes.end());
            return request;
        }
    }
    const size_t header = nvm ? kNvmHeaderSize : kOtherHeaderSize;
    NvmDecodeRequest request;
    // Looked up before the size check, so an unknown structure is reported even for an empty file.
    // The lookup fills request.name.
    if (!lookup || !lookup(FileUtils::GetTitleInPath(fileName), request.name))
        return Message(Format("Can't find the definition of %s.", fileName));
    if (bytes.size() <= header)
        return Message(Format("Can't find data in file %s!", outputPath));
    request.kind = NvmDecodeRequest::Structure;
    request.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(header), bytes.end());
    return request;
}
