/*
 * Lists the rows a shared reader gathers and turns clicks into requests to that reader or to the
 * owner's handlers. A timer drives MoveQueuedRows, which takes whatever the reader has queued and
 * appends it; a changed generation number empties the list first. m_ids runs parallel to the
 * list's rows and lets OnDelete turn selected rows into message ids. On closing, the reader is
 * stopped and the column widths are stored before the closed handler is called.
 */
#include "CFavoriteSignalDlg.h"

#include "core/CCallflowTextFile.h"
#include "core/CFavoriteColumns.h"
#include "core/CFavoriteReader.h"
#include "core/INotifier.h"
#include "ui/CListColor.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>

CFavoriteSignalDlg::CFavoriteSignalDlg(QWidget* parent, std::shared_ptr<CFavoriteReader> reader,
                                       CXMLAdapter& config, INotifier& notifier, ShowHandler show,
                                       ClosedHandler closed)
    : CThemedDialog(parent), m_reader(std::move(reader)), m_config(config), m_notifier(notifier),
      m_show(std::move(show)), m_closed(std::move(closed)), m_list(new CListColor(this))
{
    setObjectName(QStringLiteral("CallflowFavoriteDlg"));
    setWindowTitle(QStringLiteral("Favorite"));
    setSizeGripEnabled(true);
    SetDark(true);
    m_list->setObjectName(QStringLiteral("FavoriteList"));
    int at = 0;
    for (const auto& column : CFavoriteColumns::Load(m_config))
        m_list->InsertColumn(at++, column.name, column.width);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Columns shrink as far as the user likes; the width kept is at least 5.
    m_list->horizontalHeader()->setMinimumSectionSize(0);
    auto* refresh = new QPushButton(QStringLiteral("Refresh"), this);
    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    // With auto-default off, Enter pressed in the list does not click Refresh or Delete.
    for (QPushButton* button : {refresh, remove})
        button->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(refresh);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(940, 420);
    connect(refresh, &QPushButton::clicked, this, &CFavoriteSignalDlg::OnRefresh);
    connect(remove, &QPushButton::clicked, this, &CFavoriteSignalDlg::OnDelete);
    // The clicked index is dropped; OnDoubleClicked works from the selection instead.
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { OnDoubleClicked(); });
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &CFavoriteSignalDlg::MoveQueuedRows);
    m_timer.start();
}

CFavoriteSignalDlg::~CFavoriteSignalDlg()
{
    m_timer.stop();
}

void CFavoriteSignalDlg::MoveQueuedRows()
{
    uint64_t generation = 0;
    std::vector<FavoriteRow> batch = m_reader->Take(generation);
    // Tested before the empty batch is turned away, so a new generation that has no rows yet still
    // clears the old ones. The ids go together with the rows, or OnDelete would look up ids of
    // rows that are gone.
    if (generation != m_generation) {
        m_generation = generation;
        m_ids.clear();
        m_list->DeleteAllItems();
    }
    if (batch.empty())
        return;
    // Painting is held back while the batch goes in, so the list repaints once rather than for
    // each row.
    m_list->setUpdatesEnabled(false);
    for (const FavoriteRow& row : batch) {
        const int item = m_list->InsertItem(m_list->GetItemCount(), row.index);
        m_list->SetItemText(item, 1, row.message);
        m_list->SetItemText(item, 2, row.pcTime);
        m_list->SetItemText(item, 3, row.ueTime);
        m_list->SetRowTextColor(item, row.color);
        // Added in the same order as the rows, since a row's number is its place in m_ids.
        m_ids.push_back(row.msgId);
    }
    m_list->setUpdatesEnabled(true);
    m_list->scrollToBottom();
}

void CFavoriteSignalDlg::OnRefresh()
{
    // The list is left as it is here; MoveQueuedRows clears it once the reader hands out another
    // generation.
    m_reader->Refresh();
}

void CFavoriteSignalDlg::OnDelete()
{
    // A set, because several rows can carry the same message id: selecting three rows with ids 7,
    // 7 and 9 passes on 7 and 9.
    std::set<uint32_t> ids;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        if (static_cast<size_t>(index.row()) < m_ids.size())
            ids.insert(m_ids[static_cast<size_t>(index.row())]);
    if (!m_reader->Delete(ids))
        m_notifier.ShowMessage(CFavoriteReader::kSelectText, "Favorite", INotifier::Information);
}

void CFavoriteSignalDlg::OnDoubleClicked()
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    uint64_t number = 0;
    // The number is read back from the text of column 0, where MoveQueuedRows put the row's index.
    // Without a selection, a handler or a readable number nothing happens.
    if (!rows.isEmpty() && m_show &&
        CCallflowTextFile::ParseIndex(m_list->GetItemText(rows.front().row(), 0), number))
        m_show(number);
}

void CFavoriteSignalDlg::closeEvent(QCloseEvent* event)
{
    m_reader->Stop();
    std::vector<int> widths;
    for (int i = 0; i < m_list->GetColumnCount(); ++i)
        widths.push_back(m_list->columnWidth(i));
    CFavoriteColumns::Save(m_config, widths);
    if (m_closed)
        m_closed();
    CThemedDialog::closeEvent(event);
}
