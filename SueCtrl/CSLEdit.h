#pragma once
#include <QLineEdit>

// The in-place edit box of a tree-style list's Value cell. Return commits; Escape closes it
// without a word; losing the focus commits, and so does the mouse leaving while it has no
// focus. A commit closes the box, unless its text is empty (it stays open); only a changed
// text is sent (Committed). Closing hides the box and deletes it later. User-interface thread.
class CSLEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CSLEdit(QWidget* parent);

    // Shows the text of the cell (item, column); that is the text a commit compares with.
    void Start(const QString& text, int item, int column);
    void CommitEdit();
    bool IsClosed() const { return m_closed; }

signals:
    void Committed(int item, int column, const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Close();

    QString m_start;
    int m_item = -1;
    int m_column = -1;
    bool m_cancelled = false;
    bool m_closed = false;
};
