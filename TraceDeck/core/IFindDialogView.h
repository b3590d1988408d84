#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The search dialog's window as its logic (CFindDialogLogic) drives it. Called on the
// user-interface thread.
class IFindDialogView {
public:
    virtual bool IsDialogShown() const = 0;
    virtual void ShowDialog(bool show) = 0;
    // Enables the search's controls and disables Stop, or the other way round.
    virtual void EnableControls(bool enable) = 0;
    virtual void SetProgress(uint32_t position, uint32_t range, const std::string& text) = 0;
    // The keyword box's entries; the first is selected.
    virtual void SetKeywords(const std::vector<std::string>& entries) = 0;
    // The results window: shown (with the list's font) when hidden; told of new rows.
    virtual void ShowResults() = 0;
    virtual void ResultsReset() = 0;
    virtual void ResultAdded(size_t position) = 0;

protected:
    ~IFindDialogView() = default;
};
