/*
 * Answers free-space queries from statvfs of the folder; on failure bytes stays unchanged.
 */
#include "CStatvfsProbe.h"

#include <sys/statvfs.h>

bool CStatvfsProbe::FreeBytes(const std::string& folder, uint64_t& bytes)
{
    struct statvfs st{};
    if (statvfs(folder.c_str(), &st) != 0)
        return false;
    // f_bavail counts units of f_frsize; the cast makes the multiplication 64-bit.
    bytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    return true;
}
