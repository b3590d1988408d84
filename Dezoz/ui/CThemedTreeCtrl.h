#pragma once
#include <QTreeWidget>

// The tree of the system: no header, arrows for branches, whole rows highlighted, like the
// desktop's file explorer.
class CThemedTreeCtrl : public QTreeWidget {
public:
    explicit CThemedTreeCtrl(QWidget* parent = nullptr);
    ~CThemedTreeCtrl() override;
};
