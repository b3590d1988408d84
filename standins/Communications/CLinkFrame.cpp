/*
 * Builds frames and writes them as the bytes that CFrameDecoder reads back. A frame only points at
 * its data, so the caller's bytes must live until AppendTo or Encode has copied them into the
 * string. MaxData and Crc serve both directions, which keeps sender and receiver to the same
 * limits and checks.
 */
#include "CLinkFrame.h"

#include "core/Crc16Table.h"

namespace {

void Put32(uint8_t* at, uint32_t v)
{
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
}

void Put16(uint8_t* at, uint16_t v)
{
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

} // namespace

CLinkFrame CLinkFrame::Message(int protocol, const void* data, uint32_t length, uint32_t timeStamp, uint8_t logSource)
{
    CLinkFrame f;
    f.kind = KIND_MESSAGE;
    f.code = static_cast<uint8_t>(protocol);
    f.stamp = timeStamp;
    f.logSource = logSource;
    f.data = static_cast<const uint8_t*>(data);
    // A null pointer makes an empty frame, whatever length says.
    f.length = data ? length : 0;
    return f;
}

CLinkFrame CLinkFrame::ControlFrame(Control code, uint32_t argument, const void* data, uint32_t length)
{
    CLinkFrame f;
    f.kind = KIND_CONTROL;
    f.code = code;
    f.stamp = argument;
    f.data = static_cast<const uint8_t*>(data);
    f.length = data ? length : 0;
    return f;
}

uint32_t CLinkFrame::MaxData(uint8_t kind)
{
    switch (kind) {
    case KIND_MESSAGE:
        return kMaxMessageData;
    case KIND_CONTROL:
        return kMaxControlData;
    // The decoder takes 0 as the mark of an unknown kind.
    default:
        return 0;
    }
}

uint16_t CLinkFrame::Crc(const uint8_t* bytes, size_t length)
{
    return crc16::Update(0xFFFF, bytes, length);
}

bool CLinkFrame::AppendTo(std::string& out) const
{
    // The kind is tested by itself because an unknown kind with no data would pass the length
    // test: 0 > 0 is false.
    if ((kind != KIND_MESSAGE && kind != KIND_CONTROL) || length > MaxData(kind))
        return false;
    uint8_t header[kHeaderSize] = {kSync0, kSync1, kind, code};
    Put32(header + 4, length);
    Put32(header + 8, stamp);
    header[12] = kind == KIND_MESSAGE ? logSource : 0;
    header[13] = 0;
    // Covers bytes 0 to 13, so it comes after all of them are set.
    Put16(header + 14, Crc(header, 14));

    uint8_t trailer[kTrailerSize];
    Put16(trailer, Crc(data, length));

    out.reserve(out.size() + kOverhead + length);
    out.append(reinterpret_cast<const char*>(header), kHeaderSize);
    if (length > 0)
        out.append(reinterpret_cast<const char*>(data), length);
    out.append(reinterpret_cast<const char*>(trailer), kTrailerSize);
    return true;
}

std::string CLinkFrame::Encode() const
{
    // A frame that AppendTo refuses gives an empty string.
    std::string out;
    AppendTo(out);
    return out;
}
