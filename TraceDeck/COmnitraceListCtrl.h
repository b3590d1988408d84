#pragma once
#include "COmnitraceListModel.h"
#include "core/CCellSelection.h"
#include "core/CListColumn.h"

#include <QTableView>

#include <string>
#include <unordered_map>
#include <vector>

class CTaskThread;
class CXMLAdapter;
class INotifier;
class IOmnitraceListOwner;

// The log viewer's list: one row per trace message, one column per shown catalogue column,
// every cell drawn by COmnitraceListDelegate (dark background, the row's log colour, a grid,
// bookmark frames, the selected cells). Single cells or rectangles of cells are selected with
// the mouse (CCellSelection) and copied; the header's columns are dragged, resized (never
// below 10 pixels), auto-sized by a double click on a divider, and shown or hidden from the
// Columns menu. Clicks, the context menu and double clicks go to the owner frame.
// User-interface thread, except the row colours (see COmnitraceListModel).
class COmnitraceListCtrl : public QTableView {
    Q_OBJECT
public:
    static constexpr COLORREF kBackColor = 0x695547;
    static constexpr COLORREF kTextColor = 0xD2D2D2;
    static constexpr COLORREF kMarkColor = 0x0080FF;
    static constexpr COLORREF kGridColor = 0x55433C;
    static constexpr int kTipWidth = 600;
    static constexpr int kTipMilliseconds = 30000;

    explicit COmnitraceListCtrl(QWidget* parent = nullptr);
    ~COmnitraceListCtrl() override;

    void SetOwner(IOmnitraceListOwner* owner) { m_pOwner = owner; }
    void SetNotifier(INotifier* notifier) { m_notifier = notifier; }
    COmnitraceListModel& Model() { return m_model; }
    CCellSelection& Selection() { return m_selection; }

    // The header's columns, in list-column order with their display orders and widths.
    void SetHeader(const std::vector<HeaderItem>& header);
    std::vector<HeaderItem> Header() const;
    // The catalogue's menu entries, which ToggleColumn flips.
    void SetColumnMenu(std::vector<DefMenu> menu) { m_menu = std::move(menu); }
    const std::vector<DefMenu>& ColumnMenu() const { return m_menu; }
    void SetColCount(int count) { m_selection.SetColCount(count); }

    // The font from Common\UIFontSize and Common\UIFontName.
    void InitFont(CXMLAdapter& config);
    // A size below 10 or above 30 becomes 16; the rows are the size plus 12 pixels high.
    void SetFont(const std::string& faceName, int size);
    int RowHeight() const { return m_rowHeight; }

    void SetAnchor(int row, int column);
    void MarkRow(int row);
    void UnmarkRow(int row);
    // The row's bookmark frame colour, or nothing.
    bool RowMark(int row, COLORREF& color) const;
    // Forgets colours, bookmark frames and selected cells (the frame emptied the list).
    void ClearStorage();

    // The copy text of the selected cells (or the anchor), also put on the clipboard.
    std::string CopySelection();
    // Writes the shown rows as text on the file worker (SetFileTasks); false without one.
    // A file that cannot be written is told by "Open file error!" when the worker is done.
    bool SavePageAsText(const std::string& path);
    // The worker that writes the page (the window's core's); not owned.
    void SetFileTasks(CTaskThread* tasks) { m_fileTasks = tasks; }
    // Shows or hides the column at the Columns menu position.
    void ToggleColumn(int position);
    void AutoSizeColumn(int column);

    // The display order of a list column (-1 for none) and the list column at an order.
    int OrderOf(int column) const;
    int ColumnAtOrder(int order) const;
    std::string HeaderText(int column) const;
    // The cell under a viewport point: false when there is none.
    bool HitTest(const QPoint& pos, int& row, int& column) const;
    QString TipText(int row, int column) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnSectionResized(int column, int oldWidth, int newWidth);
    void OnSectionMoved();
    void RedrawRows();

    COmnitraceListModel m_model;
    CCellSelection m_selection;
    IOmnitraceListOwner* m_pOwner = nullptr;
    INotifier* m_notifier = nullptr;
    CTaskThread* m_fileTasks = nullptr;
    std::vector<DefMenu> m_menu;
    std::unordered_map<int, COLORREF> m_mapRowMark;
    std::string m_strCopy;
    int m_rowHeight = 28;
    int m_nCurRow = -1;
    int m_nCurCol = -1;
};
