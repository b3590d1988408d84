#pragma once
// "Save as csv" of a graph view: one CSV file per chosen series (a chart tab) or value-list row
// (the "APM" tab), in one folder, from what the graph FIFOs hold. Lines end in CR LF and there
// is no header:
//   point line  <message number>,<y "%f">,<x as UTC "YYYY-MM-DD hh:mm:ss.mmm", x rounded to ms>
//   row line    <values "%X" of one row of one cell message>,<PC time>[,<ratio "%.2f">]
// The ratio (second value over first) is added to a row line of at least three fields.
//
// Each file is made through CReplacingFile when its key's first line comes (a failed create
// is logged and tried again at the key's next line; a missing folder is made first, with its
// parents) and committed when the walk ends, so an
// existing file is only ever replaced by a complete one; an export that is stopped (the view
// closes, or the next export starts) leaves no file and no temporary file behind. A name
// becomes a single path component: "/" and "\" turn into "_", and an empty, "." or ".." name
// into "_", so every file lands in the chosen folder. The export only reads the FIFOs.
//
// Threading: Start, Stop, IsRunning and WaitDone on the owner's thread; the walk runs on the
// thread "PlotDeskView", which the owner's Stop (and the destructor) stops and joins.
#include "CCellFIFO.h"
#include "CGraphFIFO.h"
#include "ListLayout.h"
#include "core/CThread.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CReplacingFile;

class CSeriesCsvExporter : private CThread {
public:
    enum class Source {
        points, // a chart tab: keys are series numbers
        rows,   // the "APM" tab: keys are the layout's row ids
    };
    struct Entry {
        int key = -1;
        std::string name; // the file name without folder and ".csv"
    };
    struct Outcome {
        std::uint64_t messages = 0; // FIFO entries walked
        std::uint64_t lines = 0;    // lines written to a file
        std::size_t files = 0;      // files committed
        bool stopped = false;       // stopped before the end: nothing kept
        bool noFolder = false;      // the folder did not exist and could not be made
    };
    static constexpr const char* kNoFolderText = "Create directory failed";

    CSeriesCsvExporter(CGraphFIFO& points, CCellFIFO& cells);
    ~CSeriesCsvExporter() override;
    CSeriesCsvExporter(const CSeriesCsvExporter&) = delete;
    CSeriesCsvExporter& operator=(const CSeriesCsvExporter&) = delete;

    // Stops and joins a running export first, then walks the source from its start on the
    // thread. Of two entries with one key the first counts.
    void Start(Source source, const std::vector<Entry>& entries, const std::string& folder, ListLayout layout = {});
    // Stops and joins a running export; its files are discarded.
    void Stop();
    bool IsRunning() const { return CThread::IsRunning(); }
    // Waits for a started export to end; false when the time ran out first.
    bool WaitDone(std::chrono::milliseconds timeout);
    Outcome LastOutcome() const;

    static std::string PointLine(const GxPtMessage& point);
    // The line with ",<ratio>" added when it has more than two fields; unchanged when it has
    // fewer or its first two fields are not hexadecimal numbers.
    static std::string AddLtAvg2Line(const std::string& line);
    // The row lines one cell message gives, with their row ids, by the layout's places.
    static std::vector<std::pair<int, std::string>> RowLines(const GxCellMessage& cell,
                                                             const std::vector<ListLayout::Pair>& places);
    // The file of a name: a single path component with ".csv".
    static std::string FileName(const std::string& name);
    // A value-list row's file name: the row name without ":".
    static std::string RowFileName(const std::string& rowName);

private:
    struct File {
        std::string name;
        std::unique_ptr<CReplacingFile> file;
        std::string pending; // written in blocks
    };

    void Process() override;
    void WalkPoints();
    void WalkRows();
    void WriteCSVFile(int key, const std::string& line);
    bool Flush(File& file);
    Outcome Finish(bool stopped);

    CGraphFIFO& m_points;
    CCellFIFO& m_cells;

    // Set before the thread starts and read only by it until it ends.
    Source m_source = Source::points;
    std::map<int, File> m_files;
    std::string m_folder;
    ListLayout m_layout;
    std::set<int> m_unknownLogged;
    Outcome m_running;

    mutable std::mutex m_doneMutex;
    std::condition_variable m_doneCond;
    bool m_done = true;
    Outcome m_last;
};
