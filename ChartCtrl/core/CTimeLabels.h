#pragma once
// Tick label texts of the two time axes; values are seconds.
// - SysTime: a calendar time in UTC, "%Y-%m-%d", a line break, then h:m:s.ms each written
//   plainly without padding ("1970-01-01\n0:0:0.0"); a negative value gives "N/A".
// - Duration: h:m:s.ms with the hours not wrapped at 24 ("100:0:0.0"); negative gives "N/A".
// Pure functions.
#include <string>

class CTimeLabels {
public:
    static std::string SysTime(double seconds);
    static std::string Duration(double seconds);
};
