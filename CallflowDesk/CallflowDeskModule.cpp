// The module's entry points, Init and Term, the only names it exports: the composition point
// where the viewer's services are looked up once and handed down.
#include "CCallflowDeskDoc.h"
#include "CCallflowDeskFrm.h"
#include "CCallflowDeskView.h"
#include "CallflowDeskManager.h"
#include "common/CDocumentTemplate.h"
#include "core/CImcBulidIn.h"
#include "core/CLog.h"
#include "core/CNotifierHost.h"
#include "core/CXMLAdapter.h"
#include "database/CBankWrapper.h"
#include "database/CCustomizedFavorite.h"
#include "storage/CDiskManager.h"
#include "trace/filter/CFilterMgr.h"
#include "trace/road/CMessageDispatcher.h"
#include "ui/CUseCustomResource.h"

#include <QToolBar>

#include <exception>
#include <memory>

#define ZIRK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Message boxes of the core go to the process's notifier.
class HostNotifier : public INotifier {
public:
    explicit HostNotifier(CNotifierHost& host) : m_host(host) {}
    void ShowMessage(const std::string& text, const std::string& caption, Icon icon) override
    {
        m_host.Show(text, caption, icon);
    }

private:
    CNotifierHost& m_host;
};

// What Init makes; it lives until the module is unloaded, after the host deleted the frames.
struct ModuleState {
    std::unique_ptr<HostNotifier> notifier;
    std::unique_ptr<CallflowDeskManager> manager;
};

ModuleState& State()
{
    static ModuleState state;
    return state;
}

void OpenTraceLog()
{
    CLog::GetInstance().Init(CImcBulidIn().GetFmtLogPath() + "/" + CallflowDeskManager::kName + ".log");
}

} // namespace

ZIRK_EXPORT int Init(int)
{
    ModuleState& state = State();
    if (state.manager)
        return state.manager->ToolBar() ? 1 : 0;
    try {
        OpenTraceLog();
        state.notifier = std::make_unique<HostNotifier>(CNotifierHost::Instance());
        const CallflowDeskServices services{*CMessageDispatcher::Instance(), CFilterMgr::Instance(),
                                            *CBankWrapper::Instance(0),     CCustomizedFavorite::Instance(),
                                            *state.notifier,                CXMLAdapter::Instance(),
                                            CDiskManager::Instance()};
        state.manager = std::make_unique<CallflowDeskManager>(services);
    } catch (const std::exception& e) {
        ZLOG_ERROR("the signalling viewer cannot start: %s", e.what());
        return 0;
    }
    CallflowDeskManager& manager = *state.manager;
    {
        CUseCustomResource resources(CallflowDeskManager::kModuleFile, __FILE__, __LINE__);
        auto* tpl = new CDocumentTemplate(
            CallflowDeskManager::kTemplateId, [] { return static_cast<CDocument*>(new CCallflowDeskDoc); },
            [&manager] { return static_cast<QWidget*>(new CCallflowDeskFrm(manager)); },
            [](CDocument& doc) { return static_cast<QWidget*>(new CCallflowDeskView(doc)); },
            CallflowDeskManager::kModuleFile, CallflowDeskManager::kName);
        tpl->SetMenuFactory([&manager] { return manager.MakeMenu(); });
        if (!manager.ModuleManager().RegisterDocTpl(tpl))
            delete tpl;
    }
    CUseCustomResource resources(CallflowDeskManager::kModuleFile, __FILE__, __LINE__);
    manager.ModuleManager().SetToolbarLoader(
        [&manager](unsigned id, QToolBar& toolbar) { return manager.LoadToolBar(id, toolbar); });
    QToolBar* toolbar = nullptr;
    if (!manager.ModuleManager().RegisterToolBar(CallflowDeskManager::kToolbarId, toolbar)) {
        delete toolbar;
        return 0;
    }
    manager.SetToolBar(toolbar);
    return 1;
}

ZIRK_EXPORT int Term(int)
{
    ModuleState& state = State();
    if (state.manager && state.manager->ToolBar()) {
        QToolBar* toolbar = state.manager->ToolBar();
        state.manager->ModuleManager().UnRegisterToolBar(toolbar);
        state.manager->SetToolBar(nullptr);
        delete toolbar;
    }
    CLog::GetInstance().Close();
    return 1;
}
