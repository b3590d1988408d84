/*
 * Turns the data into one line of text and answers false with an empty text for the other three
 * overrides.
 */
#include "CStringMessageEx.h"

#include "trace/message/CZIRKMessage.h"

bool CStringMessageEx::GetMainText(std::string& out)
{
    const uint8_t* data = GetData(0);
    const uint16_t length = GetDataLen();
    if (!data || length == 0)
        return false;
    out.clear();
    out.reserve(length);
    // The scan covers the full length and drops zero bytes instead of stopping there, so "A\0B"
    // gives "AB"; "\r\n" becomes two blanks.
    for (uint16_t i = 0; i < length; ++i) {
        const char c = static_cast<char>(data[i]);
        switch (c) {
        case '\r':
        case '\n': out += ' '; break;
        case '\t': out += "  "; break;
        case '\b':
        case '\0': break;
        default: out += c; break;
        }
    }
    return true;
}

bool CStringMessageEx::GetCommTSStr(std::string& out)
{
    out.clear();
    return false;
}

bool CStringMessageEx::GetDebugLevelStr(std::string& out)
{
    out.clear();
    return false;
}

bool CStringMessageEx::GetModuleIDStr(std::string& out)
{
    out.clear();
    return false;
}
