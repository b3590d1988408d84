#pragma once

// Tells whether a device's RAM dump is being captured. While one is, the version query starts
// no new query: the device is in dump mode and takes no AT commands. The RAM dump supervisor
// implements it.
class IRamDumpActivity {
public:
    virtual bool IsDumping() const = 0;

protected:
    ~IRamDumpActivity() = default;
};
