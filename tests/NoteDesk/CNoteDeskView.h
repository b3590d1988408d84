#pragma once
#include <QWidget>

class CDocument;
class CNoteBook;
class QLabel;
class QLineEdit;
class QListWidget;

// The notes view: the module's notes, newest last, and a line to type the next one into
// (Return keeps it; a blank line is refused with a hint). Shows and forwards only: the rules
// are the note book's. User-interface thread only.
class CNoteDeskView : public QWidget {
public:
    CNoteDeskView(CDocument& doc, CNoteBook& notes);

    // Keeps the entry line's text as a note and shows the notes again.
    void AddNote();

private:
    void ShowNotes();

    CNoteBook& m_notes;
    QListWidget* m_list;
    QLineEdit* m_entry;
    QLabel* m_hint;
};
