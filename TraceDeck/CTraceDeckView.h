#pragma once
#include <QWidget>

class CDocument;
class COmnitraceListCtrl;

// The log viewer's view: holds the log list (filling it) and, once it is placed in its frame,
// hands the list and the document to the frame, which starts the window up.
class CTraceDeckView : public QWidget {
public:
    explicit CTraceDeckView(CDocument& doc, QWidget* parent = nullptr);
    COmnitraceListCtrl& List() const { return *m_list; }
    CDocument& Document() const { return m_doc; }

protected:
    bool event(QEvent* event) override;

private:
    CDocument& m_doc;
    COmnitraceListCtrl* m_list;
    bool m_handedOver = false;
};
