#include "IMainFrameMessages.h"

#include "ui/CWindowMessageEvent.h"
#include "ui/CWindowMessageMap.h"

IMainFrameMessages::~IMainFrameMessages() = default;

bool IMainFrameMessages::PostStartup(QObject* window)
{
    return PostWindowMessage(window, WM_MAINFRM_STARTUP);
}

LRESULT IMainFrameMessages::SendTitleSuffix(QObject* window, const std::string& suffix)
{
    return SendWindowMessage(window, WM_MAINFRM_TITLE_SUFFIX, 0, reinterpret_cast<LPARAM>(&suffix));
}

void IMainFrameMessages::BindMessages(CWindowMessageMap& map, IMainFrameMessages& handler)
{
    map.On(WM_MAINFRM_STARTUP, [&handler](WPARAM, LPARAM) { return handler.OnStartup(); });
    map.On(WM_MAINFRM_TITLE_SUFFIX, [&handler](WPARAM, LPARAM l) {
        const auto* suffix = reinterpret_cast<const std::string*>(l);
        return handler.OnTitleSuffix(suffix ? *suffix : std::string());
    });
}
