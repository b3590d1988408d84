#pragma once
#include <QAbstractItemView>

#include <cstdint>
#include <string>
#include <vector>

class CCallflowListModel;
class QHeaderView;
class QMenu;

// The signalling list: an owner-data table over CCallflowListModel on a dark background, one
// row per line, whole rows selected. Column widths follow the frame's percentages of the
// list's width whenever the list is resized; a column the user resizes (dragging its divider,
// or a double-click on it, which fits the column to its texts) keeps its new share. The
// header's menu fits every column into the list again, or one to its texts. The header keeps
// its own font.
//
// Every row has the font's height and the list keeps nothing per row: a row's place is its
// number times that height, so rows announced below the shown ones cost the same whether a
// hundred or a million come (a table's row header would note each one). Scrolling is by
// rows, sideways by pixels; the columns' header is the only header.
//
// User-interface thread only.
class CCallflowList : public QAbstractItemView {
    Q_OBJECT
public:
    static constexpr unsigned kBackColor = 0x001E1E1E;
    static constexpr const char* kHeaderFace = "Microsoft YaHei UI";

    explicit CCallflowList(QWidget* parent = nullptr);
    ~CCallflowList() override;

    CCallflowListModel* Model() const;
    void SetModel(CCallflowListModel* model);
    void setModel(QAbstractItemModel* model) override;

    // Width of column i as a percentage of the list's width (a column the list lacks is
    // left alone); applied now and at every resize.
    void SetColumnPercents(std::vector<int> percents);
    // The shares that fit every column into the list (the header menu's first command).
    void FitColumns();
    // A column inserted (taking its room from the widest when the row would pass the list's
    // width) or removed (its share goes with it).
    void InsertColumnPercent(int column, int percent);
    void RemoveColumnPercent(int column);
    // The header's menu for a column (null: none under the point), as it shows.
    QMenu* HeaderMenu(int column);
    const std::vector<int>& ColumnPercents() const { return m_percents; }
    void ApplyColumnPercents();
    // The list's width as the percentages measure it.
    int ListWidth() const;

    // The selected rows in list order.
    std::vector<size_t> SelectedRows() const;
    void SelectOnly(int row);
    void SetListFont(const QFont& font);

    QHeaderView* horizontalHeader() const { return m_header; }
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    // The column as wide as its header's text or the widest of its texts around the shown rows.
    void resizeColumnToContents(int column);
    int RowHeight() const { return m_rowHeight; }
    // The row at y of the viewport, -1 for none.
    int rowAt(int y) const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    int sizeHintForColumn(int column) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int first, int last) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

private:
    int RowCount() const;
    int ColumnCount() const;
    int RowsInView() const;
    void UpdateScrollBars();
    void OnColumnsChanged();
    void PaintCell(QPainter& painter, QStyleOptionViewItem option, const QModelIndex& index) const;
    void OnSectionResized(int column, int oldSize, int newSize);
    void OnHeaderMenu(const QPoint& at);

    QHeaderView* m_header;
    int m_rowHeight = 1;
    int m_shownOffset = 0; // the vertical offset the viewport shows
    bool m_inGeometries = false;
    QMetaObject::Connection m_rowsRemoved;
    std::vector<int> m_percents;
    bool m_applying = false;
    QMenu* m_headerMenu = nullptr;
};
