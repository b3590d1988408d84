#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class CInterfaceForLog;

// The optional error report "ReportError.txt" in the run folder, where decoders record
// what they could not decode. Written like a trace file (UTF-16LE, header and end line),
// every line at level "ERROR"; lines are written only while both switches are on
// (the main program turns the mode on in offline runs).
class CReportError {
public:
    static constexpr const char* kFileName = "ReportError.txt";

    // The process-wide report, made by the first call with that folder.
    static CReportError& Instance(const std::string& folder = {});

    explicit CReportError(std::string folder);
    ~CReportError();
    CReportError(const CReportError&) = delete;
    CReportError& operator=(const CReportError&) = delete;

    // On: a new writer opens the report file anew (an earlier writer is closed).
    void SetEnable(bool enable);
    void SetMode(bool mode);
    bool IsAvailable() const { return m_enabled && m_mode; }
    // Any thread. Nothing unless IsAvailable().
    void WriteLog(std::string_view text);
    // Closes the file (end line) when the report is enabled.
    void Stop();

    std::string GetFilePath() const;

private:
    mutable std::mutex m_mutex; // guards the writer pointer, not the writing
    std::shared_ptr<CInterfaceForLog> m_writer;
    std::atomic<bool> m_mode{false};
    std::atomic<bool> m_enabled{false};
    std::string m_folder;
};
