/*
 * Checks that a 16-byte key is read from a text file holding 32 hex digits, and where that file is
 * looked for by default. The first two tests call LoadFile with good and bad input and compare the
 * return value, IsSet and the error text, which must agree. The last test steers DefaultPath
 * through an environment variable.
 */
#include "database/CDatabaseKey.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(CDatabaseKeyTest, KeyFileContents)
{
    struct Case {
        const char* content;
        bool ok;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", true},
        {"000102030405060708090A0B0C0D0E0F\n", true},
        {"  000102030405060708090a0b0c0d0e0f \r\n", true},
        {"000102030405060708090a0b0c0d0e0", false},    // 31 digits
        {"000102030405060708090a0b0c0d0e0f0", false},  // 33 digits
        {"000102030405060708090a0b0c0d0e0g", false},   // not hex
        {"00010203 0405060708090a0b0c0d0e0f", false},  // blank inside
        {"", false},
    };
    zirktest::TempDir dir;
    const std::string path = dir / "dbkey";
    for (const Case& c : cases) {
        zirktest::WriteFile(path, c.content);
        CDatabaseKey key;
        std::string error;
        EXPECT_EQ(CDatabaseKey::LoadFile(path, key, error), c.ok) << c.content;
        EXPECT_EQ(key.IsSet(), c.ok) << c.content;
        if (c.ok) {
            EXPECT_EQ(key.Data()[0], 0x00);
            EXPECT_EQ(key.Data()[15], 0x0f);
        } else {
            EXPECT_NE(error.find(path), std::string::npos) << error;
            EXPECT_NE(error.find("malformed"), std::string::npos) << error;
            // An empty text is found at position 0 of any string, so this check would fail for the
            // empty case.
            if (*c.content) {
                EXPECT_EQ(error.find(c.content), std::string::npos) << "the key text is never repeated";
            }
        }
    }
}

TEST(CDatabaseKeyTest, UnreadableKeyFileIsNamed)
{
    zirktest::TempDir dir;
    // The second path is the folder itself, which exists but holds no key text to read.
    for (const std::string& path : {dir / "missing", dir.Path()}) {
        CDatabaseKey key;
        std::string error;
        EXPECT_FALSE(CDatabaseKey::LoadFile(path, key, error));
        EXPECT_FALSE(key.IsSet());
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    CDatabaseKey key;
    std::string error;
    // An empty path cannot be searched for in the message, so only some error text is asked for.
    EXPECT_FALSE(CDatabaseKey::LoadFile("", key, error));
    EXPECT_FALSE(error.empty());
}

TEST(CDatabaseKeyTest, DefaultPathPrefersTheDataFolder)
{
    zirktest::TempDir dir;
    setenv("ZIRK_DATA_DIR", dir.Path().c_str(), 1);
    EXPECT_NE(CDatabaseKey::DefaultPath(), dir / "config/dbkey") << "no key file in the data folder yet";
    zirktest::WriteFile(dir / "config/dbkey", "000102030405060708090a0b0c0d0e0f");
    EXPECT_EQ(CDatabaseKey::DefaultPath(), dir / "config/dbkey");
    // The variable belongs to the whole process, so it is removed before other tests run.
    unsetenv("ZIRK_DATA_DIR");
}

} // namespace
