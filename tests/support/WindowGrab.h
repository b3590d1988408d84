#pragma once
// A window as the X server shows it, with its frame and what lies over it (open menus).
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <filesystem>
#include <string>

namespace screenshot {

inline bool GrabFrame(QWidget* window, const std::string& file)
{
    const QRect area = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    return shot.save(QString::fromStdString(file));
}

} // namespace screenshot
