#pragma once
#include "BaseMessage.h"

#include <memory>
#include <string>

// One graph point as the analyser plug-in gave it: where it lies, its colour and its texts
// (empty when the plug-in gave none). Most points have no text: theirs take no room beyond
// one pointer, so that a loaded log's points stay small.
class GxPtMessage : public BaseMessage {
public:
    double m_x = 0;
    double m_y = 0;
    int m_color = 0;

    const std::string& Tooltip() const { return m_texts ? m_texts->tooltip : None(); } // shown in the tooltip
    const std::string& Label() const { return m_texts ? m_texts->label : None(); }     // drawn at the point
    const std::string& Extra() const { return m_texts ? m_texts->extra : None(); }     // carried along
    void SetTexts(std::string tooltip, std::string label, std::string extra)
    {
        if (tooltip.empty() && label.empty() && extra.empty())
            m_texts.reset();
        else
            m_texts = std::make_unique<const Texts>(Texts{std::move(tooltip), std::move(label), std::move(extra)});
    }

private:
    struct Texts {
        std::string tooltip, label, extra;
    };
    static const std::string& None()
    {
        static const std::string none;
        return none;
    }

    std::unique_ptr<const Texts> m_texts;
};
