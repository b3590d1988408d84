// A program built on the main program's core names itself in the core library's trace files.
#include "ProductInfo.h"

#include "core/CLog.h"
#include "platform/CTextCodec.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

TEST(ProductInfoTest, TheTraceFileHeaderCarriesTheProgramsVersion)
{
    EXPECT_EQ(GetProductName(), "ZIRK");
    EXPECT_EQ(GetProductVersion(), ZIRK_TEST_VERSION);
    zirktest::TempDir dir;
    ASSERT_TRUE(CLog::GetInstance().Init(dir / "ZIRK.log"));
    CLog::GetInstance().Close();
    const std::string text = CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(dir / "ZIRK.log"));
    EXPECT_EQ(text.rfind("ZIRK trace file\r\nVersion:" ZIRK_TEST_VERSION "\r\n", 0), 0u) << text;
}
