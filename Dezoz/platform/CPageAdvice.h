#pragma once
#include <cstddef>
#include <vector>

// Advice to the kernel about the pages of a large buffer of ours, e.g. a string's or a
// vector's storage. Only whole pages inside the range are affected; both calls are hints
// that may do nothing, and neither moves or frees the buffer.
class CPageAdvice {
public:
    // Buffers at least this large are worth the advice.
    static constexpr size_t kLarge = 4u << 20;

    // Back the range with huge pages when it is first touched: one fault per 2 MiB instead of
    // one per 4 KiB. Call before the buffer is written.
    static void PreferHugePages(void* begin, size_t size);
    // Give the range's pages back to the system: their bytes are no longer needed and read as
    // zeros from then on.
    static void Release(void* begin, size_t size);

    // v becomes count copies of value; storage it has to allocate for that prefers huge pages
    // when large.
    template <class T>
    static void Assign(std::vector<T>& v, size_t count, const T& value)
    {
        if (count > v.capacity()) {
            std::vector<T>().swap(v);
            v.reserve(count);
            if (count * sizeof(T) >= kLarge)
                PreferHugePages(v.data(), count * sizeof(T));
        }
        v.assign(count, value);
    }
};
