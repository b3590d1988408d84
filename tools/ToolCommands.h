#pragma once
// One function per zirk-tool command; each takes the arguments after the command name
// and returns the process exit code (0 done, 1 failed, 2 wrong use).
#include <string>
#include <vector>

using ToolArgs = std::vector<std::string>;

int CmdConfig(const ToolArgs& args);
int CmdCrc16(const ToolArgs& args);
int CmdAsn1Decode(const ToolArgs& args);
int CmdDbMake(const ToolArgs& args);
int CmdDbDump(const ToolArgs& args);
int CmdDbVersion(const ToolArgs& args);
int CmdLog(const ToolArgs& args);
int CmdIndex(const ToolArgs& args);
int CmdTdf(const ToolArgs& args);
int CmdAudioNvm(const ToolArgs& args);
int CmdAddrLookup(const ToolArgs& args);
