/*
 * Recognises a RAM dump container and walks its cells in file order. Walk checks each cell's
 * header, magic and length before handing the cell to the visitor, so cells ahead of a damaged one
 * are still delivered. The returned Walked tells a cut file, a bad magic and a stop by the visitor
 * apart.
 */
#include "CRamDumpCells.h"

#include "LittleEndian.h"
#include "storage/CRamDumpLayout.h"

#include <fmt/format.h>

bool CRamDumpCells::IsContainer(std::span<const uint8_t> file)
{
    return file.size() >= 4 && LoadLe32(file, 0) == CRamDumpLayout::kFileMagic;
}

uint16_t CRamDumpCells::Format(std::span<const uint8_t> file)
{
    // A file too short to hold the field yields 0.
    return file.size() >= 8 ? LoadLe16(file, 6) : 0;
}

CRamDumpCells::Walked CRamDumpCells::Walk(std::span<const uint8_t> file, const Visit& visit)
{
    Walked walked;
    if (file.size() < CRamDumpLayout::kFileHeaderSize) {
        walked.end = WalkEnd::cut;
        walked.message = fmt::format("The dump's file header is cut short: {} of {} bytes", file.size(),
                                     CRamDumpLayout::kFileHeaderSize);
        return walked;
    }
    const unsigned cells = LoadLe16(file, 8);
    size_t pos = CRamDumpLayout::kFileHeaderSize;
    for (unsigned i = 0; i < cells; ++i) {
        // pos starts within the file and moves only past data already checked, so this subtraction
        // cannot wrap.
        if (file.size() - pos < CRamDumpLayout::kRegionHeaderSize) {
            walked.end = WalkEnd::cut;
            walked.message = fmt::format("Cell {} of {}: its header lies beyond the end of the file ({} bytes)", i,
                                         cells, file.size());
            return walked;
        }
        // The fields are loaded before the magic is tested because the bad-magic message quotes
        // them.
        Cell cell;
        cell.index = i;
        cell.start = LoadLe32(file, pos + 4);
        cell.length = LoadLe32(file, pos + 8);
        cell.regionId = LoadLe32(file, pos + 24);
        cell.loadAddress = LoadLe32(file, pos + 28);
        if (LoadLe32(file, pos) != CRamDumpLayout::kRegionMagic) {
            walked.end = WalkEnd::badMagic;
            walked.message =
                fmt::format("Can't find cell magic, cell addr: 0x{:08x}, len : {}, id:{}", cell.start, cell.length, i);
            return walked;
        }
        const size_t data = pos + CRamDumpLayout::kRegionHeaderSize;
        if (file.size() - data < cell.length) {
            walked.end = WalkEnd::cut;
            walked.message = fmt::format("Cell {} (0x{:08x}, {} bytes) runs past the end of the file ({} bytes)", i,
                                         cell.start, cell.length, file.size());
            return walked;
        }
        // The cell's data is a view into file, valid only while those bytes stay in memory.
        cell.data = file.subspan(data, cell.length);
        // A visitor returning false ends the walk with stopped set and no message; later cells are
        // not checked.
        if (!visit(cell)) {
            walked.stopped = true;
            return walked;
        }
        pos = data + cell.length;
    }
    return walked;
}
