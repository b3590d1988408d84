#pragma once
#include <string>

// The version of a database text, from its version section: the line after a "DbVersion"
// line (letter case ignored) begins with the version in decimal, before an optional comma
// and the chip type; a "<end>" there closes an empty section and the search goes on. -1 for
// an empty path, a file that cannot be read, and a text without a version (a version of
// 0xffffffff reads as -1 too). Reads the file: call it off the user-interface thread, or
// where a short read is the call's point (the entry point's first look). Any thread.
int ReadDbVersion(const std::string& path);
