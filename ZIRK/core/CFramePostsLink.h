#pragma once
#include "IMainFramePosts.h"

#include <functional>
#include <mutex>

// The core's way to the main window: the window attaches its IMainFramePosts while it
// exists and detaches it before it goes. Posts made while no window is attached are
// dropped (their IMC messages keep only the caller's reference). Detach waits for a post
// under way, so none reaches a window that is going. Any thread.
class CFramePostsLink {
public:
    void Attach(IMainFramePosts* window);
    void Detach();

    // Runs the call on the attached window; false when none is attached.
    bool With(const std::function<void(IMainFramePosts&)>& call);

private:
    std::mutex m_mutex;
    IMainFramePosts* m_window = nullptr;
};
