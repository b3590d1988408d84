/*
 * Turns a received byte stream into checked frames and counts what it drops. Feed appends to one
 * buffer and runs Parse, which seeks the sync pair, has TryFrame judge the bytes there and erases
 * what is settled. An unfinished frame stays at the front until more bytes come or Idle gives it
 * up. The handler runs inside Parse while the buffer is in use, so it must not call Feed, Idle or
 * Reset on the same decoder.
 */
#include "CFrameDecoder.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t Get32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

uint16_t Get16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

// A separate load and store loses no count only while one thread does the counting; other threads
// may read the counters meanwhile.
void Add(std::atomic<uint64_t>& counter, uint64_t n)
{
    counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

} // namespace

CFrameDecoder::CFrameDecoder(Handler handler) : m_handler(std::move(handler)) {}

CFrameDecoder::Stats CFrameDecoder::GetStats() const
{
    Stats s;
    s.frames = m_frames.load(std::memory_order_relaxed);
    s.corruptFrames = m_corrupt.load(std::memory_order_relaxed);
    s.truncatedFrames = m_truncated.load(std::memory_order_relaxed);
    s.skippedBytes = m_skipped.load(std::memory_order_relaxed);
    return s;
}

void CFrameDecoder::Feed(const uint8_t* bytes, size_t count)
{
    if (count == 0)
        return;
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
    Parse();
}

// Acts only when Parse left a checked header with its frame incomplete; a shorter piece stays
// buffered. Parse may then meet a further unfinished frame and set the flag again, which takes
// another Idle.
void CFrameDecoder::Idle()
{
    if (!m_waitingForRest)
        return;
    // The frame at the front was cut short: look for the next one inside what came after its start.
    Add(m_truncated, 1);
    Add(m_skipped, 1);
    m_buffer.erase(m_buffer.begin());
    m_waitingForRest = false;
    Parse();
}

void CFrameDecoder::Reset()
{
    m_buffer.clear();
    m_waitingForRest = false;
}

CFrameDecoder::Step CFrameDecoder::TryFrame(size_t at)
{
    const uint8_t* h = m_buffer.data() + at;
    const size_t available = m_buffer.size() - at;
    if (available < CLinkFrame::kHeaderSize)
        return Step::NeedMore;
    const uint8_t kind = h[2];
    const uint32_t length = Get32(h + 4);
    const uint32_t max = CLinkFrame::MaxData(kind);
    // Byte 12 is a message's log source and reserved in a control frame: a control frame with
    // it set was not written by a link of ours, and could not be passed on as it came.
    const bool reservedSet = h[13] != 0 || (kind != CLinkFrame::KIND_MESSAGE && h[12] != 0);
    // Without the header CRC a garbled length could keep the decoder waiting for bytes that never
    // come. An unknown kind has a maximum of 0 and ends here too.
    if (max == 0 || length > max || reservedSet || Get16(h + 14) != CLinkFrame::Crc(h, 14))
        return Step::Damaged;
    const size_t total = CLinkFrame::kOverhead + length;
    if (available < total)
        return Step::NeedMore;
    const uint8_t* data = h + CLinkFrame::kHeaderSize;
    if (Get16(data + length) != CLinkFrame::Crc(data, length))
        return Step::Damaged;

    CLinkFrame frame;
    frame.kind = kind;
    frame.code = h[3];
    frame.length = length;
    frame.stamp = Get32(h + 8);
    frame.logSource = h[12];
    frame.data = length > 0 ? data : nullptr;
    Add(m_frames, 1);
    m_handler(frame);
    return Step::Delivered;
}

void CFrameDecoder::Parse()
{
    size_t pos = 0;
    m_waitingForRest = false;
    const uint8_t sync[2] = {CLinkFrame::kSync0, CLinkFrame::kSync1};
    while (pos < m_buffer.size()) {
        // The next frame start; a lone first sync byte at the end may begin one.
        auto begin = m_buffer.begin() + static_cast<std::ptrdiff_t>(pos);
        auto found = std::search(begin, m_buffer.end(), sync, sync + 2);
        size_t start = static_cast<size_t>(found - m_buffer.begin());
        // With no pair found, a last byte equal to kSync0 is kept: of 11 22 A5 two bytes are
        // skipped and A5 waits for the next Feed.
        if (found == m_buffer.end())
            start = m_buffer.back() == CLinkFrame::kSync0 ? m_buffer.size() - 1 : m_buffer.size();
        Add(m_skipped, start - pos);
        pos = start;
        if (pos >= m_buffer.size() || found == m_buffer.end())
            break;

        const Step step = TryFrame(pos);
        if (step == Step::NeedMore) {
            m_waitingForRest = m_buffer.size() - pos >= CLinkFrame::kHeaderSize;
            break;
        }
        if (step == Step::Delivered) {
            pos += CLinkFrame::kOverhead + Get32(m_buffer.data() + pos + 4);
        } else {
            // Only the first byte is counted here; the next search adds the others up to the next
            // sync pair, so a bad 28-byte frame followed by a good one gives 1 + 27 skipped if no
            // pair lies inside it.
            Add(m_corrupt, 1);
            Add(m_skipped, 1);
            pos += 1;
        }
    }
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(pos));
}
