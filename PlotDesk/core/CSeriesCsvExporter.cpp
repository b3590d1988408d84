/*
 * Walks one of two message FIFOs on a worker thread and spreads the resulting CSV lines over one
 * file per key. Start fills the file map and launches Process, which makes the folder, runs the
 * walk for the chosen source and lets Finish commit or discard the files. Both walks hand their
 * lines to WriteCSVFile, which opens a file at the key's first line and buffers text until a block
 * is full. The counters belong to the worker until Process publishes them under the mutex that
 * WaitDone and LastOutcome take.
 */
#include "CSeriesCsvExporter.h"

#include "GraphArithmetic.h"
#include "GxCellMessage.h"
#include "GxPtMessage.h"
#include "core/CLog.h"
#include "core/CUtil.h"
#include "platform/CReplacingFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kLineEnd = "\r\n";
// Buffered text goes to the file once it reaches this size, so short lines do not each cost a
// write.
constexpr std::size_t kBlock = 64 * 1024;

// A whole field read as a hexadecimal number.
bool ReadHex(const std::string& field, unsigned long& value)
{
    if (field.empty())
        return false;
    char* end = nullptr;
    // strtoul reports overflow through errno and never clears it, so a leftover value would make a
    // good field look out of range.
    errno = 0;
    value = std::strtoul(field.c_str(), &end, 16);
    // The number must reach the end of the field: "1F" gives 31, while "1G" stops at the G and is
    // refused.
    return end != field.c_str() && *end == '\0' && errno == 0;
}

} // namespace

CSeriesCsvExporter::CSeriesCsvExporter(CGraphFIFO& points, CCellFIFO& cells)
    // Normal priority: an export during a live feed ends only once it catches up with the tail,
    // which a lowered thread may never do on a busy machine.
    : CThread("PlotDeskView"), m_points(points), m_cells(cells)
{
}

CSeriesCsvExporter::~CSeriesCsvExporter()
{
    // The thread runs this class's Process on its members, so it has to be joined before they are
    // destroyed.
    Stop();
}

void CSeriesCsvExporter::Start(Source source, const std::vector<Entry>& entries, const std::string& folder,
                               ListLayout layout)
{
    // The walk reads the members below without a lock, so the old thread must be gone before they
    // are refilled.
    Stop();
    m_source = source;
    m_files.clear();
    for (const Entry& entry : entries)
        m_files.emplace(entry.key, File{entry.name, nullptr, {}});
    m_folder = folder;
    m_layout = std::move(layout);
    m_unknownLogged.clear();
    m_running = {};
    {
        std::lock_guard lock(m_doneMutex);
        // Cleared before the thread exists; otherwise a WaitDone right after Start could return on
        // the previous run's true.
        m_done = false;
    }
    Create();
}

void CSeriesCsvExporter::Stop()
{
    StopAndWait();
}

bool CSeriesCsvExporter::WaitDone(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_doneMutex);
    // Returns true at once when no export was ever started, because m_done starts as true.
    return m_doneCond.wait_for(lock, timeout, [this] { return m_done; });
}

CSeriesCsvExporter::Outcome CSeriesCsvExporter::LastOutcome() const
{
    // While an export runs, this is still the outcome of the one before it.
    std::lock_guard lock(m_doneMutex);
    return m_last;
}

void CSeriesCsvExporter::Process()
{
    std::error_code error;
    if (!std::filesystem::is_directory(m_folder, error)) {
        std::filesystem::create_directories(m_folder, error);
        // Judged by looking again, since create_directories also returns false when the directory
        // already exists by then.
        if (!std::filesystem::is_directory(m_folder, error)) {
            ZLOG_ERROR("Create directory %s failed", m_folder.c_str());
            m_running.noFolder = true;
        }
    }
    if (!m_running.noFolder && m_source == Source::points)
        WalkPoints();
    else if (!m_running.noFolder)
        WalkRows();
    // The files are settled before m_done is set, so whoever WaitDone wakes finds them in place.
    // IsStopping is asked after the walk, so a stop that arrives during the last message still
    // discards them.
    const Outcome outcome = Finish(IsStopping());
    std::lock_guard lock(m_doneMutex);
    m_last = outcome;
    m_done = true;
    m_doneCond.notify_all();
}

void CSeriesCsvExporter::WalkPoints()
{
    uint64_t position = 0;
    CGraphFIFO::Message point;
    while (!IsStopping() && m_points.Get(position, point)) {
        // Every point counts as a message, even when WriteCSVFile drops its line because the
        // series was not chosen.
        WriteCSVFile(point->m_id, PointLine(*point));
        ++m_running.messages;
        ++position;
    }
}

void CSeriesCsvExporter::WalkRows()
{
    for (uint64_t position = 0; !IsStopping(); ++position) {
        const CCellFIFO::Message cell = m_cells.GetAt(position);
        if (!cell)
            break;
        ++m_running.messages;
        const auto places = m_layout.cells.find(cell->m_id);
        if (places == m_layout.cells.end())
            continue;
        for (const auto& [row, line] : RowLines(*cell, places->second))
            WriteCSVFile(row, line);
    }
}

std::vector<std::pair<int, std::string>> CSeriesCsvExporter::RowLines(const GxCellMessage& cell,
                                                                      const std::vector<ListLayout::Pair>& places)
{
    std::vector<std::pair<int, std::string>> lines;
    // Values without a place, and places without a value, are ignored.
    const std::size_t count = std::min(cell.m_values.size(), places.size());
    if (count == 0)
        return lines;
    const std::string time = GraphArithmetic::PcTimeText(cell.m_time);
    std::string line;
    int previous = places[0].first;
    for (std::size_t i = 0; i < count; ++i) {
        const int row = places[i].first;
        if (i > 0) {
            line += ',';
            if (row != previous) {
                // A change of row closes the line. It already ends in a comma here, so the time
                // follows directly. Values 10, 20, 5 with rows 1, 1, 2 give "A,14,<time>" plus its
                // ratio for row 1 and "5,<time>" for row 2. Only neighbouring places are joined:
                // rows 1, 2, 1 give three lines.
                lines.emplace_back(previous, AddLtAvg2Line(line + time));
                line.clear();
            }
        }
        previous = row;
        char value[16];
        std::snprintf(value, sizeof value, "%X", cell.m_values[i]);
        line += value;
    }
    lines.emplace_back(previous, AddLtAvg2Line(line + "," + time));
    return lines;
}

std::string CSeriesCsvExporter::PointLine(const GxPtMessage& point)
{
    SYSTEMTIME time{};
    // A decimal fraction of a second is seldom exact in binary, so the product can fall just below
    // a whole millisecond, and the cast alone would lose one.
    const double milliseconds = std::round(point.m_x * 1000.0);
    // Negative times and NaN become 0, as converting them to an unsigned integer is undefined.
    CUtil::Int64ToSystemTime(milliseconds > 0 ? static_cast<uint64_t>(milliseconds) : 0, time);
    char line[160];
    std::snprintf(line, sizeof line, "%llu,%f,%04d-%02d-%02d %02d:%02d:%02d.%03d",
                  static_cast<unsigned long long>(point.m_msgIndex), point.m_y, int{time.wYear}, int{time.wMonth},
                  int{time.wDay}, int{time.wHour}, int{time.wMinute}, int{time.wSecond}, int{time.wMilliseconds});
    return line;
}

std::string CSeriesCsvExporter::AddLtAvg2Line(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // Two fields of a row line are one value and the time, which leaves no second value to divide.
    if (fields.size() <= 2)
        return line;
    unsigned long a = 0;
    unsigned long b = 0;
    if (!ReadHex(fields[0], a) || !ReadHex(fields[1], b)) {
        ZLOG_WARNING("Calc lt-avg error:%d", errno);
        return line;
    }
    // A zero on either side gives 0.00, which also avoids dividing by zero. Fields "A" and "14"
    // are 10 and 20, so ",2.00" is added.
    const float ratio = a != 0 && b != 0 ? static_cast<float>(b) / static_cast<float>(a) : 0.0f;
    char text[64];
    std::snprintf(text, sizeof text, ",%.2f", static_cast<double>(ratio));
    return line + text;
}

std::string CSeriesCsvExporter::FileName(const std::string& name)
{
    std::string file = name;
    for (char& c : file)
        if (c == '/' || c == '\\')
            c = '_';
    if (file.empty() || file == "." || file == "..")
        file = "_";
    return file + ".csv";
}

std::string CSeriesCsvExporter::RowFileName(const std::string& rowName)
{
    std::string name = rowName;
    std::erase(name, ':');
    return name;
}

void CSeriesCsvExporter::WriteCSVFile(int key, const std::string& line)
{
    const auto found = m_files.find(key);
    if (found == m_files.end()) {
        // Once per key: the points of every series not chosen come this way.
        if (m_unknownLogged.insert(key).second)
            ZLOG_WARNING("Unknown sig %u when writting csv file.", static_cast<unsigned>(key));
        return;
    }
    File& file = found->second;
    if (!file.file) {
        auto made = std::make_unique<CReplacingFile>();
        const std::string path = m_folder + "/" + FileName(file.name);
        if (!made->Open(path, CReplacingFile::ModeRule::keepOld)) {
            ZLOG_INFO("Creating exported csv file failed:%s, error:%d", path.c_str(), made->GetErrno());
            return;
        }
        // Stored only after a successful open, so a non-null file is an open one; Flush and Finish
        // rely on that.
        file.file = std::move(made);
    }
    file.pending += line;
    file.pending += kLineEnd;
    // Counted when buffered, so a stopped export can report lines although it kept no file.
    ++m_running.lines;
    if (file.pending.size() >= kBlock)
        Flush(file);
}

bool CSeriesCsvExporter::Flush(File& file)
{
    // Nothing pending counts as success, so Finish still commits a file whose last block has just
    // been flushed.
    if (!file.file || file.pending.empty())
        return true;
    const bool written = file.file->Write(file.pending);
    file.pending.clear();
    return written;
}

CSeriesCsvExporter::Outcome CSeriesCsvExporter::Finish(bool stopped)
{
    Outcome outcome = m_running;
    outcome.stopped = stopped;
    for (auto& [key, file] : m_files) {
        if (!file.file)
            continue;
        // Without a stop, the text still pending is written before Commit, and a failed write
        // skips the commit. A file that fails either step is logged and not counted.
        if (stopped) {
            file.file->Discard();
        } else if (!Flush(file) || !file.file->Commit()) {
            ZLOG_ERROR("Writing exported csv file %s failed: %s", file.file->GetTarget().c_str(),
                       file.file->GetError().c_str());
        } else {
            ++outcome.files;
        }
        file.file.reset();
    }
    return outcome;
}
