#pragma once
#include "core/ILogParserObject.h"
#include "ui/CThemedDialog.h"

#include <cstdint>
#include <string>

class INotifier;
class QLabel;
class QProgressBar;

// The export's modeless progress window: the output's path and a bar from the first to the
// last message of the range. It listens to the export job; a failed read is reported in a box
// when it ends, and the window hides at every end. It places itself at the bottom right of the
// main window's client area when shown.
//
// Threading: the user-interface thread.
class CDlgConvertLogProgress : public CThemedDialog, public ILogParserObject {
public:
    static constexpr const char* kFailedText = "Read log message failed!";

    explicit CDlgConvertLogProgress(INotifier& notifier, QWidget* parent = nullptr);

    // The path in the static text, then shown.
    void ShowFor(const std::string& path);
    QProgressBar& Bar() const { return *m_bar; }
    QLabel& PathText() const { return *m_path; }

    void OnParseProgress(uint64_t number) override;
    void OnParseStart(uint64_t from, uint64_t to) override;
    void OnParseEnd(uint64_t last, int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int Position(uint64_t number) const;

    INotifier& m_notifier;
    QLabel* m_path;
    QProgressBar* m_bar;
    uint64_t m_from = 0;
    uint64_t m_to = 0;
    // A range wider than the bar's int is shown in steps of 2^shift messages.
    int m_shift = 0;
};
