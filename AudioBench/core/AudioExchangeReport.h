#pragma once
#include <string>
#include <vector>

// What an exchange with the device (or a file write) has to tell the user once it is over:
// the message boxes in order, and whether the AT command pane is to be brought up because
// slot 2 was down. Filled on the edit controller's worker, shown on the user-interface thread.
struct AudioExchangeReport {
    std::vector<std::string> messages;
    bool openAtPane = false;

    void Tell(std::string text) { messages.push_back(std::move(text)); }
};
