#pragma once
#include <cstddef>

// The processors this process may run on (its affinity mask); where that cannot be asked,
// the machine's (0 when unknown). Any thread.
size_t UsableCores();
