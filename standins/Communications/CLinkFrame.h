#pragma once
// The framing of the device link: every message and control word between the PC and a
// device travels in one frame (layout in README.md):
//
//   u8 0xA5, u8 0x5A, u8 kind, u8 protocol-or-code, u32 length n, u32 time-stamp-or-argument,
//   u8 log source, u8 0, u16 CRC of the 14 bytes before it, n data bytes, u16 CRC of the data
//
// All numbers little-endian; the CRC is CRC-16/MODBUS (reflected 0xA001, start 0xFFFF).
#include <cstddef>
#include <cstdint>
#include <string>

class CLinkFrame {
public:
    static constexpr uint8_t kSync0 = 0xA5;
    static constexpr uint8_t kSync1 = 0x5A;
    static constexpr size_t kHeaderSize = 16;
    static constexpr size_t kTrailerSize = 2;
    static constexpr size_t kOverhead = kHeaderSize + kTrailerSize;
    // The largest data a frame carries: the largest record a trace message holds.
    static constexpr uint32_t kMaxMessageData = 65536;
    static constexpr uint32_t kMaxControlData = 256;

    enum Kind : uint8_t { KIND_MESSAGE = 0x4D /* 'M' */, KIND_CONTROL = 0x43 /* 'C' */ };

    // Control codes. The PC sends the first three, the device the others.
    enum Control : uint8_t {
        CTRL_CONNECT = 0x01,    // the PC opened the port; argument: framing version
        CTRL_DISCONNECT = 0x02, // the PC closes the port
        CTRL_SET_BAUD = 0x03,   // switch the line to the argument's bits per second
        CTRL_HELLO = 0x81,      // the device is there; argument: its chip type, data: its name
        CTRL_BYE = 0x82,        // the device leaves (restart, power off)
        CTRL_BAUD_ACK = 0x83,   // the device switched; argument: bits per second
    };
    static constexpr uint32_t kFramingVersion = 1;

    uint8_t kind = KIND_MESSAGE;
    uint8_t code = 0;       // protocol of a message, control code of a control frame
    uint32_t stamp = 0;     // device time stamp of a message, argument of a control frame
    uint8_t logSource = 0;  // messages only
    const uint8_t* data = nullptr;
    uint32_t length = 0;

    static CLinkFrame Message(int protocol, const void* data, uint32_t length, uint32_t timeStamp, uint8_t logSource);
    static CLinkFrame ControlFrame(Control code, uint32_t argument, const void* data = nullptr, uint32_t length = 0);

    bool IsMessage() const { return kind == KIND_MESSAGE; }
    bool IsControl() const { return kind == KIND_CONTROL; }

    // Appends the encoded frame; false (nothing appended) when the data is too long for its kind.
    bool AppendTo(std::string& out) const;
    std::string Encode() const;

    static uint32_t MaxData(uint8_t kind);
    static uint16_t Crc(const uint8_t* bytes, size_t length);
};
