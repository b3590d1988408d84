#pragma once
#include <string>

// One device entry of a log's header. The value and the text mean what the writer wants;
// the default entry carries 1 and the header's hex text.
class CDeviceInfo {
public:
    CDeviceInfo() = default;
    CDeviceInfo(int device, int value, std::string text) : m_device(device), m_value(value), m_text(std::move(text)) {}

    bool operator==(const CDeviceInfo&) const = default;

    int m_device = 0;
    int m_value = 0;
    std::string m_text;
};
