#include "CShowNasAsDlg.h"

#include "CNasAsListModel.h"
#include "core/CCallflowTextFile.h"
#include "ui/CListColor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

namespace {

// The list over the model, each row in the model's colour for it. While it is hidden its row
// header follows an empty model: the header notes every row announced (work and fresh memory
// on the user-interface thread for each batch of a log being read), which a list nobody sees
// does not need; shown, it takes all the rows at once and shows the newest, as each batch does.
class CNasAsList : public CListColor {
public:
    CNasAsList(CNasAsListModel* model, QWidget* parent) : CListColor(parent), m_model(model)
    {
        setModel(model);
        // Rows of one height: the header then needs no size per row, which a million rows feel.
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setModel(&m_none);
    }
    COLORREF OnGetCellTextColor(int row, int) const override
    {
        const uint32_t color = m_model->RowColor(row);
        return color == 0 ? kDefaultTextColor : color;
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        verticalHeader()->setModel(m_model);
        CListColor::showEvent(event);
        scrollToBottom();
    }
    void hideEvent(QHideEvent* event) override
    {
        CListColor::hideEvent(event);
        verticalHeader()->setModel(&m_none);
    }

private:
    CNasAsListModel* m_model;
    QStringListModel m_none;
};

} // namespace

CShowNasAsDlg::CShowNasAsDlg(QWidget* parent, CNasAsRows& queue, ShowHandler show, SaveHandler save,
                             ReleaseHandler release, size_t maxRows)
    : CThemedDialog(parent), m_queue(queue), m_show(std::move(show)), m_save(std::move(save)),
      m_release(std::move(release)),
      m_model(new CNasAsListModel(maxRows, this)), m_list(new CNasAsList(m_model, this)),
      m_saveButton(new QPushButton(QStringLiteral("Save All Data"), this))
{
    setObjectName(QStringLiteral("CallflowNasAsDlg"));
    if (maxRows > 0)
        m_queue.KeepJournal(); // the rows the list lets go of stay for "Save All Data"
    setWindowTitle(QStringLiteral("NAS/AS"));
    SetDark(true);
    m_list->setObjectName(QStringLiteral("NasAsList"));
    int column = 0;
    for (int width : {100, 150, 280, 200})
        m_list->horizontalHeader()->resizeSection(column++, width);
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
            m_save({m_model->Batches(), m_model->DroppedRows(), m_queue.Journal(m_generation)});
    });
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &CShowNasAsDlg::MoveQueuedRows);
    m_timer.start();
}

CShowNasAsDlg::~CShowNasAsDlg()
{
    ReleaseRows();
}

void CShowNasAsDlg::ReleaseRows()
{
    Release(m_model->TakeBatches());
}

void CShowNasAsDlg::Release(std::vector<NasAsBatch> rows)
{
    if (m_release && !rows.empty())
        m_release(std::move(rows));
}

void CShowNasAsDlg::MoveQueuedRows()
{
    uint64_t generation = 0;
    std::vector<NasAsRowPtr> batch = m_queue.Take(generation);
    if (generation != m_generation) {
        m_generation = generation;
        ReleaseRows();
    }
    if (batch.empty())
        return;
    Release(m_model->Append(std::move(batch)));
    m_list->scrollToBottom();
}

size_t CShowNasAsDlg::RowCount() const
{
    return static_cast<size_t>(m_model->rowCount());
}

void CShowNasAsDlg::OnDoubleClicked()
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty() || !m_show)
        return;
    const NasAsRow* row = m_model->Row(rows.front().row());
    uint64_t number = 0;
    if (row && CCallflowTextFile::ParseIndex(row->Index(), number))
        m_show(number);
}
