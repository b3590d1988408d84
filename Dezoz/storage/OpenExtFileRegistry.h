#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>

// Index files this process holds open for writing, by full path: a second writer of the same
// index waits until its holder closes it; readers never come here. A thread that already
// holds a path is refused rather than left waiting for itself. A child made by fork does not
// inherit the holds (another process is kept out by the writers' file lock). Entries stay for
// the life of the process.
class OpenExtFileRegistry {
public:
    static OpenExtFileRegistry& Instance();

    // Waits while another thread holds the path; false when this thread holds it already.
    bool Lock(const std::string& path);
    // Any thread may release a path (an index may be closed by another thread than opened it).
    void Unlock(const std::string& path);

private:
    struct Entry;
    std::shared_ptr<Entry> Find(const std::string& path);

    std::mutex m_mutex; // guards the map only; never held while waiting for a path
    std::map<std::string, std::shared_ptr<Entry>> m_entries;
};
