/*
 * Lets the user gather and order log files, then has CMultiFileMerge join them into one. The merge
 * object owns the list of paths; the table is only a picture of it, rebuilt by Refill() after a
 * change. OnOK() starts the merge and locks the dialog, PostMergeDone() posts the result as a
 * window message, and OnMerged() picks it up from the event loop, unlocks, and either warns or
 * finishes. A list that needs no merging skips straight to Finish().
 */
#include "CLoadMultiFileDlg.h"

#include "CMultiFileMerge.h"

#include "core/INotifier.h"
#include "ui/CColorButton.h"
#include "ui/CListColor.h"
#include "ui/CWindowMessageEvent.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <ctime>

namespace {

constexpr const char* kMultiFileCaption = "Load Multi-File";

// The default chooser, held in m_chooser. A cancelled file dialog gives an empty list.
std::vector<std::string> ChooseLogFiles(QWidget* parent)
{
    const QStringList chosen = QFileDialog::getOpenFileNames(parent, QStringLiteral("Open Log file"), QString(),
                                                             QStringLiteral("Bin Files (*.bin);;Log Files (*.otr)"));
    std::vector<std::string> paths;
    for (const QString& path : chosen)
        paths.push_back(path.toStdString());
    return paths;
}

} // namespace

CLoadMultiFileDlg::CLoadMultiFileDlg(CMultiFileMerge& merge, INotifier& notifier, bool online, LogOpener open,
                                     QWidget* parent)
    : CThemedDialog(parent), m_merge(merge), m_notifier(notifier), m_online(online), m_open(std::move(open)),
      m_chooser(ChooseLogFiles)
{
    setWindowTitle(QString::fromLatin1(kMultiFileCaption));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 9));

    m_list = new CListColor(this);
    m_list->InsertColumn(0, "Name", 200);
    m_list->InsertColumn(1, "PC Time", 150);
    m_list->InsertColumn(2, "Path", 450);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->horizontalHeader()->setSectionsClickable(false);
    m_list->verticalHeader()->hide();
    m_list->setStyleSheet(QStringLiteral("QTableView { background-color: rgb(30, 30, 30); }"));
    m_list->setMinimumSize(680, 210);

    m_add = new CColorButton(QStringLiteral("Add"), this);
    m_delete = new CColorButton(QStringLiteral("Delete"), this);
    m_up = new CColorButton(QStringLiteral("UP"), this);
    m_down = new CColorButton(QStringLiteral("DOWN"), this);
    m_clear = new CColorButton(QStringLiteral("Clear"), this);
    m_ok = new CColorButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    auto* buttons = new QVBoxLayout;
    for (CColorButton* button : {m_add, m_delete, m_up, m_down, m_clear}) {
        button->setMinimumWidth(96);
        buttons->addWidget(button);
    }
    buttons->addSpacing(12);
    buttons->addWidget(m_ok);
    buttons->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(buttons);

    auto* note = new QLabel(QStringLiteral("NOTE:Make sure all files are sorted in ascending time order."), this);
    auto* group = new QGroupBox(this);
    m_saveAs = new QCheckBox(QStringLiteral("Save results as file:"), group);
    m_path = new QLineEdit(group);
    m_browse = new QToolButton(group);
    m_browse->setText(QStringLiteral("..."));
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_browse);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_saveAs);
    groupLayout->addLayout(pathRow);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(note);
    layout->addWidget(group);

    connect(m_add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_up, &QPushButton::clicked, this, [this] { OnMove(true); });
    connect(m_down, &QPushButton::clicked, this, [this] { OnMove(false); });
    connect(m_clear, &QPushButton::clicked, this, [this] { OnClear(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_browse, &QToolButton::clicked, this, [this] { OnBrowse(); });
    connect(m_saveAs, &QCheckBox::toggled, this, [this](bool on) {
        m_path->setEnabled(on);
        m_browse->setEnabled(on);
    });
    // toggled comes only when the check box changes, so the state for the unchecked start has to
    // be set by hand.
    m_path->setEnabled(false);
    m_browse->setEnabled(false);

    // The other end of PostMergeDone(): WPARAM is 1 for a finished merge and 0 for a failed one.
    m_messages.On(WM_MULTI_FILE_MERGED, [this](WPARAM merged, LPARAM) {
        OnMerged(merged != 0);
        return 0;
    });
    // The merge object may already hold paths; they are shown from the start, with no row
    // selected.
    Refill(-1);
}

CLoadMultiFileDlg::~CLoadMultiFileDlg()
{
    // Detached first, so that the merge does not report to a dialog that is going away.
    m_merge.Detach();
    // The override cursor belongs to the whole application and would stay a wait cursor after the
    // dialog is gone.
    if (m_merging)
        QApplication::restoreOverrideCursor();
}

// Registered window messages are taken first; an event that Dispatch() does not handle goes on to
// the base class.
bool CLoadMultiFileDlg::event(QEvent* event)
{
    return m_messages.Dispatch(event) || CThemedDialog::event(event);
}

// Escape and the window's close button both come through here, so this one check holds the dialog
// open during a merge.
void CLoadMultiFileDlg::reject()
{
    // The merge's end must find the dialog; it closes itself then.
    if (!m_merging)
        CThemedDialog::reject();
}

// Touches no widget and only posts. Both strings are left unused: OnOK() has already kept the
// target, and OnMerged() asks m_merge for the failure.
void CLoadMultiFileDlg::PostMergeDone(bool merged, const std::string&, const std::string&)
{
    PostWindowMessage(this, WM_MULTI_FILE_MERGED, merged ? 1 : 0);
}

// Rebuilds the whole table from the merge's paths, which drops the old selection. A selected value
// outside the rows, such as -1, leaves nothing selected.
void CLoadMultiFileDlg::Refill(int selected)
{
    m_list->DeleteAllItems();
    const auto& paths = m_merge.Paths();
    for (size_t i = 0; i < paths.size(); ++i) {
        const CMultiFileMerge::Row row = CMultiFileMerge::RowOf(paths[i]);
        const int at = m_list->InsertItem(static_cast<int>(i), row.name);
        m_list->SetItemText(at, 1, row.pcTime);
        m_list->SetItemText(at, 2, row.path);
    }
    if (selected >= 0 && selected < m_list->GetItemCount()) {
        m_list->selectRow(selected);
        m_list->scrollTo(m_list->model()->index(selected, 0));
    }
}

// Several rows can be selected, and Qt does not promise them in row order, so the smallest is
// searched for: rows 4 and 2 give 2. With no selection the result is -1. OnMove() and OnDelete()
// act on this row alone.
int CLoadMultiFileDlg::SelectedRow() const
{
    const QModelIndexList rows = m_list->selectionModel() ? m_list->selectionModel()->selectedRows() : QModelIndexList();
    int first = -1;
    for (const QModelIndex& index : rows)
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

void CLoadMultiFileDlg::OnAdd()
{
    const std::vector<std::string> chosen = m_chooser(this);
    m_merge.Add(chosen);
    // SelectedRow() is evaluated before Refill() empties the table, so the row selected before
    // adding is selected again.
    Refill(SelectedRow());
}

void CLoadMultiFileDlg::OnMove(bool up)
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const size_t at = static_cast<size_t>(row);
    // The selection follows the moved file: row 2 moved up is selected again as row 1. When the
    // merge refuses the move, the table and its selection stay untouched.
    if (up ? m_merge.MoveUp(at) : m_merge.MoveDown(at))
        Refill(up ? row - 1 : row + 1);
}

void CLoadMultiFileDlg::OnDelete()
{
    const int row = SelectedRow();
    if (row >= 0 && m_merge.Remove(static_cast<size_t>(row)))
        Refill(-1);
}

void CLoadMultiFileDlg::OnClear()
{
    m_merge.Clear();
    Refill(-1);
}

void CLoadMultiFileDlg::OnBrowse()
{
    const QString extension = QString::fromStdString(m_merge.Extension());
    QFileDialog dialog(this, QString(), m_path->text(),
                       QStringLiteral("%1 file (*.%1)").arg(extension));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(extension);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_path->setText(dialog.selectedFiles().front());
}

void CLoadMultiFileDlg::OnOK()
{
    // With the box unchecked, the merge names the target itself from the current time. A typed
    // path goes in without its outer blanks, even if that leaves it empty, and judging it is left
    // to Start().
    const std::string target = m_saveAs->isChecked() ? m_path->text().trimmed().toStdString()
                                                     : m_merge.DefaultTarget(std::time(nullptr));
    std::string result;
    switch (m_merge.Start(target, *this, result)) {
    // Nothing was started, so the dialog just stays open.
    case CMultiFileMerge::Outcome::Nothing:
        return;
    case CMultiFileMerge::Outcome::Refused:
        m_notifier.ShowMessage(CMultiFileMerge::FailedText(m_merge.Failure()), kMultiFileCaption, INotifier::Warning);
        return;
    // There is no merge to wait for here: the result is known at once and the dialog finishes
    // without locking.
    case CMultiFileMerge::Outcome::Single:
        m_target = result;
        Finish();
        return;
    case CMultiFileMerge::Outcome::Started:
        // The end of the merge is handled only once control is back in the event loop, so m_target
        // and the lock are in place even if the merge is done before this line.
        m_target = result;
        SetMerging(true);
        return;
    }
}

void CLoadMultiFileDlg::SetMerging(bool merging)
{
    // Override cursors stack up, so each set needs exactly one restore; a repeated call with the
    // same state must not add or remove one.
    if (merging == m_merging)
        return;
    m_merging = merging;
    if (merging)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    // Only direct children are switched. The path box and its browse button sit inside the group
    // box and so keep their own state, which follows the check box, when the group is enabled
    // again.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setEnabled(!merging);
}

void CLoadMultiFileDlg::OnMerged(bool merged)
{
    // Waits for the merge before its failure is read or its target opened.
    m_merge.Wait();
    SetMerging(false);
    if (!merged) {
        m_notifier.ShowMessage(CMultiFileMerge::FailedText(m_merge.Failure()), kMultiFileCaption, INotifier::Warning);
        // The dialog stays open with its list, so the user can change something and press OK
        // again.
        return;
    }
    Finish();
}

void CLoadMultiFileDlg::Finish()
{
    // In online use, or without an opener, the joined file is written but not opened. Otherwise it
    // is opened while the dialog still exists, before accept() closes it.
    if (!m_online && m_open)
        m_open(m_target);
    accept();
}
