#pragma once

// The audio path pane's state as the edit controller changes it: the pane rereads the image
// (the refresh), and one module button shows active or bypassed. The audio path dialog
// implements it; without the pane the controller is given none.
//
// Threading: called on the user-interface thread only.
class IAudioPathState {
public:
    // The image changed as a whole (a device read, a mode switch, another mode value).
    virtual void Refresh() = 0;
    // The button's block is active (bypass 0) or bypassed; the pane changes its flag and
    // pictures when they differ.
    virtual void SetModuleActive(int buttonId, bool active) = 0;

protected:
    ~IAudioPathState() = default;
};
