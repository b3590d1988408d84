/*
 * Converts between filter file text and rows of core, module, name and state. Saving formats all
 * rows in memory and hands the text to CReplacingFile; loading goes from ReadText to Parse, which
 * walks the lines with ForEachLine and cuts the shown ones with CutLine. ReadText, ForEachLine and
 * CutLine also work alone, for callers with their own rules about header and end.
 */
#include "COmnitraceFilterFile.h"

#include "platform/CReplacingFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole line is the marker, whatever the letter case.
bool IsMarker(std::string_view line, std::string_view marker)
{
    // The sizes are compared first because the views need not end in a zero byte. "[end]" matches
    // "[END]", but a trailing space makes it an ordinary line.
    return line.size() == marker.size() && strncasecmp(line.data(), marker.data(), line.size()) == 0;
}

} // namespace

// "ModA,MsgB" gives core "ModA", empty module and name, and rest "MsgB". The fields are copies, so
// a Line outlives the text it was cut from, which Read relies on.
COmnitraceFilterFile::Line COmnitraceFilterFile::CutLine(std::string_view line)
{
    std::string_view remainder = line;
    auto take = [&remainder]() {
        const size_t comma = remainder.find(',');
        if (comma == std::string_view::npos)
            return std::string();
        std::string field(remainder.substr(0, comma));
        remainder.remove_prefix(comma + 1);
        return field;
    };
    Line cut;
    cut.core = take();
    cut.module = take();
    cut.name = take();
    cut.rest = std::string(remainder);
    return cut;
}

std::string COmnitraceFilterFile::Format(const std::vector<Row>& rows)
{
    std::string text;
    // Only an estimate to save reallocations, 128 bytes for two rows; longer text still fits.
    text.reserve(32 + rows.size() * 48);
    text.append(kHeader).append("\r\n");
    for (const Row& row : rows) {
        text.append(row.core).append(1, ',').append(row.module).append(1, ',').append(row.name);
        text.append(row.state ? ",1\r\n" : ",0\r\n");
    }
    text.append(kEnd).append("\r\n");
    return text;
}

bool COmnitraceFilterFile::Save(const std::string& path, const std::vector<Row>& rows, std::string& error)
{
    return CReplacingFile::ReplaceWith(path, Format(rows), CReplacingFile::ModeRule::keepOld, &error);
}

bool COmnitraceFilterFile::ReadText(const std::string& path, std::string& text, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
        ::close(fd);
        return false;
    }
    // Only what the file held when it was opened: a file that grows meanwhile is not chased.
    text.assign(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    // A read may return fewer bytes than asked or be interrupted by a signal, hence the loop. If
    // the file shrank from 100 to 60 bytes, a read of 0 ends it and the resize below drops the 40
    // filler bytes.
    while (done < text.size()) {
        const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Taken before close, which may change errno.
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    text.resize(done);
    ::close(fd);
    return true;
}

COmnitraceFilterFile::Content COmnitraceFilterFile::Read(const std::string& path)
{
    std::string text;
    Content content;
    // The status is still Unreadable here, the default of Content.
    if (!ReadText(path, text, content.error))
        return content;
    return Parse(text);
}

COmnitraceFilterFile::Content COmnitraceFilterFile::Parse(std::string_view text)
{
    Content content;
    // Holds for empty text too, where the callback does not run at all.
    content.status = Status::NoHeader;
    bool first = true;
    ForEachLine(text, [&](std::string_view line) {
        if (first) {
            first = false;
            if (!IsMarker(line, kHeader))
                return false;
            content.status = Status::Ok;
            return true;
        }
        // Returning false stops ForEachLine, so later lines are not looked at. A text without the
        // end marker is read to its last line and still counts as Ok.
        if (IsMarker(line, kEnd))
            return false;
        if (!line.empty() && line.back() == '1')
            content.passed.push_back(CutLine(line));
        return true;
    });
    return content;
}
