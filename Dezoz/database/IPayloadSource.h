#pragma once
#include <cstdint>

// Where the payload stores get a payload again that they let go: renders the message of the
// number once more from the log, which stores its payloads again. Nothing happens when no
// log holds the message.
//
// Threading: called from any thread that asks a store for a payload, at the same time too.
class IPayloadSource {
public:
    virtual ~IPayloadSource() = default;
    virtual void RenderAgain(uint64_t msgNo) = 0;
};
