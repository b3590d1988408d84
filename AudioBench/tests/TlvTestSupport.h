#pragma once
// Images made byte by byte for the audio image tests, and a notifier that keeps its boxes.
#include "core/CTlvFile.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tlvtest {

using Bytes = std::vector<uint8_t>;

class KeptBoxes : public INotifier {
public:
    void ShowMessage(const std::string& text, const std::string&, Icon) override { m_boxes.push_back(text); }
    std::vector<std::string> Take() { return std::exchange(m_boxes, {}); }

private:
    std::vector<std::string> m_boxes;
};

inline void Put32(Bytes& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t Get32(const Bytes& in, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, in.data() + at, 4);
    return v;
}

inline uint16_t Get16(const Bytes& in, size_t at)
{
    return static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
}

struct Cell {
    uint32_t type;
    Bytes value;
};

inline Bytes Body(const std::vector<Cell>& cells)
{
    Bytes body;
    for (const Cell& c : cells) {
        const uint32_t word = (static_cast<uint32_t>(c.value.size()) << 24) | c.type;
        for (int i = 0; i < 4; ++i)
            body.push_back(static_cast<uint8_t>(word >> (8 * i)));
        body.insert(body.end(), c.value.begin(), c.value.end());
    }
    return body;
}

// An image whose totallen fits the body (the checksum left 0 unless given); the header
// fields are distinct so that a test sees them kept.
inline Bytes Image(const Bytes& body, const std::string& name = "image", uint16_t chkSum = 0)
{
    Bytes image(56, 0);
    std::memcpy(image.data(), name.data(), std::min<size_t>(name.size(), 32));
    image[32] = 0x34; // BodySize 0x1234
    image[33] = 0x12;
    image[34] = static_cast<uint8_t>(chkSum);
    image[35] = static_cast<uint8_t>(chkSum >> 8);
    image[36] = 3; // Version
    image[37] = 0xA1;
    image[38] = 0xA2;
    image[39] = 0xA3;
    Put32(image, 40, 0x5A);         // flag
    Put32(image, 44, 16);           // headerlen
    Put32(image, 48, 16 + static_cast<uint32_t>(body.size()));
    Put32(image, 52, 7);            // version
    image.insert(image.end(), body.begin(), body.end());
    return image;
}

inline Bytes ImageOf(const std::vector<Cell>& cells, const std::string& name = "image")
{
    return Image(Body(cells), name);
}

// The header of the Part's checksum examples: flag 0, headerlen 16, version 0.
inline Bytes PlainImage(const Bytes& body)
{
    Bytes image = Image(body, "");
    Put32(image, 40, 0);
    Put32(image, 52, 0);
    return image;
}

inline bool Load(tlv::CTlvFile& file, const Bytes& image)
{
    return file.LoadFromBuffer(image.data(), static_cast<int32_t>(image.size()));
}

inline std::string AsText(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace tlvtest
