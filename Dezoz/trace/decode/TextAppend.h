#pragma once
// Appending formatted text to a std::string without the cost of an iterator adapter: the
// text is formatted into a stack buffer first. For .cpp files of the trace folder only.
#include <fmt/compile.h>
#include <fmt/format.h>

#include <charconv>
#include <string>

namespace texts {

template <class S, class... Args>
inline void Append(std::string& out, const S& format, const Args&... args)
{
    fmt::memory_buffer buffer;
    fmt::format_to(std::back_inserter(buffer), format, args...);
    out.append(buffer.data(), buffer.size());
}

template <class T>
inline void AppendNumber(std::string& out, T value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

} // namespace texts
