#pragma once
#include <string>

// The main program's product name and version, as its trace files and title show them.
std::string GetProductName();
std::string GetProductVersion();

// Looked up by the core library when it writes a trace file's header.
extern "C" const char* zirk_product_name();
extern "C" const char* zirk_product_version();
