#pragma once
#include <string>
#include <vector>

class CImcBulidIn;

// The logs the audio module reads online: up to count of the newest logs from the log loader
// (6031 as a list, oldest first), without those of 4 bytes or less, which hold no record (each
// one an ERROR line). False, and logs untouched, when the loader did not answer.
bool NewestAudioLogs(CImcBulidIn& requests, int count, std::vector<std::string>& logs);
