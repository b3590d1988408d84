// Built as the ZIRK executable is (its symbols exported): stops the program's own job pool,
// as shutdown does, then has the core library's disk manager delete old zipped logs. The
// deletions run only when the core library kept its own pool. Exit 0 when they did.
#include "storage/CDiskManager.h"
#include "storage/CJob.h"
#include "storage/CJobManager.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

class NoJob : public CJob {
public:
    bool DoWork() override { return true; }
    const char* GetName() const override { return "Probe"; }
};

bool WaitGone(const std::string& path)
{
    for (int i = 0; i < 1000; ++i) {
        if (!std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int Fail(const char* what)
{
    std::fprintf(stderr, "zirk_jobpool_probe: %s\n", what);
    return 1;
}

} // namespace

int main()
{
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "zirk-pool-probe-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return Fail("no temporary folder");
    setenv("ZIRK_DATA_DIR", folder.c_str(), 1); // the disk manager reads the configuration
    struct Cleanup {
        std::string folder;
        ~Cleanup() { std::error_code ec; fs::remove_all(folder, ec); }
    } cleanup{folder};

    CJobManager* exports = CJobManager::Instance();
    exports->Stop();
    if (exports->AddJob(std::make_unique<NoJob>(), nullptr, 1) != 0)
        return Fail("the stopped export pool still takes jobs");

    CDiskManager* disk = CDiskManager::Instance();
    disk->SetThresholdCount(1);
    disk->EnableLoopSaving(true);
    const std::string names[] = {folder + "/a.zip", folder + "/b.zip", folder + "/c.zip"};
    for (const std::string& name : names) {
        std::ofstream(name) << "zip";
        disk->AddZipLogFile(name);
    }
    disk->CheckStatistic();
    if (!WaitGone(names[0]) || !WaitGone(names[1]))
        return Fail("the core library's deletions stopped with the export pool");
    if (!fs::exists(names[2]))
        return Fail("the newest zipped log was deleted");
    std::printf("export pool stopped, deletions ran on the core library's pool\n");
    return 0;
}
