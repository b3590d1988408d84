#pragma once
#include "IRelayImcPort.h"

// The service's IMC port on the process's hub: CImcBulidIn's requests under the sender name
// given, posts straight to the hub. Stateless; any thread.
class CRelayImcPort final : public IRelayImcPort {
public:
    ECaptureAction GetPlayState() override;
    void Start(const std::string& sender) override;
    void Pause(const std::string& sender) override;
    void Stop(const std::string& sender) override;
    void Post(CMessageRef<CMessage> message) override;
};
