#pragma once
#include "IpcCommand.h"

#include <string>

// Where the request parser puts what it reads: commands to queue and error answers to send
// to the requester at once.
class IRequestSink {
public:
    // False when the command was refused (the sink has answered why).
    virtual bool Queue(IpcCommand command) = 0;
    // The answer text without "Response:"; the action name only enters the log.
    virtual void Reply(const std::string& answer, const std::string& action) = 0;

protected:
    ~IRequestSink() = default;
};
