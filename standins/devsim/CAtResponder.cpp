/*
 * Turns AT command text into the reply lines, trace messages and flags of a simulated device; the
 * results are collected in an Answer and sending them is left to the caller. RespondAll cuts a
 * text into command lines and Respond handles each one: it is trimmed, logged, echoed if echo is
 * on, offered to the audio image and then matched against the known commands. Echo, the CFUN value
 * and the log filters are kept in members, so a setting made by one command shows in the answers
 * to later ones. While InAudioData holds, characters belong to TakeAudioData first, and those it
 * does not take are commands.
 */
#include "CAtResponder.h"

#include "CTraceGenerator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

// The lambda takes unsigned char because toupper is undefined for negative values other than EOF,
// which a plain char above 127 could give.
std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Text of nothing but blanks gives an empty string. After that check the last non-blank surely
// exists: "  AT \r" begins at 2 and ends at 3, so 2 characters are kept.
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

// The comma-separated arguments after the prefix, trimmed.
std::vector<std::string> Arguments(const std::string& text)
{
    // The result has at least one element, even for empty text, and RespondUeFilter relies on that
    // when it takes args[0]. Empty arguments are kept: "a,,b" gives three.
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        out.push_back(TrimCommand(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            return out;
        start = comma + 1;
    }
}

// Reads the whole text as one number up to limit; value is untouched on failure. Base 0 takes
// decimal, "0x" hexadecimal and, after a leading 0, octal, so "010" is 8. Overflow yields the
// largest value and "-1" wraps to it, and the limit then refuses both.
bool ReadNumber(const std::string& text, uint32_t limit, uint32_t& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const unsigned long long number = std::strtoull(text.c_str(), &end, 0);
    if (*end != '\0' || number > limit)
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

std::string HexBytes(const uint8_t* bytes, size_t count)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 15]);
    }
    return text;
}

// Whole 32-byte owners from hexadecimal text; false for anything else.
bool ReadOwners(const std::string& hex, std::vector<std::array<uint8_t, 32>>& owners)
{
    // Each owner takes 64 digits, two for each of its 32 bytes. A bad digit further on returns
    // false with the owners already read still in the vector, so callers use it only on success.
    if (hex.empty() || hex.size() % 64 != 0)
        return false;
    for (size_t at = 0; at < hex.size(); at += 64) {
        std::array<uint8_t, 32> bytes{};
        for (size_t i = 0; i < 32; ++i) {
            const std::string pair = hex.substr(at + 2 * i, 2);
            // Both digits are checked first because stoul would accept a blank or a sign in front
            // of a digit, and throws when it finds no number.
            if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
                return false;
            bytes[i] = static_cast<uint8_t>(std::stoul(pair, nullptr, 16));
        }
        owners.push_back(bytes);
    }
    return true;
}

} // namespace

CAtResponder::CAtResponder(std::shared_ptr<const CSimCatalog> catalog, uint32_t version)
    : m_catalog(std::move(catalog)), m_version(version)
{
}

// An id without a record in the tables gives a default SimMessage.
SimMessage CAtResponder::Trace(uint32_t id, const std::string& payload) const
{
    SimMessage m;
    const auto record = m_catalog->Tables().GetRecord(id);
    if (!record)
        return m;
    m.data = CTraceGenerator::Compose(m_catalog->Chip(), *record, payload);
    return m;
}

void CAtResponder::SetAudio(const CAudioImagePort::Options& options)
{
    m_audio = std::make_unique<CAudioImagePort>(options);
}

bool CAtResponder::SetCommandLog(const std::string& path)
{
    m_log.open(path, std::ios::app);
    return m_log.is_open();
}

void CAtResponder::Log(const std::string& line)
{
    // Flushed line by line, so that another process can read a command as soon as it has been
    // taken.
    if (m_log.is_open())
        m_log << line << '\n' << std::flush;
}

// Returning 0 without an audio image leaves all the characters to the command path.
size_t CAtResponder::TakeAudioData(const char* bytes, size_t count, Answer& answer)
{
    if (!m_audio)
        return 0;
    std::string line;
    const size_t taken = m_audio->TakeData(bytes, count, answer.lines, line);
    if (!line.empty())
        Log(line);
    return taken;
}

void CAtResponder::AudioIdle(CAudioImagePort::Clock::time_point now)
{
    std::string dropped;
    if (m_audio && m_audio->Idle(now, dropped))
        Log(dropped);
}

// Collects all reply lines before all traces, whichever command they came from. The last
// log-control value wins, while a crash asked for by any command stays set.
CAtResponder::Answer CAtResponder::RespondAll(const std::string& text)
{
    Answer all;
    size_t start = 0;
    // CR, LF and Ctrl-Z each end a line, so "AT\r\n" is cut into "AT" and two empty pieces, which
    // get no answer. Setting start to one past end finishes the loop after the last piece.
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
    Log(text);
    // Decided before the command takes effect: ATE1 itself is not echoed if echo was off, and ATE0
    // still is if it was on.
    if (m_echo)
        a.lines.push_back(text + "\r\n");
    if (m_audio && m_audio->Respond(text, a.lines))
        return a;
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
        // 8 is the length of "AT+CFUN=". atoi stops at the first character that is not a digit, so
        // "4,1" sets 4, and text without a number sets 0.
        m_cfun = std::atoi(cmd.c_str() + 8);
        reply("OK");
    } else if (CommandStartsWith(cmd, "ATD")) {
        reply("CONNECT");
    } else if (cmd == "AT^LOGVERSION") {
        reply("OK");
        if (m_catalog->VersionId() != CSimCatalog::kNoId) {
            // The version as hexadecimal text, zero-filled to 12 bytes or more.
            std::string payload = Hex8(m_version);
            // The text has 10 characters; with a closing zero that is 11, which the minimum raises
            // to 12.
            payload.resize(std::max<size_t>(payload.size() + 1, 12), '\0');
            a.traces.push_back(Trace(m_catalog->VersionId(), payload));
        }
    } else if (CommandStartsWith(cmd, "AT+MVPCFG=LOGCTRL,")) {
        // 18 is the length of "AT+MVPCFG=LOGCTRL,". The value is read in base 10 only, so "0x1" is
        // answered with ERROR.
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
                // Four bytes, lowest first: 258 is sent as 02 01 00 00.
                for (int i = 0; i < 4; ++i)
                    payload.push_back(static_cast<char>(static_cast<uint32_t>(value) >> (8 * i)));
                a.traces.push_back(Trace(m_catalog->LogCtrlOkId(), payload));
            }
        }
    } else if (RespondLogFilter(text, a.lines) || RespondUeFilter(text, a.lines)) {
    } else if (cmd == "AT+MVCRASH") {
        a.crash = true;
        reply("OK");
    } else if (CommandStartsWith(cmd, "AT+MVPCFG") || CommandStartsWith(cmd, "AT+MVULGCFG") || CommandStartsWith(cmd, "AT+MVADCFG")) {
        // Reached only by configuration commands that neither filter handler claimed; they are
        // acknowledged and change nothing. Tested earlier, this branch would hide the filter
        // commands.
        reply("OK");
    } else {
        reply("ERROR");
    }
    return a;
}

// True means the command was dealt with and its reply, even an ERROR, is already in lines; false
// leaves lines untouched so that Respond can go on matching.
bool CAtResponder::RespondLogFilter(const std::string& text, std::vector<std::string>& lines)
{
    const auto reply = [&lines](const std::string& line) { lines.push_back(line + "\r\n"); };
    const std::string cmd = Upper(text);
    if (cmd == "AT+MVPCFG?") {
        uint32_t packed = 0;
        // Three bits for each owner, owner 0 lowest; ten owners need 30 bits and fit. Level 7 for
        // owner 0 and 2 for owner 1 give 7 + 16 = 23, shown as 0x17.
        for (int i = 0; i < kLogOwners; ++i)
            packed |= (m_ownerLevels[static_cast<size_t>(i)] & 7u) << (3 * i);
        char owners[32];
        std::snprintf(owners, sizeof owners, "0x%X", packed);
        reply("+MVPCFG: \"logLevel\": " + std::to_string(m_logLevel));
        reply(std::string("+MVPCFG: \"logOwnerId&logOwnerLevel\": ") + owners);
        reply("OK");
        return true;
    }
    if (!CommandStartsWith(text, "AT+MVPCFG=\""))
        return false;
    // Skips the 10 characters up to and including "=", so the names keep their quotes and are
    // compared with them.
    const std::vector<std::string> args = Arguments(text.substr(10));
    uint32_t first = 0;
    uint32_t second = 0;
    if (args.size() == 2 && args[0] == "\"logLevel\"" && ReadNumber(args[1], 0xFFFF, first)) {
        m_logLevel = first;
        reply("OK");
    } else if (args.size() == 4 && args[0] == "\"logOwnerId\"" && args[2] == "\"logOwnerLevel\"" &&
               ReadNumber(args[1], kLogOwners - 1, first) && ReadNumber(args[3], 7, second)) {
        // The index is in range because ReadNumber refused anything above kLogOwners - 1.
        m_ownerLevels[first] = second;
        reply("OK");
    } else {
        reply("ERROR");
    }
    return true;
}

bool CAtResponder::RespondUeFilter(const std::string& text, std::vector<std::string>& lines)
{
    if (!CommandStartsWith(Upper(text), "AT+MVULGCFG"))
        return false;
    const auto reply = [&lines](const std::string& line) { lines.push_back(line + "\r\n"); };
    // 11 is the length of "AT+MVULGCFG"; trimming the rest allows blanks before the "=".
    std::string rest = TrimCommand(text.substr(11));
    if (rest.empty() || rest[0] != '=')
        return false;
    const std::vector<std::string> args = Arguments(rest.substr(1));
    const std::string& name = args[0];
    const bool read = args.size() == 2 && args[1] == "0";
    const bool write = args.size() >= 3 && args[1] == "1";
    if (name == "onlineLogHwFilter" || name == "offlineLogHwFilter") {
        // A reference, so the one path below reads or sets whichever mask was named.
        uint32_t& mask = name == "onlineLogHwFilter" ? m_onlineMask : m_offlineMask;
        uint32_t value = 0;
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", mask);
        if (read) {
            reply("+MVULGCFG: " + name + ": " + hex);
        } else if (write && args.size() == 3 && ReadNumber(args[2], 0xFFFFFFFF, value)) {
            mask = value;
        } else {
            reply("ERROR");
            return true;
        }
        reply("OK");
        return true;
    }
    // A name not handled here goes back to Respond, whose general branch answers OK.
    if (name != "swLogFilterLevel")
        return false;
    std::vector<SwLevels> owners;
    uint32_t owner = 0;
    if (read) {
        for (int i = 0; i < kSwOwners; ++i)
            reply("+MVULGCFG: swLogFilterLevel[" + std::to_string(i) + "]: " +
                  HexBytes(m_swLevels[static_cast<size_t>(i)].data(), 32));
    } else if (write && args.size() == 5 && args[2] == "3" && ReadNumber(args[3], kSwOwners - 1, owner) &&
               ReadOwners(args[4], owners) && owners.size() == 1) {
        // With "3" the command names one owner and carries exactly one set of levels, 64 digits.
        m_swLevels[owner] = owners[0];
    } else if (write && args.size() == 4 && args[2] == "2" && ReadOwners(args[3], owners) &&
               owners.size() <= static_cast<size_t>(kSwOwners)) {
        // With "2" the levels fill the owners from 0 upwards and the rest keep theirs: 128 digits
        // set owners 0 and 1.
        for (size_t i = 0; i < owners.size(); ++i)
            m_swLevels[i] = owners[i];
    } else {
        reply("ERROR");
        return true;
    }
    reply("OK");
    return true;
}
