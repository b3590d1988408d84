#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The bookmark store's listener (CBookmarkStore): the frame's list and the bookmark list
// dialog. Every call comes on the user-interface thread, after the store changed (or was
// asked to). Numbers are whole 64-bit message numbers.
class IBookmarkEvoker {
public:
    // The answer to "the bookmark file is held by another process".
    enum class SaveAnswer { none, retry, cancel };

    virtual ~IBookmarkEvoker() = default;

    // A batch was added (the numbers added), or the bookmark file was loaded (null: any
    // bookmark may have changed).
    virtual void OnBookmarksAdded(const std::vector<uint64_t>* numbers) = 0;
    virtual void OnBookmarkAdded(uint64_t number) = 0;
    // Every number asked for, also those that were not bookmarked.
    virtual void OnBookmarksRemoved(const std::vector<uint64_t>& numbers) = 0;
    virtual void OnBookmarkRemoved(uint64_t number) = 0;
    virtual void OnBookmarksCleared() = 0;
    virtual void OnBookmarkRenamed(uint64_t /*number*/, const std::string& /*description*/) {}
    virtual void OnGotoBookmark(uint64_t /*number*/) {}
    // Another process holds the bookmark file, so it cannot be replaced: the window asks the
    // user text with Retry and Cancel. The first listener that answers decides; none gives up.
    virtual SaveAnswer OnBookmarkSaveRefused(const std::string& /*text*/) { return SaveAnswer::none; }
};
