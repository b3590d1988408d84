/*
 * Keeps a mutex-guarded multiset of resolved paths, so a file is found under any spelling that Key
 * turns into the same string. Add, Remove and Contains go through Key, which asks the file system
 * and so runs outside the lock.
 */
#include "COpenFileRegistry.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

std::string COpenFileRegistry::Key(const std::string& path)
{
    std::string slashed = path;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::error_code ec;
    fs::path p = fs::absolute(slashed, ec);
    if (ec)
        p = slashed;
    fs::path canonical = fs::weakly_canonical(p, ec);
    return (ec ? p.lexically_normal() : canonical).string();
}

void COpenFileRegistry::Add(const std::string& path)
{
    std::string key = Key(path);
    std::lock_guard lock(m_mutex);
    m_paths.insert(std::move(key));
}

void COpenFileRegistry::Remove(const std::string& path)
{
    const std::string key = Key(path);
    std::lock_guard lock(m_mutex);
    auto it = m_paths.find(key);
    // Erasing through the iterator drops one entry; erasing by key would drop all registrations of
    // the path at once.
    if (it != m_paths.end())
        m_paths.erase(it);
}

bool COpenFileRegistry::Contains(const std::string& path) const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_paths.empty())
            return false;
    }
    const std::string key = Key(path);
    std::lock_guard lock(m_mutex);
    return m_paths.count(key) != 0;
}
