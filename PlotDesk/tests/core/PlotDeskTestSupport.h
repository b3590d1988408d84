#pragma once
// What the graph viewer's core tests share: a notifier that keeps its boxes, a settings store
// in a folder of its own, and the folders of the test plug-ins and of the real one.
#include "core/CXMLAdapter.h"
#include "core/INotifier.h"

#include <ZirkTestSupport.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plotdesktest {

inline const std::string kPlugins = PLOTDESK_TEST_PLUGINS;
inline const std::string kAlpha = "libplotdesk_test_alpha.so";
inline const std::string kBeta = "libplotdesk_test_beta.so";

class RecordingNotifier : public INotifier {
public:
    void ShowMessage(const std::string& text, const std::string&, Icon) override
    {
        std::lock_guard lock(m_mutex);
        m_texts.push_back(text);
    }
    std::vector<std::string> Texts() const
    {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// A settings store of its own; offline unless told.
class Settings {
public:
    explicit Settings(bool online = false) : m_store(std::make_unique<CXMLAdapter>(m_dir / "zirk.xml"))
    {
        m_store->SetBool("Common\\IsOnline", online);
    }
    CXMLAdapter& Store() { return *m_store; }
    std::string Folder() const { return m_dir.Path(); }

private:
    zirktest::TempDir m_dir;
    std::unique_ptr<CXMLAdapter> m_store;
};

} // namespace plotdesktest
