#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The main window's toolbars as the settings file keeps them, and the rules of the user's own
// toolbars. Each toolbar's buttons are a command list: decimal command ids separated by
// commas, 0 standing for a separator ("33010,33011,33020,0,33033"). The record is a set of
// key/value texts of one settings group:
//   Standard, Device        the built-in toolbars' lists
//   User<ID>/Name           a user toolbar's name (ID: its id in four upper-case hex digits)
//   User<ID>/Commands       its list
// User toolbar ids run from 0xE828 to 0xE831, so there are at most ten of them.
// Pure functions; any thread.
class CToolbarLayout {
public:
    static constexpr int kSeparator = 0;
    static constexpr int kFirstUserId = 0xE828;
    static constexpr int kLastUserId = 0xE831;
    static constexpr int kMaxUserToolbars = kLastUserId - kFirstUserId + 1;
    static constexpr const char* kStandardKey = "Standard";
    static constexpr const char* kDeviceKey = "Device";

    struct Toolbar {
        std::string key; // kStandardKey, kDeviceKey or a user toolbar's "User<ID>"
        int id = 0;      // a user toolbar's id; 0 for the built-in ones
        std::string name;
        std::vector<int> commands;
        bool operator==(const Toolbar&) const = default;
    };

    // The built-in toolbars' buttons as the program ships them.
    static const std::vector<int>& StandardButtons();
    static const std::vector<int>& DeviceButtons();
    // Commands that exist online only: offline keeps their buttons (unseen) for the next
    // online run instead of dropping them.
    static const std::set<int>& OnlineOnlyCommands();

    static bool IsUserId(int id) { return id >= kFirstUserId && id <= kLastUserId; }
    static std::string UserKey(int id);
    // The lowest user toolbar id not in use; none when all ten are taken.
    static std::optional<int> NextUserId(const std::set<int>& used);
    // Why a new user toolbar cannot be made with this name beside those ids; empty when it can.
    static std::string RefuseNewToolbar(const std::set<int>& used, const std::string& name);
    // Why a toolbar cannot have this name; empty when it can.
    static std::string RefuseName(const std::string& name);

    static std::string FormatCommands(const std::vector<int>& commands);
    // The list's commands; none when the text is not such a list. A command not in `known` is
    // dropped with a WARNING line that names the toolbar.
    static std::optional<std::vector<int>> ReadCommands(const std::string& text, const std::set<int>& known,
                                                        const std::string& toolbar);

    static std::map<std::string, std::string> Write(const std::vector<Toolbar>& toolbars);
    // The stored toolbars (built-in first, then users' by id); none when the record does not
    // parse: a list that is not one, a user toolbar without a valid id, name or list. Keys of
    // other names are left alone.
    static std::optional<std::vector<Toolbar>> Read(const std::map<std::string, std::string>& values,
                                                    const std::set<int>& known);
};
