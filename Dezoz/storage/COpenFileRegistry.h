#pragma once
#include <mutex>
#include <set>
#include <string>

// Files this process holds open for writing (a live log, index or dump). Their writers
// register them for as long as they write, so that automatic clean-up leaves them alone.
// A path may be registered more than once; each Add needs its Remove.
class COpenFileRegistry {
public:
    void Add(const std::string& path);
    void Remove(const std::string& path);
    bool Contains(const std::string& path) const;

    // One spelling per file: absolute, "\" read as "/", links and dot parts resolved.
    static std::string Key(const std::string& path);

private:
    mutable std::mutex m_mutex;
    std::multiset<std::string> m_paths;
};
