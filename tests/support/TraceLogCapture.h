#pragma once
// Sends the trace log to a fresh file for one test and reads back what was written.
#include "core/CLog.h"
#include "platform/CTextCodec.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

class TraceLogCapture {
public:
    TraceLogCapture() { EXPECT_TRUE(CLog::GetInstance().Init(m_path)); }
    ~TraceLogCapture() { CLog::GetInstance().Close(); }
    TraceLogCapture(const TraceLogCapture&) = delete;
    TraceLogCapture& operator=(const TraceLogCapture&) = delete;

    // Everything logged so far; the log is closed.
    std::string Text()
    {
        CLog::GetInstance().Close();
        return CTextCodec::Utf16LEBytesToUtf8(zirktest::ReadFile(m_path));
    }

private:
    zirktest::TempDir m_dir;
    std::string m_path = m_dir / "ZIRK.log";
};
