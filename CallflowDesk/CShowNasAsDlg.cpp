#include "CShowNasAsDlg.h"

#include "core/CCallflowTextFile.h"
#include "ui/CListColor.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CShowNasAsDlg::CShowNasAsDlg(QWidget* parent, CNasAsRows& queue, ShowHandler show, SaveHandler save)
    : CThemedDialog(parent), m_queue(queue), m_show(std::move(show)), m_save(std::move(save)),
      m_list(new CListColor(this)), m_saveButton(new QPushButton(QStringLiteral("Save All Data"), this))
{
    setObjectName(QStringLiteral("CallflowNasAsDlg"));
    setWindowTitle(QStringLiteral("NAS/AS"));
    SetDark(true);
    m_list->setObjectName(QStringLiteral("NasAsList"));
    m_list->InsertColumn(0, "Index", 100);
    m_list->InsertColumn(1, "UE Time", 150);
    m_list->InsertColumn(2, "Message", 280);
    m_list->InsertColumn(3, "PC Time", 200);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_saveButton->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(780, 420);
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] { OnDoubleClicked(); });
    connect(m_saveButton, &QPushButton::clicked, this, [this] {
        if (m_save)
            m_save(m_rows);
    });
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &CShowNasAsDlg::MoveQueuedRows);
    m_timer.start();
}

void CShowNasAsDlg::MoveQueuedRows()
{
    uint64_t generation = 0;
    std::vector<NasAsRowPtr> batch = m_queue.Take(generation);
    if (generation != m_generation) {
        m_generation = generation;
        m_rows.clear();
        m_list->DeleteAllItems();
    }
    if (batch.empty())
        return;
    m_list->setUpdatesEnabled(false);
    for (NasAsRowPtr& row : batch) {
        const int item = m_list->AppendItem({row->index, row->ueTime, row->message, row->pcTime});
        m_list->SetRowTextColor(item, row->color);
        m_rows.push_back(std::move(row));
    }
    m_list->setUpdatesEnabled(true);
    m_list->scrollToBottom();
}

void CShowNasAsDlg::OnDoubleClicked()
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty() || !m_show)
        return;
    const auto row = static_cast<size_t>(rows.front().row());
    uint64_t number = 0;
    if (row < m_rows.size() && CCallflowTextFile::ParseIndex(m_rows[row]->index, number))
        m_show(number);
}
