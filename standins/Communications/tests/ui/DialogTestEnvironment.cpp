// The dialog's tests run in the same data folder and quick link settings as the core's.
#include "CommTestSupport.h"

namespace {
auto* const g_environment = ::testing::AddGlobalTestEnvironment(new commtest::Environment);
} // namespace
