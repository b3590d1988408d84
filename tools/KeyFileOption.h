#pragma once
#include "ToolCommands.h"

class CDatabaseKey;

// Takes "--key-file <path>" out of args and loads that key file: 0 when done; otherwise
// prints why and returns the exit code (1 unusable key file, 2 option missing).
int TakeKeyFileOption(ToolArgs& args, const char* command, CDatabaseKey& key);
