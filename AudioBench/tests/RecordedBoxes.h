#pragma once
// Message boxes kept as texts, from any thread: the audio module's tests read what it told.
#include "core/INotifier.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace audiotest {

// Boxes kept as texts, from any thread.
class RecordedBoxes : public INotifier {
public:
    void ShowMessage(const std::string& text, const std::string&, Icon) override
    {
        std::lock_guard lock(m_mutex);
        m_boxes.push_back(text);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_boxes, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_boxes;
};

} // namespace audiotest
