// The test program's own data folder with the sample databases' key.
#include "GeneratedLogSupport.h"

namespace {
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new genlog::Environment);
} // namespace
