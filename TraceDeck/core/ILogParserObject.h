#pragma once
#include <cstdint>

// A listener of the text and CSV export (CTextLogSavedJob): its progress window, or anything
// else that shows how far an export is. Every call comes on the user-interface thread, in this
// order per run: start (once the first record is found), progress every 1,000 messages read,
// end. A run that fails before its first record has only the end. Numbers are whole 64-bit
// message numbers.
class ILogParserObject {
public:
    // What OnParseEnd reports.
    static constexpr int kFailed = 0;
    static constexpr int kSucceeded = 1;
    // The output could not be made; the job has already said so in a message box.
    static constexpr int kOutputFailed = -1;

    virtual ~ILogParserObject() = default;
    virtual void OnParseProgress(uint64_t number) = 0;
    virtual void OnParseStart(uint64_t from, uint64_t to) = 0;
    virtual void OnParseEnd(uint64_t last, int result) = 0;
};
