#pragma once
#include <string>

// The window of a multi-file merge (CMultiFileMerge). Called on the merge's worker thread;
// it only posts to the window and must not call back into the merge.
class IMultiFileMergeView {
public:
    // The merge into target ended; error says which file and why when it failed.
    virtual void PostMergeDone(bool merged, const std::string& target, const std::string& error) = 0;

protected:
    ~IMultiFileMergeView() = default;
};
