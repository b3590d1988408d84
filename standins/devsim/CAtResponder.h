#pragma once
#include "CSimCatalog.h"
#include "SimMessage.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a simulated device answers to AT commands: reply lines, each one message ending in
// CR LF and the last one "OK", "ERROR" or "CONNECT", and the trace messages that some
// commands make the device log (the version for "at^logversion", the confirmation for
// "AT+MVPCFG=logCtrl,<n>"). "AT+MVCRASH" is answered and then crashes the device.
class CAtResponder {
public:
    struct Answer {
        std::vector<std::string> lines;  // "text\r\n" each
        std::vector<SimMessage> traces;  // sent after the lines
        std::optional<int> logCtrl;      // a log-control value was set
        bool crash = false;              // AT+MVCRASH: the device stops in its RAM dump mode
    };

    // version: what the device reports as its software version (the database's by default).
    CAtResponder(std::shared_ptr<const CSimCatalog> catalog, uint32_t version);

    // One command line (without its line end); an empty line gets no answer.
    Answer Respond(const std::string& command);
    // Every command in a text that may hold several lines.
    Answer RespondAll(const std::string& text);

    bool Echo() const { return m_echo; }

private:
    SimMessage Trace(uint32_t id, const std::string& payload) const;

    std::shared_ptr<const CSimCatalog> m_catalog;
    uint32_t m_version;
    bool m_echo = false;
    int m_cfun = 1;
};
