/*
 * Derives both the settings file's path and the folder for Qt's own user-scope settings from one
 * config directory, so that the two stay side by side.
 */
#include "CUserSettings.h"

#include "platform/CAppPaths.h"

std::string CUserSettings::Path()
{
    return CAppPaths::DataSubDir("config") + "/ZIRK.ini";
}

std::unique_ptr<QSettings> CUserSettings::Open()
{
    return std::make_unique<QSettings>(QString::fromStdString(Path()), QSettings::IniFormat);
}

void CUserSettings::KeepQtSettingsInDataFolder()
{
    const QString folder = QString::fromStdString(CAppPaths::DataSubDir("config"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}
