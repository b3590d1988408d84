#!/usr/bin/env python3
"""Checks the data lines of a simulated device's AT log with our own CRC-16/MODBUS.

Every line that is not an AT command is a data line: the image as hexadecimal digits and its
check value, low byte first. Prints one line per data line ("<image bytes> <check value>")
and exits 1 at the first line whose check value does not match."""
import sys


def crc16_modbus(data: bytes) -> int:
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def main() -> int:
    if crc16_modbus(b"123456789") != 0x4B37:
        print("the reference check value of 123456789 is not 4B37")
        return 2
    with open(sys.argv[1], encoding="ascii") as log:
        for number, line in enumerate(log, 1):
            line = line.strip()
            if not line or line.upper().startswith("AT"):
                continue
            data = bytes.fromhex(line)
            image, sent = data[:-2], data[-2] | (data[-1] << 8)
            ours = crc16_modbus(image)
            print(f"{len(image)} {ours:04X}")
            if ours != sent:
                print(f"line {number}: check value {sent:04X}, the image's is {ours:04X}")
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
