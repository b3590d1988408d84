#pragma once
// The shared database (reader 0) with only a version line, so that trace messages are read as
// the chip type asked for. Loaded again only when the chip type changes.
#include "FuzzSupport.h"

#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"

#include <cstdlib>
#include <string>

namespace fuzzsupport {

inline constexpr int kChipTypes[] = {0, 20, 100, 200};

inline void UseChipType(int chip)
{
    static int loaded = -1;
    if (chip == loaded)
        return;
    CDataReader* reader = CDataReader::Instance(0);
    if (!reader->HasKey()) {
        CDatabaseKey key;
        if (!CDatabaseKey::FromHex("03d0327ed97f83b269d026741893e005", key))
            std::abort();
        reader->SetKey(key);
    }
    static int version = 0;
    const std::string text = "DbVersion\n" + std::to_string(++version) + "," + std::to_string(chip) + "\n<end>\n";
    if (!reader->LoadDataBase(Folder().Put("chip.txt", text)))
        std::abort();
    loaded = chip;
}

} // namespace fuzzsupport
