#pragma once
#include <string>

// Where the graph container writes the loading progress ("Loading: 12.5%"): a frame's status
// bar. ShowText is called from any thread and only hands the text on.
class IProgressStatus {
public:
    virtual void ShowText(const std::string& text) = 0;

protected:
    ~IProgressStatus() = default;
};
