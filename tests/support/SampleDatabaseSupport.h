#pragma once
// The sample signal database of the program folder, loaded into device 0's reader with the
// shipped key: what screenshot programs and widget tests decode with.
#include "database/CDataReader.h"
#include "database/CDatabaseKey.h"

#include <cstdio>
#include <string>

namespace zirktest {

inline bool LoadSampleDatabase(const std::string& programDir)
{
    CDatabaseKey key;
    std::string error;
    if (!CDatabaseKey::LoadFile(programDir + "/config/dbkey", key, error)) {
        std::fprintf(stderr, "no database key: %s\n", error.c_str());
        return false;
    }
    CDataReader& reader = *CDataReader::Instance(0);
    reader.SetKey(key);
    return reader.LoadDataBase(programDir + "/DB/reports.txt");
}

} // namespace zirktest
