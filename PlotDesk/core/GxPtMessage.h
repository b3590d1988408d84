#pragma once
#include "BaseMessage.h"

#include <optional>
#include <string>

// One graph point as the analyser plug-in gave it: where it lies, its colour and its texts
// (absent when the plug-in gave an empty one).
class GxPtMessage : public BaseMessage {
public:
    double m_x = 0;
    double m_y = 0;
    int m_color = 0;
    std::optional<std::string> m_tooltip; // shown in the point's tooltip
    std::optional<std::string> m_label;   // drawn at the point
    std::optional<std::string> m_extra;   // carried along
};
