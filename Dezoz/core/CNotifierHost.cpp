/*
 * Passes messages to a replaceable notifier, which at first only writes them to the log. The mutex
 * guards the pointer, and null is never stored, so Show needs no check.
 */
#include "CNotifierHost.h"

#include "CLog.h"

namespace {
class CLogNotifier : public INotifier {
public:
    void ShowMessage(const std::string& text, const std::string& caption, Icon icon) override
    {
        const int level = icon == Error ? LL_ERROR : icon == Warning ? LL_WARNING : LL_INFO;
        CLog::GetInstance().LogFunction(level, "MessageBox", 0, caption + ": " + text);
    }
};
} // namespace

CNotifierHost& CNotifierHost::Instance()
{
    static CNotifierHost host;
    return host;
}

CNotifierHost::CNotifierHost() : m_notifier(std::make_shared<CLogNotifier>()) {}

void CNotifierHost::Set(std::shared_ptr<INotifier> notifier)
{
    std::lock_guard lock(m_mutex);
    m_notifier = notifier ? std::move(notifier) : std::make_shared<CLogNotifier>();
}

void CNotifierHost::Show(const std::string& text, const std::string& caption, INotifier::Icon icon)
{
    // This copy keeps the notifier alive if Set replaces it while the unlocked call runs.
    std::shared_ptr<INotifier> n;
    {
        std::lock_guard lock(m_mutex);
        n = m_notifier;
    }
    n->ShowMessage(text, caption, icon);
}
