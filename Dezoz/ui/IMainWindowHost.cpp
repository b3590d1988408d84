/*
 * Keeps a process-wide list of main windows and maps the contract's messages to calls on a host.
 * Attach appends and Detach removes, so detaching the latest host makes the one before it current
 * again. The list holds plain pointers it does not own: a host must be detached before it is
 * destroyed.
 */
#include "IMainWindowHost.h"

#include "CWindowMessageMap.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Main windows in the order they were attached (normally one; tests make several).
struct HostList {
    std::mutex mutex;
    std::vector<IMainWindowHost*> hosts;
};

HostList& Hosts()
{
    // Built on first use, so it is ready even for a caller that runs during static initialization.
    static HostList list;
    return list;
}

} // namespace

IMainWindowHost::~IMainWindowHost() = default;

IMainWindowHost* IMainWindowHost::Current()
{
    HostList& list = Hosts();
    std::lock_guard lock(list.mutex);
    // The lock covers the list only; it does not keep the returned host alive.
    return list.hosts.empty() ? nullptr : list.hosts.back();
}

void IMainWindowHost::Attach(IMainWindowHost* host)
{
    if (!host)
        return;
    HostList& list = Hosts();
    std::lock_guard lock(list.mutex);
    // Attaching a host again moves it to the end without a duplicate: A, B and then A gives B, A.
    std::erase(list.hosts, host);
    list.hosts.push_back(host);
}

void IMainWindowHost::Detach(IMainWindowHost* host)
{
    HostList& list = Hosts();
    std::lock_guard lock(list.mutex);
    std::erase(list.hosts, host);
}

void IMainWindowHost::BindMessages(CWindowMessageMap& map, IMainWindowHost& host)
{
    map.On(WM_MAINFRM_GETMENU, [&host](WPARAM, LPARAM) {
        return reinterpret_cast<LRESULT>(host.OnGetMainMenu());
    });
    map.On(WM_MAINFRM_TOOLBAR, [&host](WPARAM w, LPARAM l) {
        return static_cast<LRESULT>(host.OnToolBarRequest(reinterpret_cast<QToolBar*>(w), static_cast<int>(l)));
    });
    map.On(WM_MAINFRM_ACTIVATE_FRAME, [&host](WPARAM, LPARAM l) {
        return static_cast<LRESULT>(host.OnActivateTabbedView(reinterpret_cast<QWidget*>(l)));
    });
    map.On(WM_MAINFRM_REGISTER_PANE, [&host](WPARAM w, LPARAM) {
        const auto* pane = reinterpret_cast<const PANE_INFO*>(w);
        // A null record gets 1, the answer for a pane that could not be made.
        return static_cast<LRESULT>(pane ? host.OnRegisterPane(*pane) : 1);
    });
    map.On(WM_MAINFRM_UNREGISTER_PANE, [&host](WPARAM, LPARAM l) {
        const auto* name = reinterpret_cast<const char*>(l);
        // A std::string cannot be built from a null pointer, so a missing name becomes an empty
        // one.
        return static_cast<LRESULT>(host.OnUnregisterPane(name ? name : ""));
    });
}
