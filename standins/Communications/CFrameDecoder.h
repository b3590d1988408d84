#pragma once
#include "CLinkFrame.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// Cuts a received byte stream into frames. A frame is delivered only when both of its
// checks hold and its reserved header bytes are zero; a damaged one is counted and the search
// for the next frame starts again one byte after its start, so frames that follow a damaged or
// cut-short one are still found.
// Bytes outside frames (line noise, the rest of a damaged frame) are counted and dropped.
class CFrameDecoder {
public:
    struct Stats {
        uint64_t frames = 0;          // delivered
        uint64_t corruptFrames = 0;   // a check failed
        uint64_t truncatedFrames = 0; // begun, then the line went quiet before the end
        uint64_t skippedBytes = 0;    // dropped while looking for a frame
    };
    // Called from Feed and Idle for each good frame; its data points into the decoder's
    // buffer and is valid only during the call.
    using Handler = std::function<void(const CLinkFrame&)>;

    explicit CFrameDecoder(Handler handler);

    void Feed(const uint8_t* bytes, size_t count);
    // The line has been quiet for a while: a frame that was begun will not be finished.
    void Idle();
    // Forgets what is buffered (the port was reopened); the counts stay.
    void Reset();

    // Bytes held for a frame not complete yet.
    size_t Pending() const { return m_buffer.size(); }
    Stats GetStats() const;

private:
    enum class Step { Delivered, Damaged, NeedMore };
    void Parse();
    Step TryFrame(size_t at);

    Handler m_handler;
    std::vector<uint8_t> m_buffer;
    bool m_waitingForRest = false; // the buffer starts with a good header whose frame is incomplete
    std::atomic<uint64_t> m_frames{0};
    std::atomic<uint64_t> m_corrupt{0};
    std::atomic<uint64_t> m_truncated{0};
    std::atomic<uint64_t> m_skipped{0};
};
