#include "CAtResponder.h"

#include "CTraceGenerator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string TrimCommand(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

std::string Hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

bool CommandStartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

} // namespace

CAtResponder::CAtResponder(std::shared_ptr<const CSimCatalog> catalog, uint32_t version)
    : m_catalog(std::move(catalog)), m_version(version)
{
}

SimMessage CAtResponder::Trace(uint32_t id, const std::string& payload) const
{
    SimMessage m;
    const auto record = m_catalog->Tables().GetRecord(id);
    if (!record)
        return m;
    m.data = CTraceGenerator::Compose(m_catalog->Chip(), *record, payload);
    return m;
}

CAtResponder::Answer CAtResponder::RespondAll(const std::string& text)
{
    Answer all;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n\x1A", start);
        if (end == std::string::npos)
            end = text.size();
        Answer one = Respond(text.substr(start, end - start));
        all.lines.insert(all.lines.end(), one.lines.begin(), one.lines.end());
        all.traces.insert(all.traces.end(), one.traces.begin(), one.traces.end());
        if (one.logCtrl)
            all.logCtrl = one.logCtrl;
        all.crash = all.crash || one.crash;
        start = end + 1;
    }
    return all;
}

CAtResponder::Answer CAtResponder::Respond(const std::string& command)
{
    Answer a;
    const std::string text = TrimCommand(command);
    if (text.empty())
        return a;
    if (m_echo)
        a.lines.push_back(text + "\r\n");
    const std::string cmd = Upper(text);
    auto reply = [&a](const std::string& line) { a.lines.push_back(line + "\r\n"); };

    if (!CommandStartsWith(cmd, "AT")) {
        reply("ERROR");
    } else if (cmd == "AT") {
        reply("OK");
    } else if (cmd == "ATE0" || cmd == "ATE1") {
        m_echo = cmd == "ATE1";
        reply("OK");
    } else if (cmd == "ATI") {
        reply(m_catalog->ChipName() + " simulated device");
        reply("Revision: " + Hex8(m_version));
        reply("OK");
    } else if (cmd == "AT+CGMI") {
        reply("ZIRK devsim");
        reply("OK");
    } else if (cmd == "AT+CGMM") {
        reply(m_catalog->ChipName());
        reply("OK");
    } else if (cmd == "AT+CGMR") {
        reply(Hex8(m_version));
        reply("OK");
    } else if (cmd == "AT+CSQ") {
        reply("+CSQ: 23,99");
        reply("OK");
    } else if (cmd == "AT+CFUN?") {
        reply("+CFUN: " + std::to_string(m_cfun));
        reply("OK");
    } else if (CommandStartsWith(cmd, "AT+CFUN=")) {
        m_cfun = std::atoi(cmd.c_str() + 8);
        reply("OK");
    } else if (CommandStartsWith(cmd, "ATD")) {
        reply("CONNECT");
    } else if (cmd == "AT^LOGVERSION") {
        reply("OK");
        if (m_catalog->VersionId() != CSimCatalog::kNoId) {
            // The version as hexadecimal text, zero-filled to 12 bytes or more.
            std::string payload = Hex8(m_version);
            payload.resize(std::max<size_t>(payload.size() + 1, 12), '\0');
            a.traces.push_back(Trace(m_catalog->VersionId(), payload));
        }
    } else if (CommandStartsWith(cmd, "AT+MVPCFG=LOGCTRL,")) {
        const std::string number = TrimCommand(text.substr(18));
        char* end = nullptr;
        const long value = std::strtol(number.c_str(), &end, 10);
        if (number.empty() || *end != '\0') {
            reply("ERROR");
        } else {
            a.logCtrl = static_cast<int>(value);
            reply("OK");
            if (m_catalog->LogCtrlOkId() != CSimCatalog::kNoId) {
                std::string payload;
                for (int i = 0; i < 4; ++i)
                    payload.push_back(static_cast<char>(static_cast<uint32_t>(value) >> (8 * i)));
                a.traces.push_back(Trace(m_catalog->LogCtrlOkId(), payload));
            }
        }
    } else if (cmd == "AT+MVCRASH") {
        a.crash = true;
        reply("OK");
    } else if (CommandStartsWith(cmd, "AT+MVPCFG") || CommandStartsWith(cmd, "AT+MVULGCFG") || CommandStartsWith(cmd, "AT+MVADCFG")) {
        reply("OK");
    } else {
        reply("ERROR");
    }
    return a;
}
