#pragma once
// Logs made by the simulator's log generator from the program folder's sample databases, for
// the viewers' tests. Needs devsim_core and the sample databases (target sample_db).
#include "CLogGenerator.h"
#include "CSimCatalog.h"
#include "ZirkTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace genlog {

inline std::string KeyFile()
{
    return std::string(ZIRK_SOURCE_DIR "/samples/db/dbkey");
}

// The sample database of a chip family: 100 (DB/, also shipped in DB/0/) or 0 (DB/reports-n.txt).
inline std::string Database(int chip)
{
    return std::string(chip == 0 ? ZIRK_PROGRAM_DIR "/DB/reports-n.txt" : ZIRK_PROGRAM_DIR "/DB/reports.txt");
}

inline std::shared_ptr<const CSimCatalog> Catalog(int chip = 100)
{
    std::string error;
    auto catalog = CSimCatalog::Load(Database(chip), KeyFile(), error);
    EXPECT_TRUE(catalog) << error;
    return catalog;
}

// Writes a finished log and its index; the test fails when it cannot.
inline void WriteLog(const std::string& path, const CLogGenerator::Options& options, int chip = 100)
{
    CLogGenerator generator(Catalog(chip), options);
    std::string error;
    ASSERT_TRUE(generator.Write(path, error)) << error;
}

inline CLogGenerator::Options Count(uint64_t count, uint64_t first = 0)
{
    CLogGenerator::Options options;
    options.count = count;
    options.first = first;
    return options;
}

// A data folder of the test program's own that holds the database key, set before anything
// reads it.
class Environment : public ::testing::Environment {
public:
    void SetUp() override { m_data = std::make_unique<zirktest::DataFolder>(KeyFile()); }
    void TearDown() override { m_data.reset(); }

private:
    std::unique_ptr<zirktest::DataFolder> m_data;
};

} // namespace genlog
