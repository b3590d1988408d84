#pragma once
#include <QTextEdit>

// The dump dialogs' output: read-only text, white on RGB(71, 85, 105), "Courier New" of the
// user-interface font size in pixels (a monospace font where Courier New is missing).
class CDumpOutputView : public QTextEdit {
public:
    CDumpOutputView(int fontPixels, QWidget* parent = nullptr);

    // The view's text as the dialogs save it.
    std::string Text() const;
    void SetText(const std::string& text);
};
