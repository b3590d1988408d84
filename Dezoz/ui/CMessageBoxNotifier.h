#pragma once
#include "core/INotifier.h"

// Shows the core's message boxes: modal on the user-interface thread; a box raised on
// another thread is queued there so that the raising thread never waits for the user.
class CMessageBoxNotifier : public INotifier {
public:
    void ShowMessage(const std::string& text, const std::string& caption, Icon icon) override;
};
