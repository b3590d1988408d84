#include "ToolCommands.h"

#include "core/CUtil.h"

#include <cstdio>

int CmdCrc16(const ToolArgs& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zirk-tool crc16 <text>\n");
        return 2;
    }
    const std::string& text = args[0];
    uint16_t crc = 0xFFFF;
    // One call covers at most 65535 bytes; longer texts are fed in pieces.
    for (size_t pos = 0; pos < text.size(); pos += 65535) {
        const size_t n = std::min<size_t>(65535, text.size() - pos);
        crc = CUtil::CRC16(crc, reinterpret_cast<const uint8_t*>(text.data() + pos), static_cast<uint16_t>(n));
    }
    std::printf("%04X\n", crc);
    return 0;
}
