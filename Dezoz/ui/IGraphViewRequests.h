#pragma once
#include "ui/WindowMessage.h"

#include <cstdint>
#include <string>
#include <vector>

class CWindowMessageMap;
class QObject;

constexpr unsigned WM_GRAPH_SHOW_SERIES = WM_USER + 100; // wParam layout; lParam const std::string* series
constexpr unsigned WM_GRAPH_SHOW_GROUP = WM_USER + 106;  // wParam layout; lParam const std::vector<std::string>*
constexpr unsigned WM_GRAPH_SHOW_APM = WM_USER + 107;    // wParam layout; lParam const std::string* "APM"

// The requests the main window sends a graph viewer's view: show one series, a group (its
// name first, then its series) or the APM graph, laid out in a grid given by the layout word
// (rows in the high 16 bits, columns in the low). Sent, never posted: the texts only live for
// the call. The view implements the handlers and binds them into its message map; the
// senders and BindMessages are the only code that packs or unpacks the parameters.
class IGraphViewRequests {
public:
    virtual ~IGraphViewRequests();

    virtual LRESULT OnShowSeries(uint32_t layout, const std::string& series) = 0;
    virtual LRESULT OnShowGroup(uint32_t layout, const std::vector<std::string>& nameAndSeries) = 0;
    virtual LRESULT OnShowApm(uint32_t layout, const std::string& name) = 0;

    static LRESULT SendShowSeries(QObject* view, uint32_t layout, const std::string& series);
    static LRESULT SendShowGroup(QObject* view, uint32_t layout, const std::vector<std::string>& nameAndSeries);
    static LRESULT SendShowApm(QObject* view, uint32_t layout);

    static void BindMessages(CWindowMessageMap& map, IGraphViewRequests& handler);
};
