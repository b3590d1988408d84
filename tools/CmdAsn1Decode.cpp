/*
 * Decodes one ASN.1 message, given as hex text, with a named dissector and prints the result. The
 * name is resolved and checked before the hex is parsed, so an unknown dissector is reported
 * first, together with the table of known names. Wrong arguments return 2, a failed decode 1.
 */
#include "ToolCommands.h"

#include "database/CASN1Handler.h"

#include <cctype>
#include <cstdio>

namespace {

// Hex digits, optionally separated by blanks or colons.
bool ParseHex(const std::string& text, std::vector<uint8_t>& bytes)
{
    std::string digits;
    for (char c : text) {
        // The cast matters: isxdigit is undefined for a negative char, which a byte above 0x7F can
        // be.
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
        else if (c != ' ' && c != ':' && c != '\t')
            return false;
    }
    // Separators are already gone, so "1:23" counts as three digits and is refused. Empty input is
    // refused as well.
    if (digits.empty() || digits.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return true;
}

} // namespace

int CmdAsn1Decode(const ToolArgs& args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: zirk-tool asn1-decode <dissector-name> <hex>\n");
        return 2;
    }
    CASN1Handler& handler = CASN1Handler::Instance();
    // A dump name of the table stands for its dissector.
    std::string dissector = args[0];
    handler.GetProtString(args[0], dissector);
    // "sip" is let through without asking the handler's list of dissectors.
    if (dissector != "sip" && !handler.IsKnownDissector(dissector)) {
        std::fprintf(stderr, "zirk-tool asn1-decode: unknown dissector '%s'; known:\n", args[0].c_str());
        for (const auto& [dump, name] : handler.ProtocolTable())
            std::fprintf(stderr, "  %-30s %s\n", dump.c_str(), name.c_str());
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!ParseHex(args[1], bytes)) {
        std::fprintf(stderr, "zirk-tool asn1-decode: '%s' is not an even number of hex digits\n", args[1].c_str());
        return 2;
    }
    std::string text;
    // text serves both outcomes: the decoded message on success, the reason on failure.
    if (!handler.DecodeASN1Message(dissector, bytes.data(), static_cast<int>(bytes.size()), text)) {
        std::fprintf(stderr, "zirk-tool asn1-decode: %s\n", text.c_str());
        return 1;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (text.empty() || text.back() != '\n')
        std::fputc('\n', stdout);
    return 0;
}
