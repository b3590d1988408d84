#pragma once
// Parts of a test that must run in a process of their own (one to kill mid-write, one inside a
// mount namespace): the test starts its own program again with HelperArgument(name), and the
// program's main runs that helper instead of the tests. Helpers are no tests: the test runner
// neither lists nor runs them. A helper's failed EXPECT_... or ASSERT_... ends the process
// with exit status 1, else it ends with 0.
//
//     ZIRK_TEST_HELPER(RecordsUntilKilled) { ... }
//     argv: {self, zirktest::HelperArgument("RecordsUntilKilled")}
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace zirktest {

using TestHelper = void (*)();

inline std::map<std::string, TestHelper>& TestHelpers()
{
    static std::map<std::string, TestHelper> helpers;
    return helpers;
}

inline bool RegisterTestHelper(const char* name, TestHelper helper)
{
    return TestHelpers().emplace(name, helper).second;
}

inline constexpr const char* kHelperSwitch = "--zirk-helper=";

inline std::string HelperArgument(const char* name)
{
    return std::string(kHelperSwitch) + name;
}

// In a test program's main, after the test framework took its own switches: when a helper
// is asked for, runs it and gives its exit status in status; false when none is asked for.
inline bool RunHelperIfAsked(int argc, char** argv, int& status)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kHelperSwitch, std::strlen(kHelperSwitch)) != 0)
            continue;
        const auto helper = TestHelpers().find(argv[i] + std::strlen(kHelperSwitch));
        if (helper == TestHelpers().end()) {
            ADD_FAILURE() << "no test helper " << argv[i];
        } else {
            helper->second();
        }
        status = ::testing::UnitTest::GetInstance()->Failed() ? 1 : 0;
        return true;
    }
    return false;
}

} // namespace zirktest

#define ZIRK_TEST_HELPER(name)                                                                          \
    static void ZirkTestHelper_##name();                                                                \
    [[maybe_unused]] static const bool kZirkTestHelperRegistered_##name =                               \
        zirktest::RegisterTestHelper(#name, &ZirkTestHelper_##name);                                    \
    static void ZirkTestHelper_##name()
