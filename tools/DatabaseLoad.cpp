/*
 * Loads a database text into a reader for a command and grades the outcome as failed, incomplete
 * or whole. LoadDatabaseText asks Unreadable first, so a wrong path gets a plain reason before any
 * parsing. It then turns the load report into messages, and one file may draw several.
 */
#include "DatabaseLoad.h"

#include "database/CDataReader.h"
#include "platform/CFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string Unreadable(const std::string& path)
{
    struct stat st{};
    if (stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    // The kind of file is tested before opening, because a directory can be opened for reading and
    // a plain open of a FIFO can wait for a writer.
    if (S_ISDIR(st.st_mode))
        return "is a directory";
    if (!S_ISREG(st.st_mode))
        return std::string("not a regular file (") + CFile::KindOf(st.st_mode) + ")";
    // Tries what stat does not tell, whether this process may read the file. The descriptor is
    // closed at once, since the reader is given the path.
    const int fd = CFile::OpenRegular(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    close(fd);
    return {};
}

DatabaseLoad LoadDatabaseText(CDataReader& reader, const std::string& path, const char* command)
{
    if (const std::string why = Unreadable(path); !why.empty()) {
        std::fprintf(stderr, "zirk-tool %s: %s: %s\n", command, path.c_str(), why.c_str());
        return DatabaseLoad::failed;
    }
    std::string error;
    DbLoadReport report;
    if (!reader.BuildDBFromText(path, error, &report)) {
        std::fprintf(stderr, "zirk-tool %s: %s: %s\n", command, path.c_str(), error.c_str());
        return DatabaseLoad::failed;
    }
    // A text can be read through without an error and still be no database; the missing version
    // section decides that.
    if (!report.versionFound) {
        std::fprintf(stderr, "zirk-tool %s: %s: not a database: it has no DbVersion section\n", command, path.c_str());
        return DatabaseLoad::failed;
    }
    // From here on the load is usable: each finding lowers the result to incomplete without
    // returning, so all of them get reported.
    DatabaseLoad result = DatabaseLoad::whole;
    if (!report.cutSection.empty()) {
        std::fprintf(stderr, "zirk-tool %s: %s is cut short in its %s section; the last complete section is %s\n",
                     command, path.c_str(), report.cutSection.c_str(),
                     report.lastCompleteSection.empty() ? "none" : report.lastCompleteSection.c_str());
        result = DatabaseLoad::incomplete;
    }
    if (report.skippedLines > 0) {
        std::fprintf(stderr, "zirk-tool %s: %s: %u EnumVals lines skipped (no 32-bit message id or attribute)\n",
                     command, path.c_str(), report.skippedLines);
        result = DatabaseLoad::incomplete;
    }
    if (report.undecipheredLines > 0) {
        std::fprintf(stderr, "zirk-tool %s: %s: %u enciphered lines failed to decipher (is the key this database's?)\n",
                     command, path.c_str(), report.undecipheredLines);
        result = DatabaseLoad::incomplete;
    }
    return result;
}
