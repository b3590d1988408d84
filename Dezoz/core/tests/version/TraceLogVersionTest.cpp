// A program that names itself gets the "Version:" line in its trace file.
#include "core/CLog.h"
#include "platform/CTextCodec.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

// Both functions have C linkage, so the linker matches them by plain name, and the expected header
// below repeats both values.
extern "C" const char* zirk_product_name() { return "ZIRK"; }
extern "C" const char* zirk_product_version() { return "9.8.7.6"; }

TEST(TraceLogVersionTest, HeaderCarriesTheProgramVersion)
{
    zirktest::TempDir dir;
    ASSERT_TRUE(CLog::GetInstance().Init(dir / "v.log"));
    // Close comes before the read because the expected text finishes with the log's end line.
    CLog::GetInstance().Close();
    const std::string text = CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(dir / "v.log"));
    EXPECT_EQ(text, "ZIRK trace file\r\nVersion:9.8.7.6\r\n" + std::string(49, '_') +
                        "\r\n/*----------------------End-------------------*/ \r\n");
}
