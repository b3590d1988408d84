#pragma once
#include <string>

class QWidget;

// The open and save dialogs the log viewer's widgets ask for a path; tests hand in their own.
// A cancelled dialog gives an empty path. User-interface thread.
class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // filter as Qt writes it ("lfs Files (*.fs);;all Files (*)"); defaultSuffix without a dot.
    virtual std::string OpenFileName(QWidget* parent, const std::string& title, const std::string& filter,
                                     const std::string& defaultSuffix) = 0;
    virtual std::string SaveFileName(QWidget* parent, const std::string& title, const std::string& filter,
                                     const std::string& defaultSuffix) = 0;
    // A save dialog that starts at a proposed file (its folder and name).
    virtual std::string SaveFileNameAt(QWidget* parent, const std::string& title, const std::string& filter,
                                       const std::string& defaultSuffix, const std::string& /*proposed*/)
    {
        return SaveFileName(parent, title, filter, defaultSuffix);
    }
};
