/*
 * Turns the rows of the connection dialog into port settings for the device slots, and back into
 * texts. A scan pairs the ports found with one text per slot, either the caller's own or one built
 * from the slot's settings. Applying parses a row's text into a profile, saves it, hands it to the
 * link and then opens or closes that link to match. A text that Scan builds is one ParsePort can
 * take apart.
 */
#include "CDeviceChoices.h"

#include "CCommManager.h"
#include "CDeviceLink.h"
#include "CSerialPorts.h"
#include "CommunicationsApi.h"
#include "trace/road/CCommProfile.h"

#include <cstdlib>

void CDeviceChoices::ParsePort(const std::string& text, CCommProfile& profile)
{
    std::string name = text;
    int number = 0;
    // "(COM3) - /dev/ttyS2" gives number 3 and, 4 characters past the ")", the name "/dev/ttyS2".
    // Without ") - " the number stays and the name is empty.
    if (text.rfind("(COM", 0) == 0) {
        number = std::atoi(text.c_str() + 4);
        const size_t dash = text.find(") - ");
        name = dash == std::string::npos ? std::string() : text.substr(dash + 4);
    }
    const auto first = name.find_first_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
    if (CSerialPorts::IsSimulator(name)) {
        name = "SIM";
        number = 0;
    } else if (number == 0 && !name.empty()) {
        number = CSerialPorts::ComNumberOf(name);
    }
    profile.SetComName(name);
    profile.comNumber = number;
}

CDeviceChoices::PortScan CDeviceChoices::Scan(CCommManager& manager, const std::array<std::string, kDevices>& current,
                                              bool fromSettings)
{
    PortScan scan;
    scan.current = current;
    for (const auto& port : CSerialPorts::List())
        scan.ports.push_back(port.Text());
    for (int d = 0; fromSettings && d < kDevices; ++d) {
        std::string port = CSerialPorts::Resolve(manager.Link(d)->GetSettings());
        if (const int number = CSerialPorts::ComNumberOf(port); number != 0)
            port = "(COM" + std::to_string(number) + ") - " + port;
        scan.current[static_cast<size_t>(d)] = port;
    }
    return scan;
}

std::vector<std::string> CDeviceChoices::Apply(CCommManager& manager, const std::vector<Choice>& choices)
{
    std::vector<std::string> problems;
    // Slots beyond the end of choices keep their settings and state.
    for (int d = 0; d < kDevices && d < static_cast<int>(choices.size()); ++d) {
        const Choice& choice = choices[static_cast<size_t>(d)];
        CDeviceLink* link = manager.Link(d);
        const CCommProfile before = link->GetSettings();
        CCommProfile profile = before;
        profile.device = d;
        profile.protocolType = choice.protocol;
        profile.baudRate = choice.baud;
        ParsePort(choice.port, profile);
        global_comm_UpdateCurrDrvName(&profile);

        const bool enable = choice.enable;
        const bool changed = profile.protocolType != before.protocolType || profile.baudRate != before.baudRate ||
                             profile.comNumber != before.comNumber || profile.GetComName() != before.GetComName();
        CCommProfile::SaveProfiles(profile);
        profile.SetEnabled(enable ? 1 : 0);
        link->SetSettings(profile);
        // A link takes up its port and speed when it opens, so a changed one is closed here for
        // the next step to open again; an unchanged one stays connected.
        if (enable && link->IsEnabled() && changed)
            link->Disable();
        if (enable && !link->IsEnabled() && link->Enable() != 0)
            problems.push_back("UE " + std::to_string(d) + ": the port \"" + profile.GetComName() + "\" cannot be opened.");
        if (!enable)
            link->Disable();
    }
    return problems;
}
