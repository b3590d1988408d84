/*
 * Carries graph requests as window messages. Each sender puts the layout in wParam and the address
 * of its text or list in lParam; the lambdas bound by BindMessages turn them back and call the
 * handler. SendWindowMessage returns only after the handler has run, so the caller's object is
 * still alive when it is read.
 */
#include "IGraphViewRequests.h"

#include "ui/CWindowMessageEvent.h"
#include "ui/CWindowMessageMap.h"

namespace {

// The message carries the address of a std::string, so the name needs to be an object of that
// type.
const std::string kApm = "APM";

} // namespace

IGraphViewRequests::~IGraphViewRequests() = default;

LRESULT IGraphViewRequests::SendShowSeries(QObject* view, uint32_t layout, const std::string& series)
{
    return SendWindowMessage(view, WM_GRAPH_SHOW_SERIES, layout, reinterpret_cast<LPARAM>(&series));
}

LRESULT IGraphViewRequests::SendShowGroup(QObject* view, uint32_t layout, const std::vector<std::string>& nameAndSeries)
{
    return SendWindowMessage(view, WM_GRAPH_SHOW_GROUP, layout, reinterpret_cast<LPARAM>(&nameAndSeries));
}

LRESULT IGraphViewRequests::SendShowApm(QObject* view, uint32_t layout)
{
    return SendWindowMessage(view, WM_GRAPH_SHOW_APM, layout, reinterpret_cast<LPARAM>(&kApm));
}

void IGraphViewRequests::BindMessages(CWindowMessageMap& map, IGraphViewRequests& handler)
{
    // The lambdas hold the handler by reference: it must outlive every dispatch through the map.
    map.On(WM_GRAPH_SHOW_SERIES, [&handler](WPARAM w, LPARAM l) {
        const auto* series = reinterpret_cast<const std::string*>(l);
        // A null lParam reaches the handler as an empty string.
        return handler.OnShowSeries(static_cast<uint32_t>(w), series ? *series : std::string());
    });
    map.On(WM_GRAPH_SHOW_GROUP, [&handler](WPARAM w, LPARAM l) {
        const auto* list = reinterpret_cast<const std::vector<std::string>*>(l);
        return handler.OnShowGroup(static_cast<uint32_t>(w), list ? *list : std::vector<std::string>());
    });
    map.On(WM_GRAPH_SHOW_APM, [&handler](WPARAM w, LPARAM l) {
        const auto* name = reinterpret_cast<const std::string*>(l);
        return handler.OnShowApm(static_cast<uint32_t>(w), name ? *name : std::string());
    });
}
