#pragma once
// Loading a database text for a zirk-tool command, and saying what the load found.
#include <string>

class CDataReader;

enum class DatabaseLoad {
    failed,     // no usable database: unreadable, or no version section
    incomplete, // loaded, but cut short or with lines that were dropped
    whole,
};

// Why path cannot be read as a text ("is a directory", "not a regular file (a FIFO)", the
// errno text); empty when it can.
std::string Unreadable(const std::string& path);

// Loads path into reader (its key set) and prints on stderr, prefixed "zirk-tool <command>: ",
// why it failed or what it lacks.
DatabaseLoad LoadDatabaseText(CDataReader& reader, const std::string& path, const char* command);
