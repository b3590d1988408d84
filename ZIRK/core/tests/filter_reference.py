"""Reference packing of the AT filter dialogs' values, written apart from the C++ code.

Prints random cases, one a line:
  owners l0 .. l9 packed_hex          ten owner levels (0-7), 3 bits each, owner 0 lowest
  hw mask_hex n group item ...        n (group, item) pairs set; item 0 L, 1 H, 2 HH
  sw l0 .. l127 HEX                   128 module levels (0-3), 2 bits each, upper-case hex
"""
import random
import sys

POSITIONS = {"AP": 0, "DP": 1, "CP": 2, "BP": 3, "PCU": 4, "HW": 5}


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    rng = random.Random(20261215)
    for _ in range(count):
        levels = [rng.randrange(8) for _ in range(10)]
        packed = sum(level * 8 ** i for i, level in enumerate(levels))
        print("owners", *levels, format(packed, "x"))

        items = [(g, i) for g in POSITIONS for i in range(3 if g != "HW" else 2)]
        chosen = [it for it in items if rng.random() < 0.4]
        mask = 0
        for group, item in chosen:
            mask |= 1 << (3 * POSITIONS[group] + item)
        print("hw", format(mask, "x"), len(chosen), *[f"{g} {i}" for g, i in chosen])

        modules = [rng.randrange(4) for _ in range(128)]
        data = bytes(sum(modules[4 * b + k] << (2 * k) for k in range(4)) for b in range(32))
        print("sw", *modules, data.hex().upper())


if __name__ == "__main__":
    main()
