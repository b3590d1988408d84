#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

class CBankWrapper;

// One favourite: the message by its names, and when it was added.
struct FavoriteEntry {
    std::string core;
    std::string module;
    std::string name;
    std::string time;
};

// The engineer's favourite signals, kept by name in settings/FavoriteSignal.csv (one
// "core,module,name,time" a line) and resolved to message ids of the loaded database.
//
// Lines whose names the loaded database does not know stay in the list and in the file,
// so a favourite survives a database that lacks it. The file is replaced by writing a new
// one beside it and renaming it over the old.
//
// Lock order: this list's lock, then the database's.
class CCustomizedFavorite {
public:
    static constexpr const char* kFileName = "FavoriteSignal.csv";
    static constexpr const char* kOldFileName = "FavariteSiganl.csv"; // read when the new name is missing

    // The list of the settings folders (data folder, then program folder) against the
    // database of device 0, read on first use.
    static CCustomizedFavorite& Instance();

    // A list of its own. It reads from the first of the folders that holds the file
    // (within a folder the new name before the old) and saves into the first folder.
    CCustomizedFavorite(std::vector<std::string> settingsDirs, CBankWrapper& bank);
    // Saves the list, unless the file could not be read and nothing changed since.
    virtual ~CCustomizedFavorite();
    CCustomizedFavorite(const CCustomizedFavorite&) = delete;
    CCustomizedFavorite& operator=(const CCustomizedFavorite&) = delete;

    // Adds the message (unknown ids and favourites already listed change nothing) and saves.
    void AddNewSignal(uint32_t msgId);
    // Removes every line of the favourite and saves.
    void DelSignal(uint32_t msgId);
    // 1 when the id is a favourite, else 0.
    int Find(uint32_t msgId) const;
    // Resolves the list again against the database loaded now.
    void Refresh();

    // The file the list is saved to.
    const std::string& SavePath() const { return m_savePath; }
    // The file the list was read from; empty when there was none.
    const std::string& ReadPath() const { return m_readPath; }

    // A line cut into its fields: core, module, then the name up to a third comma and the
    // rest as the time. False when it has fewer than two commas.
    static bool ParseLine(std::string_view line, FavoriteEntry& entry);
    // The local time now as the file writes it ("2024-05-01 12:00:00.123").
    static std::string TimeNow();

private:
    struct Item {
        FavoriteEntry entry;
        std::optional<uint32_t> id; // as resolved last; none when the database lacks it
        std::string raw;            // a line that is no entry, written back as it was
    };

    void LoadFile();
    bool SaveProfiles() const;
    std::optional<uint32_t> Resolve(const FavoriteEntry& entry) const;
    static bool SameNames(const FavoriteEntry& a, const FavoriteEntry& b);

    const std::vector<std::string> m_dirs;
    CBankWrapper& m_bank;
    std::string m_savePath;
    std::string m_readPath;
    std::map<uint32_t, FavoriteEntry> m_byId;
    std::vector<Item> m_items;
    bool m_readFailed = false;
    bool m_changed = false;
    mutable std::shared_mutex m_lock;
};
