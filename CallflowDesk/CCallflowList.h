#pragma once
#include <QTableView>

#include <cstdint>
#include <string>
#include <vector>

class CCallflowListModel;
class QMenu;

// The signalling list: an owner-data table over CCallflowListModel on a dark background, one
// row per line, whole rows selected. Column widths follow the frame's percentages of the
// list's width whenever the list is resized; a column the user resizes (dragging its divider,
// or a double-click on it, which fits the column to its texts) keeps its new share. The
// header's menu fits every column into the list again, or one to its texts. The header keeps
// its own font.
//
// User-interface thread only.
class CCallflowList : public QTableView {
    Q_OBJECT
public:
    static constexpr unsigned kBackColor = 0x001E1E1E;
    static constexpr const char* kHeaderFace = "Microsoft YaHei UI";

    explicit CCallflowList(QWidget* parent = nullptr);

    CCallflowListModel* Model() const;
    void SetModel(CCallflowListModel* model);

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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSectionResized(int column, int oldSize, int newSize);
    void OnHeaderMenu(const QPoint& at);

    std::vector<int> m_percents;
    bool m_applying = false;
    QMenu* m_headerMenu = nullptr;
};
