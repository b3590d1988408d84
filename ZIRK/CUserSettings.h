#pragma once
#include <QSettings>

#include <memory>
#include <string>

// The per-user settings that Qt keeps for the main program (window geometry, look): one INI
// file, config/ZIRK.ini in the data folder, beside everything else the program writes. Every
// such setting is read and written through Open; no setting goes to the home folder.
// KeepQtSettingsInDataFolder sends the settings Qt writes on its own (its dialogs' state) to
// the data folder's config/ as well. Each caller opens its own object; QSettings serialises
// access to the file.
class CUserSettings {
public:
    // The data folder's config/ZIRK.ini (the folder is made when missing).
    static std::string Path();
    static std::unique_ptr<QSettings> Open();
    // Call once at start-up, before any window is made.
    static void KeepQtSettingsInDataFolder();
};
