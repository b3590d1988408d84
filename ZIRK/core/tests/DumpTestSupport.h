#pragma once
// Shared by the dump tools' tests: dump files from the layout's python generator, and a
// stand-in for the ELF lookup.
#include "ZirkTestSupport.h"
#include "dump/ICodeAddressNames.h"
#include "platform/CProcessRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dumptest {

inline std::string Hex(uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// Names every caller "f" and its hexadecimal digits; withLine puts "stub.c:1\n" first.
class StubNames final : public ICodeAddressNames {
public:
    std::string Describe(uint64_t pc, bool withLine) override
    {
        ++calls;
        return (withLine ? std::string("stub.c:1\n") : std::string()) + "f" + Hex(pc).substr(2);
    }
    int calls = 0;
};

// Writes the dumps JSON descriptions give (make_heap_dump.py), each to its path, in one run.
inline void MakeHeapDumps(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::string list;
    for (const auto& [path, json] : files)
        list += std::string(list.empty() ? "[" : ",") + "{\"out\":\"" + path + "\"," + json.substr(1);
    ProcessRequest request;
    request.argv = {ZIRK_PYTHON, std::string(ZIRK_CORE_TEST_DIR) + "/dump/make_heap_dump.py"};
    request.stdinData = list + "]";
    const ProcessResult result = CProcessRunner::Run(request);
    ASSERT_TRUE(result.Succeeded()) << result.err << result.error;
}

inline void MakeHeapDump(const std::string& path, const std::string& json)
{
    MakeHeapDumps({{path, json}});
}

// Runs a program and gives its standard output; fails the test when it fails.
inline std::string Output(const std::vector<std::string>& argv)
{
    ProcessRequest request;
    request.argv = argv;
    const ProcessResult result = CProcessRunner::Run(request);
    EXPECT_TRUE(result.Succeeded()) << argv[0] << ": " << result.err << result.error;
    return result.out;
}

} // namespace dumptest
