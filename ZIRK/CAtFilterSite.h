#pragma once
#include "CATFilterExchange.h"
#include "CUeFilterCommands.h"

#include <functional>
#include <string>

// What the AT filter dialogs are given by the window that keeps them: the exchange that talks
// to the device, the message box, the way to bring up the AT command pane, and the database
// enumerations (device 0's) that name the owners and modules.
struct CAtFilterSite {
    CATFilterExchange& exchange;
    std::function<void(const std::string& text)> showMessage;
    std::function<void()> openCommandPane;
    CUeFilterCommands::EnumLookup enums;

    // An answer's boxes in order, then the AT command pane when the channel was down.
    void Tell(const CATFilterExchange::Answer& answer) const
    {
        for (const std::string& text : answer.messages)
            if (showMessage)
                showMessage(text);
        if (answer.unavailable && openCommandPane)
            openCommandPane();
    }
};
