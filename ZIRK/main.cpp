#include "CCommandLine.h"
#include "CLinkedLoggerControl.h"
#include "CQuitSignals.h"
#include "CZIRKApp.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

int RunZirk(int argc, char** argv)
{
    // Help needs no display: answered before the application object connects to one.
    if (CCommandLine::Parse(std::vector<std::string>(argv, argv + argc)).help) {
        std::fputs(CCommandLine::Usage(), stdout);
        return 0;
    }
    // Made before the application object, so the Logger outlives the window that stops it.
    CLinkedLoggerControl logger;
    CZIRKApp app(argc, argv);
    // Qt has taken its own options out of argv by now; what is left is ours.
    const std::vector<std::string> args(argv, argv + argc);
    const CCommandLine line = CCommandLine::Parse(args);
    if (!line.unknown.empty()) {
        std::fprintf(stderr, "ZIRK: unknown switch %s\n%s", line.unknown.front().c_str(), CCommandLine::Usage());
        return 2;
    }
    if (!app.InitInstance(args, &logger)) {
        app.ExitInstance();
        return 1;
    }
    return app.Run();
}

} // namespace

int main(int argc, char** argv)
{
    CQuitSignals::Block();
    try {
        return RunZirk(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ZIRK: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "ZIRK: failed with an unknown exception\n");
    }
    return 1;
}
