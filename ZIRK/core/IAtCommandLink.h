#pragma once
#include <string>
#include <vector>

// The AT command channel of one device slot as the filter dialogs use it: whether the slot's
// link is up, and one command sent with its reply lines collected (0 on success, as the
// command channel answers). SendATAndWait is called from the exchange's worker thread only;
// IsAlive from any thread.
class IAtCommandLink {
public:
    virtual ~IAtCommandLink() = default;
    virtual bool IsAlive() = 0;
    virtual int SendATAndWait(const std::string& command, std::vector<std::string>& replies, int timeoutMs) = 0;
};
