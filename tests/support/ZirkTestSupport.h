#pragma once
// Small helpers shared by the test programs.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace zirktest {

// A fresh folder under the system's temp folder, removed with everything in it.
class TempDir {
public:
    explicit TempDir(const std::filesystem::path& base = std::filesystem::temp_directory_path())
    {
        std::string tmpl = (base / "zirk-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Sends the temp folders of this test program, and of every process it starts (death tests,
// spawned children), into one folder of the program's own that goes when the program ends: a
// child that is killed or leaves by _exit cannot remove its own. Called first in main; the
// removal runs after the destructors of statics made later (settings saved at exit).
inline void KeepTempFoldersTogether()
{
    static char root[4096];
    std::string tmpl = (std::filesystem::temp_directory_path() / "zirk-test-XXXXXX").string();
    if (tmpl.size() >= sizeof(root) || !mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed for " + tmpl);
    // Others may pass through, as the folders of tests that run a tool as nobody are inside.
    std::filesystem::permissions(tmpl, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    tmpl.copy(root, tmpl.size());
    root[tmpl.size()] = '\0';
    setenv("TMPDIR", root, 1);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    });
}

// A test program's own data folder (ZIRK_DATA_DIR) holding the database key; made before
// anything reads the configuration.
class DataFolder : public TempDir {
public:
    explicit DataFolder(const std::string& keyFile)
    {
        namespace fs = std::filesystem;
        setenv("ZIRK_DATA_DIR", Path().c_str(), 1);
        fs::create_directories(Path() + "/config");
        fs::copy_file(keyFile, Path() + "/config/dbkey");
        fs::permissions(Path() + "/config/dbkey", fs::perms::owner_read | fs::perms::owner_write);
    }
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Polls until the condition holds or the time is up; the condition's last answer.
template <class Condition>
bool Eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(20),
                std::chrono::milliseconds poll = std::chrono::milliseconds(1))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for(poll);
    }
    return true;
}

} // namespace zirktest
