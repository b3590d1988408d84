#pragma once
#include <functional>
#include <string>

// How far the Logger's open of a saved file has come, for whoever shows it: the stage, the
// file it works on and the percentage of that stage done. Done ends every open, whether it
// succeeded or not. Reported on the opening thread.
struct LogOpenProgress {
    enum class Stage { Converting, Indexing, Done };
    using Hook = std::function<void(Stage stage, const std::string& file, int percent)>;
};
