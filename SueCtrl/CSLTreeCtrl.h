#pragma once
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QTreeView>

class CSLTreeRows;

// The view of a tree-style list: a flat list of the rows a CSLTreeRows lists (through an item
// model over them), each indented by its level and, when it has children, with a chevron to
// open or close it. A click on a Type cell whose row offers choices opens a drop-down; in
// edit mode a click on a Value cell opens an edit box. At most one editor is open. An edit
// that ends with a change goes to the rows (CSLTreeRows::EndLabelEdit); every end of an edit,
// a cancelled one too (item -1), is told to the owner by LabelEditEnded. The view only
// shows and forwards. User-interface thread.
class CSLTreeCtrl : public QTreeView {
    Q_OBJECT
public:
    // Where the drop-down and the edit box go.
    static constexpr int kTypeColumn = 1;
    static constexpr int kValueColumn = 2;

    CSLTreeCtrl(CSLTreeRows& rows, QWidget* parent = nullptr);
    ~CSLTreeCtrl() override;

    bool EditMode() const { return m_editMode; }
    void SetEditMode(bool on) { m_editMode = on; }
    // The open editor (a CSLEdit or a CSLTreeComboBox); null when none is open.
    QWidget* Editor() const;
    // Closes the open editor without a word.
    virtual void EndEdit();
    // Row height and header font from the view's font: a character height of h pixels makes
    // rows h + 12 high.
    void ApplyFontRowHeight();
    int RowHeight() const { return m_rowHeight; }
    // The selected row's four texts joined by blanks; empty without a selection.
    std::string GetSelectedText() const;
    // The header font's family: the one the look asks for, else a fallback present here.
    static QString HeaderFamily();

signals:
    void LabelEditEnded(int item, int column, const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void OpenDropDown(int row);
    void OpenEditBox(int row);
    void SetEditor(QWidget* editor);
    void OnCommitted(int item, int column, const QString& text);
    QRect CellRect(int row, int column) const;

    CSLTreeRows& m_rows;
    bool m_editMode = false;
    QPointer<QWidget> m_editor;
    int m_rowHeight = 0;
    QFont m_headerFont;
    QPixmap m_expanded;
    QPixmap m_collapsed;
};
