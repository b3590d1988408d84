#include "CZIRKApp.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    CZIRKApp app(argc, argv);
    const std::vector<std::string> args(argv, argv + argc);
    if (!app.InitInstance(args)) {
        app.ExitInstance();
        return 1;
    }
    return app.Run();
}
