#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Saves a dialog's output text as a file of the byte-order mark FF FE and the text in
// UTF-16LE (no terminator), replacing the file whole (CReplacingFile), on a worker of its own
// ("DumpTextSave") so that neither the user-interface thread nor an analysis run waits on the
// disk. Saves queue in order; each one ends with an outcome and a call of `done` on the
// worker, which posts to the owner; the owner takes the outcomes.
//
// Threading: Save and TakeOutcome from any thread; `done` runs on the worker. The destructor
// writes what is queued, then joins the worker.
class CUtf16TextSaver {
public:
    struct Outcome {
        std::string path;
        bool saved = false;
        std::string error; // why not, with the system's text
    };
    using Done = std::function<void()>;

    explicit CUtf16TextSaver(Done done);
    ~CUtf16TextSaver();
    CUtf16TextSaver(const CUtf16TextSaver&) = delete;
    CUtf16TextSaver& operator=(const CUtf16TextSaver&) = delete;

    void Save(std::string path, std::string utf8Text);
    // The oldest outcome not taken yet; false when there is none.
    bool TakeOutcome(Outcome& outcome);
    // Saves queued or under way.
    bool Busy() const;

    // The file's bytes for a text.
    static std::string FileBytes(const std::string& utf8Text);

private:
    void Loop();

    const Done m_done;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::pair<std::string, std::string>> m_queue;
    std::deque<Outcome> m_outcomes;
    size_t m_running = 0;
    bool m_quit = false;
    std::thread m_thread; // last: it starts once the rest is made
};
