#include "CTimeLabels.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>

namespace {

// Truncates toward zero like a C cast; out of range and NaN count as negative (no label).
template <typename Int>
Int TruncatedMilliseconds(double seconds)
{
    const double ms = seconds * 1000.0;
    // -min is 2^31 or 2^63 exactly: every double below it truncates into the type.
    if (!(ms > static_cast<double>(std::numeric_limits<Int>::min())) ||
        !(ms < -static_cast<double>(std::numeric_limits<Int>::min())))
        return -1;
    return static_cast<Int>(ms);
}

} // namespace

std::string CTimeLabels::SysTime(double seconds)
{
    const auto ms = TruncatedMilliseconds<std::int64_t>(seconds);
    if (ms < 0)
        return "N/A";
    const std::time_t whole = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    if (!gmtime_r(&whole, &utc))
        return "N/A";
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d\n%d:%d:%d.%d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

std::string CTimeLabels::Duration(double seconds)
{
    const auto ms = TruncatedMilliseconds<std::int32_t>(seconds);
    if (ms < 0)
        return "N/A";
    char text[64];
    std::snprintf(text, sizeof text, "%d:%d:%d.%d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}
