#pragma once
#include "core/CTaskThread.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CXMLAdapter;

// What a click on a file of the image asks for: a structure decoded from the data, NVM
// parameter records decoded under a name, a message for the user, or nothing.
struct NvmDecodeRequest {
    enum Kind { None, Structure, NvmRecords, Message };
    Kind kind = None;
    std::string name; // the structure's name, or the records' title
    std::vector<uint8_t> data;
    std::string message;
};

// The NVM file browser's logic: lists the root folder of a device file-system image and
// extracts one file with the lfsutil program, and turns the file into a decode request.
//
// lfsutil runs with an argument vector, no shell and a time-out; its exit code is checked and
// its standard error is kept out of the listing, which is read as UTF-8: one entry per line,
// the name being the line's last blank-separated word. Only names that are one path
// component are kept. Each extraction goes into a new folder (mode 0700) inside the
// browser's private folder under the given temporary folder; the private folder goes with
// everything in it when the browser does.
//
// Extracted files: an "nvm" file (extension in any case) has a 40-byte header beginning
// with its own name ended by a zero byte; "mwconfig.nvm" and "uepsconfig.nvm" hold NVM
// parameter records, other files the structure that the database names for their title;
// any other file has a 4-byte header.
//
// The window lists and extracts through the Later calls, which run on the browser's thread
// "NvmBrowse" (lfsutil may take up to its time-out) and hand the result back through the
// poster.
//
// Threading: one thread at a time per call; clicks are serialised. The Later calls from the
// user-interface thread; the destructor waits for a running lfsutil.
class CNvmImageBrowser {
public:
    static constexpr const char* kLfsutilPathKey = "Common\\LfsutilPath";
    static constexpr size_t kNvmHeaderSize = 40;
    static constexpr size_t kOtherHeaderSize = 4;

    // The database's structure name for a file's title.
    using StructLookup = std::function<bool(const std::string& title, std::string& structName)>;

    // program: lfsutil's path (empty: none found); tempFolder: where the private folder goes.
    CNvmImageBrowser(std::string program, std::string tempFolder, StructLookup lookup);
    ~CNvmImageBrowser();
    CNvmImageBrowser(const CNvmImageBrowser&) = delete;
    CNvmImageBrowser& operator=(const CNvmImageBrowser&) = delete;

    // The setting as a program: a path is taken as it is; empty, the program folder's
    // "lfsutil", else "lfsutil" on PATH; empty when none is found.
    static std::string ResolveProgram(const std::string& setting, const std::string& programDir);
    // The program that Common\LfsutilPath names (empty by default), resolved beside the
    // running program.
    static std::string ConfiguredProgram(CXMLAdapter& config);

    struct Listing {
        std::vector<std::string> names; // in listing order; empty: nothing to change
        std::string message;            // a failure for the user; empty on success
    };
    // Lists the image's root folder; a listing with names makes the image the current one.
    Listing OpenImage(const std::string& imagePath);
    // Extracts a listed file of the current image and says what to decode.
    NvmDecodeRequest Click(const std::string& name);
    const std::string& ImagePath() const { return m_imagePath; }

    // Where the Later calls' results go; set once, before the first of them.
    void SetPoster(CTaskThread::Poster poster);
    void OpenImageLater(std::string imagePath, std::function<void(const Listing&)> done);
    void ClickLater(std::string name, std::function<void(const NvmDecodeRequest&)> done);
    // Waits until no Later call runs or waits (tests, benchmarks); false after the time-out.
    bool WaitIdle(std::chrono::milliseconds timeout) const;
    // The private folder; empty until the first extraction.
    const std::string& PrivateFolder() const { return m_privateFolder; }

    static std::vector<std::string> ParseListing(const std::string& output);
    static bool IsSingleComponent(const std::string& name);
    // The request for an extracted file's bytes; outputPath names it in messages.
    static NvmDecodeRequest Interpret(const std::string& fileName, const std::vector<uint8_t>& bytes,
                                      const std::string& outputPath, const StructLookup& lookup);
    // Runs the program; its standard output in out. False (the reason in error, logged) when
    // it cannot start, times out, or exits other than with 0.
    static bool RunCmdFile(const std::vector<std::string>& argv, std::string& out, std::string& error);

private:
    std::string NewExtractionFolder();

    std::string m_program;
    std::string m_tempFolder;
    StructLookup m_lookup;
    std::string m_imagePath;
    std::string m_privateFolder;
    std::mutex m_clickMutex;
    std::unique_ptr<CTaskThread> m_tasks; // last: it stops first
};
