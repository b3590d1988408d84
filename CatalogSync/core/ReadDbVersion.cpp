/*
 * Reads the version through CDataReader and folds its errors into -1; the chip type is read along
 * and dropped.
 */
#include "ReadDbVersion.h"

#include "database/CDataReader.h"

int ReadDbVersion(const std::string& path)
{
    uint32_t version = 0;
    EChipType chip{};
    if (CDataReader::ReadVersion(path, version, chip) != CDataReader::DB_NO_ERROR)
        return -1;
    return static_cast<int>(version);
}
