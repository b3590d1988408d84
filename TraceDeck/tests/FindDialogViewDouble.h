#pragma once
// The search dialog's window for the tests of its logic: keeps what it is told to show.
#include "core/IFindDialogView.h"

#include <string>
#include <vector>

namespace tdtest {

class FindDialogView : public IFindDialogView {
public:
    bool shown = false;
    bool enabled = true;
    bool resultsShown = false;
    std::vector<std::string> keywords;
    std::string progress;

    bool IsDialogShown() const override { return shown; }
    void ShowDialog(bool show) override { shown = show; }
    void EnableControls(bool enable) override { enabled = enable; }
    void SetProgress(uint32_t, uint32_t, const std::string& text) override { progress = text; }
    void SetKeywords(const std::vector<std::string>& entries) override { keywords = entries; }
    void ShowResults() override { resultsShown = true; }
    void ResultsReset() override {}
    void ResultAdded(size_t) override {}
};

} // namespace tdtest
