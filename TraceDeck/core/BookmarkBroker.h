#pragma once
#include <cstdint>
#include <vector>

// Where the same-message scan (CSameBookmarkLoader) reports; the frame implements it by
// posting window messages to itself. Every call comes on the scan's thread. Positions and
// the range are whole 64-bit message numbers or differences between them.
class BookmarkBroker {
public:
    virtual ~BookmarkBroker() = default;

    // Messages read so far minus one, every 1,000 messages: the current number - first.
    virtual void OnSameBookmarkProgress(uint64_t position) = 0;
    virtual void OnSameBookmarkStarted(uint64_t first, uint64_t last) = 0;
    // The scan is over: the last number read - first (0 when it could not begin).
    virtual void OnSameBookmarkFinished(uint64_t position) = 0;
    // The numbers of the messages with the reference's id, ascending in file order; bookmark
    // says whether they are to be bookmarked or unbookmarked.
    virtual void OnSameBookmarkResults(const std::vector<uint64_t>& numbers, bool bookmark) = 0;
};
