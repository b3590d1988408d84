#pragma once
#include "platform/PlatformTypes.h"

#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class IMultiFileMergeView;

// What the "Load Multi-File" dialog drives: the chosen log files in their order, and their
// merge into one file on a worker thread. Raw dumps (".bin") are joined byte by byte, logs
// (".otr") record by record; the kind follows the first file of the latest Add.
//
// A row shows the file's name, its last-write time as "%d%02d%02d %02d:%02d:%02d" (zeros when
// it cannot be read) and its path. Each Add orders its files by creation time (the birth
// time where the file system keeps one, else the last-write time), then by path.
//
// Threads: everything on the owner's thread (the window's) but the merge, which runs on
// "MultiFileMerge", owned here and joined by Wait, Detach-and-destruction or the next merge.
class CMultiFileMerge {
public:
    enum class Kind { Bin, Otr };
    enum class Outcome {
        Nothing, // no rows: nothing happens
        Single,  // one row: that file is the result, unmerged
        Started, // the merge runs; the view hears when it ends
        Refused, // the target is one of the chosen files
    };
    struct Row {
        std::string name;
        std::string pcTime;
        std::string path;
    };
    static constexpr const char* kFailedText = "Merge file failed!";
    // The failure's box: kFailedText, then the file and the reason on a second line.
    static std::string FailedText(const std::string& reason);

    // dataFolder: where the default target goes, in "omni_data".
    explicit CMultiFileMerge(std::string dataFolder);
    ~CMultiFileMerge();
    CMultiFileMerge(const CMultiFileMerge&) = delete;
    CMultiFileMerge& operator=(const CMultiFileMerge&) = delete;

    // Appends the files of one Add; an empty choice (a cancelled Add) changes nothing.
    void Add(const std::vector<std::string>& chosen);
    // Row operations; false when the row does not exist or cannot move.
    bool MoveUp(size_t row);
    bool MoveDown(size_t row);
    bool Remove(size_t row);
    void Clear() { m_paths.clear(); }
    const std::vector<std::string>& Paths() const { return m_paths; }
    static Row RowOf(const std::string& path);
    // The paths ordered by their creation times, equal times by path.
    static std::vector<std::string> InCreationOrder(std::vector<std::pair<SYSTEMTIME, std::string>> files);

    Kind GetKind() const { return m_kind; }
    // The first file's extension of the latest Add (the save-as box's default), "bin" before any.
    const std::string& Extension() const { return m_extension; }
    // "<data folder>/omni_data/%Y%m%d_%H%M%S.<bin|otr>" for the local time `now`.
    std::string DefaultTarget(std::time_t now) const;

    // OK: with more than one row, checks the target, makes its folder and starts the merge.
    // result is the file handed on (the target, or the one row's path).
    Outcome Start(const std::string& target, IMultiFileMergeView& view, std::string& result);
    // Joins a merge that ended or is under way.
    void Wait();
    // Which file failed and why, for the last refused start or (once Wait returned) the last
    // merge; empty when it succeeded.
    const std::string& Failure() const { return m_failure; }
    // No more calls reach the view (its window goes); a merge under way still ends.
    void Detach();

private:
    void Merge(std::string target, std::vector<std::string> sources, Kind kind);
    static bool IsOneOf(const std::string& target, const std::vector<std::string>& paths);
    // The error as it stands when it names one of the files, else led by the target.
    static std::string NamingAFile(const std::string& error, const std::string& target,
                                   const std::vector<std::string>& sources);

    std::string m_dataFolder;
    std::vector<std::string> m_paths;
    Kind m_kind = Kind::Bin;
    std::string m_extension = "bin";
    std::mutex m_viewMutex;
    IMultiFileMergeView* m_view = nullptr; // under m_viewMutex
    std::string m_failure;                 // the worker's until it is joined
    std::thread m_worker;
};
