#pragma once
// The open and save dialogs as a widget test answers them: always the path the test set
// (empty: the user cancelled).
#include "IFileDialogs.h"

#include <string>

namespace tdtest {

class GivenPath : public IFileDialogs {
public:
    std::string OpenFileName(QWidget*, const std::string&, const std::string&, const std::string&) override { return path; }
    std::string SaveFileName(QWidget*, const std::string&, const std::string&, const std::string&) override { return path; }
    std::string path;
};

} // namespace tdtest
