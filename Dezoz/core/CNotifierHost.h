#pragma once
#include "INotifier.h"

#include <memory>
#include <mutex>

// The process's current notifier; as an INotifier it hands every message to the one current
// when it is shown, so what holds it keeps following a later Set.
class CNotifierHost : public INotifier {
public:
    static CNotifierHost& Instance();
    // Replaces the notifier; null restores the default that only logs.
    void Set(std::shared_ptr<INotifier> notifier);
    void Show(const std::string& text, const std::string& caption = "ZIRK",
              INotifier::Icon icon = INotifier::Warning);
    void ShowMessage(const std::string& text, const std::string& caption, Icon icon) override
    {
        Show(text, caption, icon);
    }

private:
    CNotifierHost();
    std::mutex m_mutex;
    std::shared_ptr<INotifier> m_notifier;
};
