#pragma once
#include <string>

// How core code raises a message box: the default only logs, the main program
// installs one that shows the box on the user-interface thread.
class INotifier {
public:
    enum Icon { Information, Warning, Error };
    virtual ~INotifier() = default;
    virtual void ShowMessage(const std::string& text, const std::string& caption, Icon icon) = 0;
};
