#pragma once
#include <atomic>
#include <vector>

// The three device slots: which devices are present, with which protocol (1 = the
// omnitrace trace protocol, -1 absent), and whether each is enabled. Device numbers
// outside 0 to 2 change nothing and are answered with 0.
class CDeviceIDFilter {
public:
    static constexpr int kDevices = 3;

    static CDeviceIDFilter& Instance();

    CDeviceIDFilter(const CDeviceIDFilter&) = delete;
    CDeviceIDFilter& operator=(const CDeviceIDFilter&) = delete;

    // Present and enabled, with its protocol.
    void AddDeviceID(int device, int protocol);
    void DeleteDeviceID(int device);
    void SetDeviceState(int device, int enabled);
    void RemoveAllDeviceID();
    int IsDeviceIDExist(int device) const;
    // 1 when the device's protocol is the omnitrace protocol.
    int IsProtocolDevice(int device) const;
    // 1 for a device that is not present; else its enabled flag.
    int IsDeviceEnabled(int device) const;
    // Appends the enabled devices in ascending order (without clearing devices first);
    // returns the vector's whole length.
    int GetEnabledDevices(std::vector<int>& devices) const;

private:
    CDeviceIDFilter();
    static bool Valid(int device) { return device >= 0 && device < kDevices; }

    std::atomic<int> m_protocol[kDevices];
    std::atomic<int> m_present[kDevices];
    std::atomic<int> m_enabled[kDevices];
};
