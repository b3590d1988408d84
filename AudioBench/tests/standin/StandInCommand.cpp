// A stand-in for the AT command pane module: LoadPane only counts its calls, which the
// tests read through StandInLoadPaneCalls of the same loaded library.
#include <atomic>

namespace {
std::atomic<int> g_calls{0};
} // namespace

extern "C" __attribute__((visibility("default"))) int LoadPane(int)
{
    return ++g_calls;
}

extern "C" __attribute__((visibility("default"))) int StandInLoadPaneCalls()
{
    return g_calls.load();
}
