#pragma once
#include "IFileDialogs.h"

// The file dialogs as the user sees them: Qt's, the save dialog confirming an overwrite.
class CQtFileDialogs : public IFileDialogs {
public:
    std::string OpenFileName(QWidget* parent, const std::string& title, const std::string& filter,
                             const std::string& defaultSuffix) override;
    std::string SaveFileName(QWidget* parent, const std::string& title, const std::string& filter,
                             const std::string& defaultSuffix) override;
    std::string SaveFileNameAt(QWidget* parent, const std::string& title, const std::string& filter,
                               const std::string& defaultSuffix, const std::string& proposed) override;
};
