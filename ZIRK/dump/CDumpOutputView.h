#pragma once
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>

#include <chrono>
#include <string>

class QTextCursor;

// The dump dialogs' output: read-only text, white on RGB(71, 85, 105), "Courier New" of the
// user-interface font size in pixels (a monospace font where Courier New is missing). A long
// text (a heap report has a line per allocation) goes in by pieces of about kBatchChars (cut at
// a line's end), as many an event-loop turn as kTurnTime allows and at least one, so that the
// window stays responsive however fast the machine is; Text() is the whole text at once.
// User-interface thread only.
class CDumpOutputView : public QPlainTextEdit {
public:
    static constexpr int kBatchChars = 8 * 1024;
    static constexpr std::chrono::milliseconds kTurnTime{8};

    explicit CDumpOutputView(int fontPixels, QWidget* parent = nullptr);

    // The text shown, or being shown, as the dialogs save it.
    const std::string& Text() const { return m_text; }
    void SetText(const std::string& text);
    void Clear();
    // Batches are still to come.
    bool Filling() const { return m_fill.isActive(); }

private:
    void FillBatch();
    void AddPiece(QTextCursor& cursor);

    std::string m_text;
    QString m_rest; // what the batches still have to add
    qsizetype m_next = 0;
    QTimer m_fill;
};
