#pragma once
#include <memory>
#include <string>

class CModuleLibrary;

// Brings up the AT command pane when the audio module finds slot 2 down: loads the AT
// command pane module (libCommand.so) by absolute path from the program folder and calls its
// LoadPane(0), which shows the pane in the main window. The library stays in the process
// (pinned): the pane it made lives on in the main window after this module's frame has gone.
//
// User-interface thread only (LoadPane makes widgets).
class CAtPaneOpener {
public:
    static constexpr const char* kFile = "libCommand.so";

    explicit CAtPaneOpener(std::string programDir);
    ~CAtPaneOpener();
    CAtPaneOpener(const CAtPaneOpener&) = delete;
    CAtPaneOpener& operator=(const CAtPaneOpener&) = delete;

    // False, logged, when the library or its export is missing.
    bool Open();

private:
    std::string m_path;
    std::unique_ptr<CModuleLibrary> m_library;
};
