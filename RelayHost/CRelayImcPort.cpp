/*
 * Forwards the service's capture requests to CImcBulidIn and its messages to the hub, keeping
 * nothing between calls.
 */
#include "CRelayImcPort.h"

#include "core/CImcBulidIn.h"

ECaptureAction CRelayImcPort::GetPlayState()
{
    return CImcBulidIn().GetPlayState();
}

void CRelayImcPort::Start(const std::string& sender)
{
    CImcBulidIn().Start(sender, false);
}

void CRelayImcPort::Pause(const std::string& sender)
{
    CImcBulidIn().Pause(sender, false);
}

void CRelayImcPort::Stop(const std::string& sender)
{
    CImcBulidIn().Stop(sender, false);
}

void CRelayImcPort::Post(CMessageRef<CMessage> message)
{
    // An empty reference is ignored, so nothing is posted.
    if (message)
        message->Post();
}
