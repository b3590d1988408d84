/*
 * Converts toolbars to and from a flat key/value record and hands out ids for new user toolbars.
 * Write and Read mirror each other: both build keys with UserKey, and FormatCommands and
 * ReadCommands handle the lists. Read is all or nothing, so one malformed list or user key refuses
 * the whole record, while a command that is merely unknown is dropped and logged. No state is kept
 * between calls; the used ids and known commands come from the caller.
 */
#include "CToolbarLayout.h"

#include "CommandIds.h"

#include "core/CLog.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

constexpr std::string_view kUserToolbarPrefix = "User";
constexpr std::string_view kUserNameField = "/Name";
constexpr std::string_view kUserCommandsField = "/Commands";

std::optional<int> ReadToolbarNumber(std::string_view text, int base)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    // The whole text must be consumed, so "12a", " 12" and an empty text are all refused instead
    // of being read in part.
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// "User<ID>/Name" or "User<ID>/Commands": the id and the field; none for other keys.
struct UserKeyParts {
    std::string_view id;
    std::string_view field;
};
std::optional<UserKeyParts> SplitUserKey(std::string_view key)
{
    if (!key.starts_with(kUserToolbarPrefix))
        return std::nullopt;
    const size_t slash = key.find('/');
    // A "User" key without a slash is still returned, with an empty field, so that Read refuses
    // the record instead of skipping the key.
    if (slash == std::string_view::npos)
        return UserKeyParts{key.substr(kUserToolbarPrefix.size()), {}};
    return UserKeyParts{key.substr(kUserToolbarPrefix.size(), slash - kUserToolbarPrefix.size()), key.substr(slash)};
}

} // namespace

const std::vector<int>& CToolbarLayout::StandardButtons()
{
    static const std::vector<int> buttons = {ID_FILE_OPENLOGFILE, ID_FILE_SAVELOGFILE, ID_DATABASE_STATE,
                                             kSeparator, ID_FILTER_SHOWFILTERWINDOW};
    return buttons;
}

const std::vector<int>& CToolbarLayout::DeviceButtons()
{
    static const std::vector<int> buttons = {ID_DEVICE_CONNECTION};
    return buttons;
}

const std::set<int>& CToolbarLayout::OnlineOnlyCommands()
{
    static const std::set<int> commands = {ID_DEVICE_CONNECTION};
    return commands;
}

std::string CToolbarLayout::UserKey(int id)
{
    // Room for "User", up to eight hex digits and the terminator, so even an id outside the user
    // range fits.
    char key[16];
    std::snprintf(key, sizeof key, "User%04X", static_cast<unsigned>(id));
    return key;
}

std::optional<int> CToolbarLayout::NextUserId(const std::set<int>& used)
{
    for (int id = kFirstUserId; id <= kLastUserId; ++id) {
        if (!used.contains(id))
            return id;
    }
    return std::nullopt;
}

std::string CToolbarLayout::RefuseNewToolbar(const std::set<int>& used, const std::string& name)
{
    if (!NextUserId(used))
        return "No more toolbars can be created: at most " + std::to_string(kMaxUserToolbars) +
               " user-defined toolbars are allowed.";
    return RefuseName(name);
}

std::string CToolbarLayout::RefuseName(const std::string& name)
{
    // A name of nothing but blanks and tabs counts as empty.
    if (name.find_first_not_of(" \t") == std::string::npos)
        return "The toolbar name must not be empty.";
    return {};
}

std::string CToolbarLayout::FormatCommands(const std::vector<int>& commands)
{
    std::string text;
    for (int command : commands) {
        if (!text.empty())
            text += ',';
        text += std::to_string(command);
    }
    return text;
}

std::optional<std::vector<int>> CToolbarLayout::ReadCommands(const std::string& text, const std::set<int>& known,
                                                             const std::string& toolbar)
{
    std::vector<int> commands;
    if (text.empty())
        return commands;
    size_t start = 0;
    // The bound is inclusive so that a trailing comma fails: in "33010," the second item starts at
    // 6, the text's size, and is read as an empty number. Without a trailing comma the last item
    // ends at the size, and start moves past it.
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::optional<int> command = ReadToolbarNumber(std::string_view(text).substr(start, comma - start), 10);
        if (!command)
            return std::nullopt;
        // The separator passes on its own, since 0 need not be among the known commands.
        if (*command == kSeparator || known.contains(*command))
            commands.push_back(*command);
        else
            ZLOG_AS(LL_WARNING, "CToolbarLayout::ReadCommands", "Toolbar %s: command %d no longer exists, dropped",
                    toolbar.c_str(), *command);
        start = comma + 1;
    }
    return commands;
}

std::map<std::string, std::string> CToolbarLayout::Write(const std::vector<Toolbar>& toolbars)
{
    std::map<std::string, std::string> values;
    for (const Toolbar& toolbar : toolbars) {
        // Id 0 marks a built-in toolbar: its list is stored directly under its key and its name is
        // not written.
        if (toolbar.id == 0) {
            values[toolbar.key] = FormatCommands(toolbar.commands);
            continue;
        }
        const std::string key = UserKey(toolbar.id);
        values[key + std::string(kUserNameField)] = toolbar.name;
        values[key + std::string(kUserCommandsField)] = FormatCommands(toolbar.commands);
    }
    return values;
}

std::optional<std::vector<CToolbarLayout::Toolbar>> CToolbarLayout::Read(
    const std::map<std::string, std::string>& values, const std::set<int>& known)
{
    std::vector<Toolbar> toolbars;
    // A missing built-in key is no error; that toolbar is just absent from the result.
    for (const char* key : {kStandardKey, kDeviceKey}) {
        const auto it = values.find(key);
        if (it == values.end())
            continue;
        std::optional<std::vector<int>> commands = ReadCommands(it->second, known, key);
        if (!commands)
            return std::nullopt;
        toolbars.push_back({key, 0, key, std::move(*commands)});
    }

    // Users' toolbars, by id: each needs a name and a list.
    std::map<int, Toolbar> users;
    for (const auto& [key, value] : values) {
        const std::optional<UserKeyParts> parts = SplitUserKey(key);
        if (!parts)
            continue;
        const std::optional<int> id = parts->id.size() == 4 ? ReadToolbarNumber(parts->id, 16) : std::nullopt;
        // Comparing with the rebuilt key refuses other spellings of a valid id: "Usere828" parses
        // as 0xE828, but UserKey gives "UserE828".
        if (!id || !IsUserId(*id) || UserKey(*id) != key.substr(0, kUserToolbarPrefix.size() + 4))
            return std::nullopt;
        // A toolbar's name and list arrive as separate entries, so whichever comes first creates
        // it and the other completes it.
        Toolbar& toolbar = users[*id];
        toolbar.id = *id;
        toolbar.key = UserKey(*id);
        if (parts->field == kUserNameField) {
            toolbar.name = value;
        } else if (parts->field == kUserCommandsField) {
            std::optional<std::vector<int>> commands = ReadCommands(value, known, toolbar.key);
            if (!commands)
                return std::nullopt;
            toolbar.commands = std::move(*commands);
        } else {
            return std::nullopt;
        }
    }
    for (auto& [id, toolbar] : users) {
        const std::string key = UserKey(id);
        // Completeness can be judged only after all keys are read. The list is looked up by key
        // because an empty list is valid, whereas an empty name is not.
        if (toolbar.name.empty() || !values.contains(key + std::string(kUserCommandsField)))
            return std::nullopt;
        toolbars.push_back(std::move(toolbar));
    }
    return toolbars;
}
