#pragma once
#include "CSLTreeCtrl.h"
#include "CSueTreeModel.h"

class CSueTreeRows;

// The structure tree: the tree-style list over the rows of a decoded structure, with the
// columns "Name", "Type", "Value" and "Desc." (200, 150, 100 and 100 wide) and, over a row
// that has one, the tip "Value Range: ..." at most 600 pixels wide. User-interface thread.
class CSueTreeCtrl : public CSLTreeCtrl {
    Q_OBJECT
public:
    static constexpr int kTipWidth = 600;
    static constexpr int kTipMilliseconds = 32766;

    explicit CSueTreeCtrl(CSueTreeRows& rows, QWidget* parent = nullptr);
    ~CSueTreeCtrl() override;

    CSueTreeModel& Model() { return m_model; }
    // The tip shown over the row at index, broken into lines of at most kTipWidth pixels in
    // the tip's font; empty where the row has none.
    QString TipAt(int index) const;

protected:
    bool viewportEvent(QEvent* event) override;

private:
    CSueTreeRows& m_rows;
    CSueTreeModel m_model;
};
