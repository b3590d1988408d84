/*
 * Builds a cell that keeps a nonzero length even when bytes is null, so that Storable() then
 * reports false.
 */
#include "tlv_cell.h"

namespace tlv {

tlv_cell::tlv_cell(uint32_t cellType, uint32_t cellLength, const uint8_t* bytes)
    : type(cellType), length(cellLength)
{
    if (bytes && cellLength > 0)
        value.assign(bytes, bytes + cellLength);
}

} // namespace tlv
