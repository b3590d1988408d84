#pragma once
// The simulator's tests: the program folder's sample databases, read with the sample key.
#include "CSimCatalog.h"
#include "ZirkTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace devsimtest {

inline std::string KeyFile()
{
    return std::string(ZIRK_SOURCE_DIR "/samples/db/dbkey");
}

inline std::string Database(int chip)
{
    return std::string(chip == 0 ? ZIRK_PROGRAM_DIR "/DB/0/reports.txt" : ZIRK_PROGRAM_DIR "/DB/reports.txt");
}

inline std::shared_ptr<const CSimCatalog> Catalog(int chip)
{
    std::string error;
    auto catalog = CSimCatalog::Load(Database(chip), KeyFile(), error);
    EXPECT_TRUE(catalog) << error;
    return catalog;
}

// A data folder of the tests' own that holds the database key, set before anything reads it.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_data = std::make_unique<zirktest::DataFolder>(KeyFile());
    }
    void TearDown() override { m_data.reset(); }

private:
    std::unique_ptr<zirktest::DataFolder> m_data;
};

inline uint32_t Word(const std::string& data, size_t at)
{
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(data[at + i])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

} // namespace devsimtest
