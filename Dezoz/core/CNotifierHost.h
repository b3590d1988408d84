#pragma once
#include "INotifier.h"

#include <memory>
#include <mutex>

// The process's current notifier.
class CNotifierHost {
public:
    static CNotifierHost& Instance();
    // Replaces the notifier; null restores the default that only logs.
    void Set(std::shared_ptr<INotifier> notifier);
    void Show(const std::string& text, const std::string& caption = "ZIRK",
              INotifier::Icon icon = INotifier::Warning);

private:
    CNotifierHost();
    std::mutex m_mutex;
    std::shared_ptr<INotifier> m_notifier;
};
