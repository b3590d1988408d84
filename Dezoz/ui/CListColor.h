#pragma once
#include "ui/ColorRef.h"

#include <QFont>
#include <QTableView>

#include <map>
#include <string>
#include <vector>

class QStandardItemModel;

// The report-view list of the system: each row's text in a colour of its own (white unless
// told otherwise), a header with a fixed font, and Ctrl+C copying the selected rows.
// It holds its own item model; a virtual list sets a model of its own instead, after which
// the item operations below fail and the colour and copy behaviour stay.
class CListColor : public QTableView {
public:
    static constexpr COLORREF kDefaultTextColor = 0xFFFFFF;

    explicit CListColor(QWidget* parent = nullptr);
    ~CListColor() override;

    // Item operations on the list's own model; -1 or false when a model of another kind is set.
    int InsertColumn(int column, const std::string& heading, int width = 100);
    int InsertItem(int row, const std::string& text);
    bool SetItemText(int row, int column, const std::string& text);
    // Appends one row with its cells' texts at once (one insertion for the view instead of
    // one change per cell); -1 when the list shows another model.
    int AppendItem(const std::vector<std::string>& texts);
    std::string GetItemText(int row, int column) const;
    int GetItemCount() const;
    int GetColumnCount() const;
    bool DeleteItem(int row);
    // Removes every row and forgets every row colour.
    bool DeleteAllItems();

    // Row text colours the owner enters; 0 means the default, like a missing entry.
    std::map<int, COLORREF>& RowColors() { return m_rowColors; }
    void SetRowTextColor(int row, COLORREF color);
    virtual COLORREF OnGetCellTextColor(int row, int column) const;

    // Rows take the display font; the header keeps its own. Does nothing while hidden.
    void SetListFont(const QFont* font, bool redraw = true);
    const QFont& HeaderFont() const { return m_headerFont; }

    // Cells of the selected rows in row order, a tab after every cell, a line feed after every row.
    std::string SelectedRowsText() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStandardItemModel* OwnModel() const;
    static QFont MakeHeaderFont();

    QFont m_headerFont;
    std::map<int, COLORREF> m_rowColors;
    QStandardItemModel* m_items;
};

// Gives a display font to the list and tree children of a window.
void ApplyListFont(QWidget* window, const QFont* font);
