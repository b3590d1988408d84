/*
 * Narrows a byte range to its whole pages and passes them to madvise, whose result is ignored.
 */
#include "CPageAdvice.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

// madvise on the whole pages of [begin, begin + size).
void Advise(void* begin, size_t size, int advice)
{
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(begin);
    // The start rounds up and the end down, so neighbours sharing a page are untouched: with
    // 4096-byte pages, 5000 to 13000 becomes 8192 to 12288.
    const uintptr_t from = (start + page - 1) & ~(page - 1);
    const uintptr_t to = (start + size) & ~(page - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, advice);
}

} // namespace

void CPageAdvice::PreferHugePages(void* begin, size_t size)
{
    Advise(begin, size, MADV_HUGEPAGE);
}

void CPageAdvice::Release(void* begin, size_t size)
{
    Advise(begin, size, MADV_DONTNEED);
}
