#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

// The cells of a RAM dump container as the dump tools read them, where they lie in the
// mapped file: a 32-byte file header {u32 0x44554D50, u16, u16 format, u16 cell count}, then
// per cell a 40-byte header {u32 0x43454C4C, u32 start, u32 length, ..., u32 region id at 24,
// u32 load address at 28} and its bytes. Any other first word makes the file a plain image.
// Every header and length is checked against the file before it is read.
//
// Threading: pure functions; any thread.
class CRamDumpCells {
public:
    struct Cell {
        unsigned index = 0;
        uint32_t start = 0;
        uint32_t length = 0;
        uint32_t regionId = 0;
        uint32_t loadAddress = 0;
        std::span<const uint8_t> data;
    };
    enum class WalkEnd {
        done,     // every cell visited, or the visitor stopped
        badMagic, // a cell header without the cell magic
        cut,      // the file header, a cell header or a cell's bytes run past the end
    };
    struct Walked {
        WalkEnd end = WalkEnd::done;
        std::string message; // why the walk ended early
        bool stopped = false; // the visitor asked to stop
    };
    // Gets each cell in order; returns false to stop the walk.
    using Visit = std::function<bool(const Cell&)>;

    static bool IsContainer(std::span<const uint8_t> file);
    // The header's format word (2 for the cores' layout); 0 for a file too short to hold it.
    static uint16_t Format(std::span<const uint8_t> file);
    static Walked Walk(std::span<const uint8_t> file, const Visit& visit);
};
