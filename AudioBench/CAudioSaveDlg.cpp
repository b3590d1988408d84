/*
 * Fills a list with the given rows and turns the user's selection into the names to export. List
 * row i stands for m_rows[i], and Save relies on that to map selected rows back to ids and names.
 * The dialog is accepted only when Save succeeds, so the caller can read Picked after an accepted
 * run.
 */
#include "CAudioSaveDlg.h"

#include "core/INotifier.h"
#include "ui/CColorButton.h"
#include "ui/CListColor.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QVBoxLayout>

CAudioSaveDlg::CAudioSaveDlg(std::vector<CAudioBenchController::SaveRow> rows, INotifier& notifier,
                             QWidget* parent)
    : CThemedDialog(parent), m_rows(std::move(rows)), m_notifier(notifier), m_list(new CListColor(this))
{
    setWindowTitle(QStringLiteral("Audio"));
    setObjectName(QStringLiteral("AudioSaveDlg"));
    m_list->InsertColumn(0, "OwnerName", 100);
    m_list->InsertColumn(1, "ModuleName", 150);
    m_list->InsertColumn(2, "SubName", 280);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // In this mode a plain click toggles a row, so several can be chosen without a modifier key.
    m_list->setSelectionMode(QAbstractItemView::MultiSelection);
    m_list->setStyleSheet(QStringLiteral("QTableView { background-color: rgb(30, 30, 30); }"));
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const int row = m_list->InsertItem(static_cast<int>(i), m_rows[i].owner);
        m_list->SetItemText(row, 1, m_rows[i].module);
        m_list->SetItemText(row, 2, m_rows[i].message);
    }
    auto* selectAll = new CColorButton(QStringLiteral("Select All"), this);
    auto* save = new CColorButton(QStringLiteral("Save"), this);
    auto* cancel = new CColorButton(QStringLiteral("Cancel"), this);
    connect(selectAll, &QPushButton::clicked, this, &CAudioSaveDlg::SelectAll);
    connect(save, &QPushButton::clicked, this, [this] {
        // A refused save leaves the dialog open for another try.
        if (Save())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(selectAll);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    resize(580, 400);
}

void CAudioSaveDlg::SelectAll()
{
    m_list->selectAll();
    // The click may have moved the focus to the button; this returns it to the list.
    m_list->setFocus();
}

bool CAudioSaveDlg::Save()
{
    std::vector<size_t> selected;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        selected.push_back(static_cast<size_t>(index.row()));
    if (selected.empty()) {
        m_notifier.ShowMessage(kNoSelection, "Audio", INotifier::Information);
        return false;
    }
    // Has the same order as m_rows, so the selected row numbers also index this vector.
    std::vector<uint32_t> rowIds;
    for (const auto& row : m_rows)
        rowIds.push_back(row.id);
    // Starts afresh, so a repeated save does not add to the earlier picks. A save refused above
    // leaves them untouched.
    m_picked.clear();
    for (uint32_t id : CAudioBenchController::PickedIds(rowIds, selected))
        for (const auto& row : m_rows)
            if (row.id == id) {
                // If two rows share an id, the first one supplies the name.
                m_picked.push_back(row.name);
                break;
            }
    return true;
}
