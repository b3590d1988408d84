#pragma once
#include <QWidget>

class CCallflowList;
class CDocument;

// The signalling viewer's view: it fills itself with the signal list, whose columns start as
// "Index", "UETime", "Message" and "PCTime". The frame picks up the list and the document
// when it is created around the view. User-interface thread.
class CCallflowDeskView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListId = 10001;

    explicit CCallflowDeskView(CDocument& doc);

    CCallflowList* List() const { return m_list; }
    CDocument& Document() const { return m_doc; }

private:
    CDocument& m_doc;
    CCallflowList* m_list;
};
