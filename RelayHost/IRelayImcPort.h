#pragma once
#include "core/CMessage.h"
#include "core/CMessageRef.h"
#include "core/ImcMessages.h"

#include <string>

// What the remote command service asks of the rest of the program over IMC: the play state,
// the three capture requests (sent, carried out before they return) and the posted requests
// whose answers come back later as 6066.
class IRelayImcPort {
public:
    virtual ~IRelayImcPort() = default;

    virtual ECaptureAction GetPlayState() = 0;
    virtual void Start(const std::string& sender) = 0;
    virtual void Pause(const std::string& sender) = 0;
    virtual void Stop(const std::string& sender) = 0;
    virtual void Post(CMessageRef<CMessage> message) = 0;
};
