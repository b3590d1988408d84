#pragma once
#include <cstdint>
#include <string>

// The two folders the database text may live in: the program folder with its shipped copy
// (DB/, DB/0/; maybe read-only) and the data folder, where the program writes. They may be
// one folder.
struct DatabaseFolders {
    std::string program;
    std::string data;
};

// What InstallDatabaseText did, or why it did nothing.
struct DatabaseInstall {
    enum class Outcome {
        installed,
        notFound,   // no path, or it names no regular file
        noVersion,  // the file cannot be read or has no version section: not a database text
        copyFailed, // the folder or a file could not be written; the installed text is whole
    };
    Outcome outcome = Outcome::notFound;
    uint32_t version = 0;       // the installed text's version
    std::string target;         // the database text written, or that was to be written
    std::string backup;         // "<target>.bak": the text in use before; empty when there was none
    std::string previousFolder; // the database folder before, when the install moved it; else empty
    int error = 0;              // errno of the failed step
    std::string reason;         // the failed step and the system's text

    bool Installed() const { return outcome == Outcome::installed; }
};

// Installs the file at path as the database text ("reports.txt") of the database folder in
// use (CBankWrapper::GetDBPath). The file must read as a database text with a version first;
// then the text in use is kept beside the target as "reports.txt.bak" and the target is
// replaced whole (CReplacingFile), its copy's version read again before it takes the name,
// so a failure at any step leaves the installed text as it was.
//
// Where: into the folder in use, unless that is the program folder's shipped DB or DB/0
// while the data folder lies elsewhere: then into the data folder's DB or DB/0 (created when
// missing), and the database folder is switched there, so that the reload and the next start
// read the installed text while the shipped copy stays as shipped.
//
// Reads and writes files: run it on a worker, never on the user-interface thread. Any thread;
// two installs at once are the callers' to keep apart.
DatabaseInstall InstallDatabaseText(const std::string& path, const DatabaseFolders& folders);
