/*
 * Answers the name columns with an emptied text and false, and fills the data column from the raw
 * bytes or, at length 0, from the time stamp.
 */
#include "CErrorMessageEx.h"

#include "CMessageReaderEx.h"

CErrorMessageEx::CErrorMessageEx(std::shared_ptr<CZIRKMessage> message)
    : COmnitraceMessageImplEx(std::move(message), nullptr)
{
}

bool CErrorMessageEx::GetOwnerNameStr(std::string& out)
{
    out.clear();
    return false;
}

bool CErrorMessageEx::GetModuleNameStr(std::string& out)
{
    out.clear();
    return false;
}

bool CErrorMessageEx::GetSubNameStr(std::string& out)
{
    out.clear();
    return false;
}

bool CErrorMessageEx::GetDataStr(std::string& out)
{
    out.clear();
    const uint8_t* data = GetDataBuffer();
    if (!data)
        return false;
    if (const uint16_t length = GetDataBufferLen(); length != 0) {
        // FormatDataWords appends, so the clear above keeps an earlier text out of the result.
        CMessageReaderEx::FormatDataWords(data, length, out);
        return true;
    }
    // A full 64 KiB of data reads as length 0.
    std::string time;
    GetCommTSStr(time);
    out = "Print time stamp only!  " + time;
    return true;
}
