#pragma once
#include <QComboBox>

// The in-place drop-down of a tree-style list's Type cell. Choosing an entry, or Return,
// sends it (Committed with the cell's item) and closes the drop-down; Escape sends item -1
// (cancelled) and leaves it to the focus to close it; losing the focus closes it without a
// word. Nothing more is sent once an entry was chosen. User-interface thread.
class CSLTreeComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CSLTreeComboBox(QWidget* parent);

    // Offers the choices for the cell (item, column), selects the first entry that begins
    // with current, and drops the list down.
    void FillChoices(const QStringList& choices, const QString& current, int item, int column);
    // Sends the selected entry: with the item when accept, else with item -1; accepting
    // closes the drop-down.
    void CommitEdit(bool accept);
    bool IsClosed() const { return m_closed; }

signals:
    void Committed(int item, int column, const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Close();

    int m_item = -1;
    int m_column = -1;
    bool m_done = false;
    bool m_closed = false;
};
