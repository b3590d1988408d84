#include "CCallflowList.h"

#include "CCallflowListModel.h"
#include "core/CCallflowDeskConfig.h"
#include "ui/ColorRef.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>

#include <algorithm>
#include <utility>

CCallflowList::CCallflowList(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("CallflowList"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setShowGrid(false);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, ToQColor(kBackColor));
    colours.setColor(QPalette::Window, ToQColor(kBackColor));
    colours.setColor(QPalette::Text, Qt::white);
    setPalette(colours);
    QFont header(QString::fromUtf8(kHeaderFace));
    header.setPixelSize(16);
    horizontalHeader()->setFont(header);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &CCallflowList::OnSectionResized);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QWidget::customContextMenuRequested, this, &CCallflowList::OnHeaderMenu);
}

CCallflowListModel* CCallflowList::Model() const
{
    return static_cast<CCallflowListModel*>(model());
}

void CCallflowList::SetModel(CCallflowListModel* model)
{
    setModel(model);
    ApplyColumnPercents();
}

void CCallflowList::SetColumnPercents(std::vector<int> percents)
{
    m_percents = std::move(percents);
    ApplyColumnPercents();
}

int CCallflowList::ListWidth() const
{
    return viewport()->width();
}

void CCallflowList::ApplyColumnPercents()
{
    if (!model())
        return;
    const bool applying = std::exchange(m_applying, true);
    const int columns = model()->columnCount();
    for (int i = 0; i < columns && i < static_cast<int>(m_percents.size()); ++i)
        setColumnWidth(i, CCallflowDeskConfig::ColumnWidth(m_percents[static_cast<size_t>(i)], ListWidth()));
    m_applying = applying;
}

void CCallflowList::OnSectionResized(int column, int, int newSize)
{
    // Only the user's resizing: widths set from the shares, or measured against a list that
    // has not been laid out yet, say nothing about the shares.
    if (m_applying || !isVisible() || ListWidth() <= 0 || column < 0 ||
        column >= static_cast<int>(m_percents.size()))
        return;
    m_percents[static_cast<size_t>(column)] = CCallflowDeskConfig::MeasuredPercent(newSize, ListWidth());
}

void CCallflowList::FitColumns()
{
    if (Model())
        SetColumnPercents(CCallflowDeskConfig::FitPercents(Model()->Columns()));
}

void CCallflowList::InsertColumnPercent(int column, int percent)
{
    if (column < 0 || column > static_cast<int>(m_percents.size()))
        return;
    m_percents = CCallflowDeskConfig::InsertPercent(std::move(m_percents), static_cast<size_t>(column), percent);
    ApplyColumnPercents();
}

void CCallflowList::RemoveColumnPercent(int column)
{
    if (column < 0 || column >= static_cast<int>(m_percents.size()))
        return;
    m_percents.erase(m_percents.begin() + column);
    m_percents.resize(CCallflowDeskConfig::kColumns, 0);
    ApplyColumnPercents();
}

QMenu* CCallflowList::HeaderMenu(int column)
{
    if (!m_headerMenu)
        m_headerMenu = new QMenu(this);
    m_headerMenu->clear();
    m_headerMenu->addAction(QStringLiteral("Fit Columns to the List"), this, &CCallflowList::FitColumns);
    if (model() && column >= 0 && column < model()->columnCount()) {
        const QString name = model()->headerData(column, Qt::Horizontal).toString();
        m_headerMenu->addAction(QStringLiteral("Fit \"%1\" to Its Text").arg(name), this,
                                [this, column] { resizeColumnToContents(column); });
    }
    return m_headerMenu;
}

void CCallflowList::OnHeaderMenu(const QPoint& at)
{
    HeaderMenu(horizontalHeader()->logicalIndexAt(at))->popup(horizontalHeader()->mapToGlobal(at));
}

void CCallflowList::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    ApplyColumnPercents();
}

std::vector<size_t> CCallflowList::SelectedRows() const
{
    std::vector<size_t> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(static_cast<size_t>(index.row()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CCallflowList::SelectOnly(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    const QModelIndex index = model()->index(row, 0);
    scrollTo(index);
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    setFocus();
}

void CCallflowList::SetListFont(const QFont& font)
{
    setFont(font);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
    // The header keeps its own face whatever the list's font.
    QFont header(QString::fromUtf8(kHeaderFace));
    header.setPixelSize(16);
    horizontalHeader()->setFont(header);
}
