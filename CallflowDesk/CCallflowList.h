#pragma once
#include <QTableView>

#include <cstdint>
#include <string>
#include <vector>

class CCallflowListModel;

// The signalling list: an owner-data table over CCallflowListModel on a dark background, one
// row per line, whole rows selected. Column widths follow the frame's percentages of the
// list's width whenever the list is resized. The header keeps its own font.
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
    std::vector<int> m_percents;
};
