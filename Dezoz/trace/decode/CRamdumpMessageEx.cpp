/*
 * Shows the data in hexadecimal; the other three texts it overrides come back empty with false.
 */
#include "CRamdumpMessageEx.h"

#include "core/CUtil.h"

bool CRamdumpMessageEx::GetMainText(std::string& out)
{
    const uint8_t* data = GetDataBuffer();
    if (!data)
        return false;
    // Cleared only once there is data: without it, out stays as it was.
    out.clear();
    FormatHexBytes(data, GetDataBufferLen(), out);
    return true;
}

bool CRamdumpMessageEx::GetCommTSStr(std::string& out)
{
    out.clear();
    return false;
}

bool CRamdumpMessageEx::GetDebugLevelStr(std::string& out)
{
    out.clear();
    return false;
}

bool CRamdumpMessageEx::GetModuleIDStr(std::string& out)
{
    out.clear();
    return false;
}
