#pragma once
#include <QComboBox>
#include <QStringList>

// A drop-down list laid over one list cell to edit it in place. Choosing an entry or Enter
// ends the edit as accepted, Escape as cancelled (row -1); EditEnded tells the owner once.
// Losing the focus closes the editor without a report. The editor deletes itself when done.
class CCellComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kColumn = 1;
    static constexpr unsigned kBrushColor = 0xA98A77;

    explicit CCellComboBox(QWidget* parent);
    ~CCellComboBox() override;

    // The choices, the entry that begins with the current text (case ignored) selected, the
    // list opened.
    void Fill(const QStringList& choices, const QString& current, int row);
    int Row() const { return m_row; }

signals:
    // row -1: cancelled; the text is the selected entry's.
    void EditEnded(int row, int column, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void EndEdit(bool accepted);

    int m_row = -1;
    int m_column = -1;
    bool m_reported = false;
    bool m_filling = false;
};
