#pragma once
#include <string>
#include <vector>

// The AT command channel of the audio module's device slot (2): whether its link is up, and
// one command sent with the line end given (CR, or none for the image's data line) and its
// reply lines collected; the result is the channel's (0 done, 1 time-out, 2 bad argument,
// 8 no channel, 9 not connected). One caller at a time: the edit controller's worker.
class IAudioAtLink {
public:
    enum LineEnd : unsigned { lineEndNone = 0, lineEndCr = 1 };

    virtual ~IAudioAtLink() = default;
    virtual bool IsAlive() = 0;
    virtual int SendATAndWait(const std::string& command, std::vector<std::string>& replies, int timeoutMs,
                              LineEnd lineEnd) = 0;
};
