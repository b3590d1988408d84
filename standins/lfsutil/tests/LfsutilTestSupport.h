#pragma once
// lfsutil from the program folder, run with an argument vector as the log viewer runs it, and
// images written by the format's python writer from a folder or a JSON table.
#include "platform/CProcessRunner.h"

#include <ZirkTestSupport.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace lfstest {

inline const std::string kProgram = std::string(ZIRK_PROGRAM_DIR) + "/lfsutil";
inline const std::string kSampleImage = std::string(ZIRK_PROGRAM_DIR) + "/samples/sample.fs";
inline const std::string kSampleRoot = std::string(LFS_SOURCE_DIR) + "/root";

inline ProcessResult RunTool(const std::vector<std::string>& args)
{
    ProcessRequest request;
    request.argv = {kProgram};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    return CProcessRunner::Run(request);
}

inline ProcessResult List(const std::string& image)
{
    return RunTool({"-i", image, "-l", "-d", "/"});
}

inline ProcessResult Extract(const std::string& image, const std::string& name, const std::string& output)
{
    return RunTool({"-i", image, "-l", "-f", name, "-o", output});
}

// Runs make_image.py once on pairs of a source (a folder or a JSON table file) and the
// image to write; fails the test when it fails.
inline void MakeImages(const std::vector<std::pair<std::string, std::string>>& pairs, bool unchecked = false)
{
    ProcessRequest request;
    request.argv = {ZIRK_PYTHON, std::string(LFS_SOURCE_DIR) + "/make_image.py"};
    if (unchecked)
        request.argv.push_back("--unchecked");
    for (const auto& [source, output] : pairs)
        request.argv.insert(request.argv.end(), {source, output});
    const ProcessResult run = CProcessRunner::Run(request);
    ASSERT_TRUE(run.Succeeded()) << run.error << run.err;
}

// A JSON string literal of any bytes below 0x80 and UTF-8 above.
inline std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// A failure as the viewer must see it: a non-zero exit, a message, nothing listed.
inline void ExpectRefused(int exitCode, const std::string& out, const std::string& err, const std::string& fragment)
{
    EXPECT_NE(exitCode, 0);
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_EQ(err.rfind("lfsutil: ", 0), 0u) << err;
    EXPECT_NE(err.find(fragment), std::string::npos) << err;
}

// The same from the program, which must also have ended by itself.
inline void ExpectRefused(const ProcessResult& run, const std::string& fragment = {})
{
    EXPECT_TRUE(run.started) << run.error;
    EXPECT_FALSE(run.signaled) << "crashed with signal " << run.exitCode << ": " << run.err;
    EXPECT_FALSE(run.timedOut);
    ExpectRefused(run.exitCode, run.out, run.err, fragment);
}

} // namespace lfstest
