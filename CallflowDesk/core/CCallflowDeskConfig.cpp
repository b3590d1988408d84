/*
 * Moves the viewer's settings between the store and plain structs, and repairs values that would
 * spoil the window. Load reads flags, device, column widths, font and pane in turn, and judges the
 * widths as a set through FitsList, falling back to FitPercents. Save writes a snapshot back under
 * the same keys. Both catch the store's exceptions, so a failing store costs settings but does not
 * stop the caller.
 */
#include "CCallflowDeskConfig.h"

#include "core/CLog.h"
#include "core/CXMLAdapter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>

namespace {
const std::string kColumnWidth = "CallflowDesk\\columnwidth\\";
} // namespace

bool CCallflowDeskConfig::FitsList(const std::vector<int>& percents, size_t columns)
{
    // Checked first because the loop below indexes percents up to columns.
    if (columns == 0 || percents.size() < columns)
        return false;
    // Summed in 64 bits, since the entries may be any int. The last column's own width is left
    // out: 10, 15, 51 and 15 give 76, which is within 100 - 6 = 94.
    int64_t before = 0;
    for (size_t i = 0; i < columns; ++i) {
        if (percents[i] <= 0)
            return false;
        if (i + 1 < columns)
            before += percents[i];
    }
    return before <= 100 - kMinLastPercent;
}

std::vector<int> CCallflowDeskConfig::FitPercents(const std::vector<std::string>& headers)
{
    // Both layouts add up to 91: 10 + 15 + 15 + 51 without Type, 10 + 15 + 15 + 9 + 42 with it.
    // Slots beyond the headers stay 0.
    const bool typeColumn = std::find(headers.begin(), headers.end(), "Type") != headers.end();
    std::vector<int> percents(kColumns, 0);
    for (size_t i = 0; i < headers.size() && i < percents.size(); ++i) {
        const std::string& h = headers[i];
        percents[i] = h == "Index" ? 10 : h == "UETime" || h == "PCTime" ? 15 : h == "Type" ? 9
                      : h == "Message"                                  ? (typeColumn ? 42 : 51)
                                                                        : 10;
    }
    return percents;
}

std::vector<int> CCallflowDeskConfig::InsertPercent(std::vector<int> percents, size_t column, int percent)
{
    column = std::min(column, percents.size());
    percents.insert(percents.begin() + static_cast<std::ptrdiff_t>(column), percent);
    // Back to kColumns entries, so whatever was pushed past the end is dropped. Inserting 12 at 3
    // into 10, 15, 51, 15, 0 gives 10, 15, 51, 12, 15; the total is 103 and the 51 shrinks to 48.
    percents.resize(kColumns, 0);
    int total = 0;
    for (int p : percents)
        total += std::max(p, 0);
    auto widest = std::max_element(percents.begin(), percents.end());
    // Only one column gives way, so the total can stay above 100 once that column reaches
    // kMinLastPercent.
    if (total > 100 && widest != percents.end())
        *widest = std::max(*widest - (total - 100), kMinLastPercent);
    return percents;
}

int CCallflowDeskConfig::StoredDevice(int value)
{
    if ((value >= 0 && value <= 2) || value == kNoDevice)
        return value;
    ZLOG_WARNING("stored current device %d is no device; device 0 is used", value);
    return 0;
}

void CCallflowDeskConfig::Load(CXMLAdapter& config, const std::vector<std::string>& headers, Settings& settings)
{
    try {
        settings.offline = !config.GetBool("Common\\IsOnline", false);
        settings.triggerDuplicate = config.GetBool("Common\\TriggerDuplicate", false);
        settings.currentDevice = StoredDevice(config.GetInt("CallflowDesk\\CurrentDeviceID", 0));
        // Offline the key is not read and cacheTextLog keeps the caller's value.
        if (!settings.offline)
            settings.cacheTextLog = config.GetBool("CallflowDesk\\cachetxtlog", false);
        for (size_t i = 0; i < headers.size() && i < settings.percents.size(); ++i) {
            if (headers[i].empty())
                continue;
            // A missing key reads as 0, which is not accepted, so the percentage already in
            // settings stays.
            const int value = config.GetInt(kColumnWidth + headers[i], 0);
            if (IsAcceptedPercent(value))
                settings.percents[i] = value;
        }
        // Without headers FitsList would fail and FitPercents would replace the caller's widths
        // with zeros.
        if (!headers.empty() && !FitsList(settings.percents, std::min(headers.size(), settings.percents.size()))) {
            ZLOG_NOTICE("the stored column widths leave a column outside the list; the fitted widths are used");
            settings.percents = FitPercents(headers);
        }
        settings.fontSize = FontSize(config.GetInt("Common\\UIFontSize", kDefaultFontSize));
        settings.fontName = config.GetText("Common\\UIFontName", kDefaultFontName);
        settings.paneWidth = config.GetInt("CallflowDesk\\Pane\\W", 200);
        settings.paneVisible = config.GetBool("CallflowDesk\\Pane\\Visible", false);
        settings.paneAutoHide = config.GetBool("CallflowDesk\\Pane\\AutoHide", false);
    } catch (const std::exception& e) {
        ZLOG_INFO("reading config file error (%s)", e.what());
    }
    ZLOG_INFO("Create connection...");
}

bool CCallflowDeskConfig::Save(CXMLAdapter& config, const Snapshot& snapshot)
{
    try {
        config.SetInt("CallflowDesk\\CurrentDeviceID", snapshot.currentDevice);
        for (const auto& [header, percent] : snapshot.columns)
            if (!header.empty())
                config.SetInt(kColumnWidth + header, SavedPercent(percent));
        // A pane of 100 or less is not written, so the width stored earlier survives.
        if (snapshot.paneWidth > 100)
            config.SetInt("CallflowDesk\\Pane\\W", snapshot.paneWidth);
        config.SetBool("CallflowDesk\\Pane\\Visible", snapshot.paneVisible);
        config.SetBool("CallflowDesk\\Pane\\AutoHide", snapshot.paneAutoHide);
        // Reached only when every value was accepted; after an exception the values already set
        // stay in the store without a flush asked for here.
        config.FlushLater();
    } catch (const std::exception& e) {
        ZLOG_INFO("encounter a error when saving config file ! (%s)", e.what());
        return false;
    }
    return true;
}
