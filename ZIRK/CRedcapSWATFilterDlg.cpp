/*
 * Edits per-owner module levels in two linked lists, with the exchange as the store behind them.
 * LoadOwners fills m_tables and the owner rows; a change of the current owner row reads the old
 * owner's cells back into the exchange, then lists the new owner's modules and levels. m_ownerRows
 * and m_moduleRows run parallel to the list rows and must be filled and cleared with them. Edits
 * live only in the cells until ReadBack stores them as pending levels, which Apply does for the
 * selected owner before sending.
 */
#include "CRedcapSWATFilterDlg.h"

#include "CCellComboBox.h"

#include "core/CLog.h"
#include "ui/CColorButton.h"
#include "ui/CListColor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The order matters: the index of an entry is its level, and the two Set handlers use the combo
// boxes' current index that way. The wording matches what DisplayLevels writes into the cells.
QStringList LevelTexts()
{
    return {QStringLiteral("Level 0"), QStringLiteral("Level 1"), QStringLiteral("Level 2"), QStringLiteral("Level 3")};
}

// Single row selection is what SelectedOwner builds on. Without edit triggers a cell cannot be
// typed into, so levels change through the combo box editor or the Set buttons.
void ListLook(CListColor* list)
{
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    list->setStyleSheet(QStringLiteral("QTableView { background: rgb(30, 30, 30); }"));
}

// The level a "Level" cell names: the first of 0 to 3 found from its second character on.
int CellLevel(const std::string& text)
{
    // The lowest digit wins, not the leftmost: "Level 2" gives 2, but "Level 31" would give 1. An
    // empty cell or one without such a digit counts as level 0.
    for (int level = 0; level < 4; ++level)
        if (text.size() > 1 && text.find(static_cast<char>('0' + level), 1) != std::string::npos)
            return level;
    return 0;
}

} // namespace

CRedcapSWATFilterDlg::CRedcapSWATFilterDlg(const CAtFilterSite& site, QWidget* parent)
    : CThemedDialog(parent), m_site(site)
{
    // Drops the dialog's own window so that the page can be placed in the tab.
    setWindowFlags(Qt::Widget);
    m_owners = new CListColor(this);
    m_modules = new CListColor(this);
    ListLook(m_owners);
    ListLook(m_modules);
    m_owners->InsertColumn(0, "Owner ID", 90);
    m_modules->InsertColumn(0, "Module ID", 180);
    m_modules->InsertColumn(1, "Level", 65);
    m_apply = new CColorButton(QStringLiteral("Apply"), this);
    m_sync = new CColorButton(QStringLiteral("Sync"), this);
    m_cancel = new CColorButton(QStringLiteral("Cancel"), this);
    m_setOwners = new CColorButton(QStringLiteral("Set"), this);
    m_setModules = new CColorButton(QStringLiteral("Set"), this);
    m_allOwners = new QComboBox(this);
    m_allModules = new QComboBox(this);
    for (QComboBox* choice : {m_allOwners, m_allModules}) {
        choice->setMinimumWidth(84);
        choice->addItems(LevelTexts());
        choice->setCurrentIndex(0);
    }

    auto* all = new QGridLayout;
    all->addWidget(new QLabel(QStringLiteral("All OwnerId:"), this), 0, 0);
    all->addWidget(m_allOwners, 0, 1);
    all->addWidget(m_setOwners, 0, 2);
    all->addWidget(new QLabel(QStringLiteral("All ModuleId:"), this), 1, 0);
    all->addWidget(m_allModules, 1, 1);
    all->addWidget(m_setModules, 1, 2);
    auto* side = new QVBoxLayout;
    side->addLayout(all);
    side->addStretch();
    side->addWidget(m_apply);
    side->addWidget(m_sync);
    side->addWidget(m_cancel);
    auto* sideBox = new QWidget(this);
    sideBox->setLayout(side);
    sideBox->setFixedWidth(250);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_owners);
    layout->addWidget(m_modules, 1);
    layout->addWidget(sideBox);
    m_owners->setFixedWidth(112);
    m_modules->setMinimumWidth(262);

    // The current row is followed because this signal also names the row being left, whose edits
    // have to be stored before the module list is refilled.
    connect(m_owners->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                OnOwnerChanged(current.row(), previous.row());
            });
    connect(m_modules, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { OnModuleClicked(index.row(), index.column()); });
    connect(m_apply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(m_sync, &QPushButton::clicked, this, [this] { Sync(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { window()->close(); });
    connect(m_setOwners, &QPushButton::clicked, this, [this] { OnSetAllOwners(); });
    connect(m_setModules, &QPushButton::clicked, this, [this] { OnSetAllModules(); });
}

CRedcapSWATFilterDlg::~CRedcapSWATFilterDlg()
{
    m_answers.Close();
}

bool CRedcapSWATFilterDlg::LoadOwners()
{
    std::string missing;
    std::vector<std::string> notes;
    const bool read = m_site.enums && CUeFilterCommands::ReadNameTables(m_site.enums, m_tables, missing, notes);
    // Notes are logged whether or not the tables could be read.
    for (const std::string& note : notes)
        ZLOG_WARNING("%s", note.c_str());
    if (!read) {
        char text[256];
        // The text is cut at 255 characters if the name is very long.
        std::snprintf(text, sizeof text, kMissingEnum, missing.c_str());
        if (m_site.showMessage)
            m_site.showMessage(text);
        return false;
    }
    m_site.exchange.ResetSoftwareOwners();
    m_owners->DeleteAllItems();
    m_ownerRows.clear();
    for (const auto& [owner, name] : m_tables.owners) {
        // Owners without a category have no module list, so they get no row. The value is stored
        // only together with a row, which keeps the indexes equal: if the second of three owners
        // is skipped, the third is row 1 and m_ownerRows[1].
        if (CUeFilterCommands::Category(name) == CUeFilterCommands::kNoCategory)
            continue;
        m_owners->InsertItem(m_owners->GetItemCount(), name);
        m_ownerRows.push_back(owner);
    }
    // Done after the rows are filled, since the selection change looks the owner up in m_ownerRows
    // and fills the module list.
    if (!m_ownerRows.empty()) {
        SelectOwnerRow(0);
        m_owners->setFocus();
    }
    return true;
}

// The result is 64 bits wide so that each 32-bit owner value fits and -1 stays distinct from all
// of them.
int64_t CRedcapSWATFilterDlg::SelectedOwner() const
{
    const QModelIndexList rows = m_owners->selectionModel()->selectedRows();
    if (rows.isEmpty() || rows.front().row() >= static_cast<int>(m_ownerRows.size()))
        return -1;
    return m_ownerRows[static_cast<size_t>(rows.front().row())];
}

void CRedcapSWATFilterDlg::SelectOwnerRow(int row)
{
    // Selection and current cell are set together: SelectedOwner reads the selection, while
    // OnOwnerChanged follows the current row.
    m_owners->selectRow(row);
    m_owners->setCurrentIndex(m_owners->model()->index(row, 0));
}

void CRedcapSWATFilterDlg::ShowModules(uint32_t owner)
{
    const int category = CUeFilterCommands::Category(m_tables.owners[owner]);
    // Rows and values are emptied together, before the category check, so an owner without a
    // category leaves no modules of the previous one behind.
    m_modules->DeleteAllItems();
    m_moduleRows.clear();
    if (category == CUeFilterCommands::kNoCategory)
        return;
    // The category picks the modules, so owners of the same category list the same ones and differ
    // only in their levels.
    for (const auto& [module, name] : m_tables.modules[static_cast<size_t>(category)]) {
        m_modules->InsertItem(m_modules->GetItemCount(), name);
        m_moduleRows.push_back(module);
    }
}

void CRedcapSWATFilterDlg::DisplayLevels(uint32_t owner)
{
    const CUeFilterCommands::LevelBytes bytes = m_site.exchange.Levels(owner);
    // Painting is held back while the cells are filled, so the list is redrawn once and not for
    // each row.
    m_modules->setUpdatesEnabled(false);
    for (size_t row = 0; row < m_moduleRows.size(); ++row)
        m_modules->SetItemText(static_cast<int>(row), 1,
                               "Level " + std::to_string(CUeFilterCommands::ModuleLevel(bytes, m_moduleRows[row])));
    m_modules->setUpdatesEnabled(true);
}

void CRedcapSWATFilterDlg::ReadBack(uint32_t owner)
{
    // Starts from the exchange's bytes and replaces only the listed modules' levels, so values
    // without a row go back as they came.
    CUeFilterCommands::LevelBytes bytes = m_site.exchange.Levels(owner);
    for (size_t row = 0; row < m_moduleRows.size(); ++row)
        CUeFilterCommands::SetModuleLevel(bytes, m_moduleRows[row],
                                          CellLevel(m_modules->GetItemText(static_cast<int>(row), 1)));
    m_site.exchange.SetPending(owner, bytes);
}

void CRedcapSWATFilterDlg::OnOwnerChanged(int current, int previous)
{
    // This must come before ShowModules, while the cells and m_moduleRows still belong to the
    // owner being left. Going from row 0 to row 2 stores the cells for m_ownerRows[0], then shows
    // m_ownerRows[2]. The previous row is -1 on the first selection, and then nothing is stored.
    if (previous >= 0 && previous < static_cast<int>(m_ownerRows.size()))
        ReadBack(m_ownerRows[static_cast<size_t>(previous)]);
    // Without a current row, as when the list is emptied, there is no owner to show.
    if (current < 0 || current >= static_cast<int>(m_ownerRows.size()))
        return;
    const uint32_t owner = m_ownerRows[static_cast<size_t>(current)];
    ShowModules(owner);
    DisplayLevels(owner);
}

CCellComboBox* CRedcapSWATFilterDlg::EditLevel(int row)
{
    if (row < 0 || row >= m_modules->GetItemCount())
        return nullptr;
    delete m_editor; // a new editor replaces the last one
    const QModelIndex cell = m_modules->model()->index(row, CCellComboBox::kColumn);
    // The viewport is the parent because visualRect gives the cell's place in viewport
    // coordinates. m_editor is a QPointer, so it turns null by itself if the editor is destroyed
    // elsewhere.
    auto* editor = new CCellComboBox(m_modules->viewport());
    editor->setFont(font());
    editor->setGeometry(m_modules->visualRect(cell));
    editor->show();
    connect(editor, &CCellComboBox::EditEnded, this,
            [this](int r, int column, const QString& text) { OnEditEnded(r, column, text); });
    m_editor = editor;
    editor->Fill(LevelTexts(), QString::fromStdString(m_modules->GetItemText(row, CCellComboBox::kColumn)), row);
    return editor;
}

void CRedcapSWATFilterDlg::OnModuleClicked(int row, int column)
{
    if (column == CCellComboBox::kColumn)
        EditLevel(row);
}

void CRedcapSWATFilterDlg::OnEditEnded(int row, int column, const QString& text)
{
    // Only the cell changes here; the exchange learns of the new level through the next ReadBack.
    // A negative row names no cell.
    if (row >= 0)
        m_modules->SetItemText(row, column, text.toStdString());
}

void CRedcapSWATFilterDlg::OnApply()
{
    const int64_t owner = SelectedOwner();
    // Without a selected owner nothing is sent, and the user is told only if the device channel is
    // down.
    if (owner < 0) {
        if (!m_site.exchange.IsAlive())
            m_site.Tell(CATFilterExchange::UnavailableAnswer());
        return;
    }
    // The selected owner's edits are still only in the cells; those of other owners were stored
    // when the selection left them.
    ReadBack(static_cast<uint32_t>(owner));
    SetBusy(true);
    m_site.exchange.ApplySoftware(m_answers.Wrap([this](const CATFilterExchange::Answer& a) {
        SetBusy(false);
        m_site.Tell(a);
    }));
}

void CRedcapSWATFilterDlg::Sync()
{
    SetBusy(true);
    m_site.exchange.SyncSoftware(m_answers.Wrap([this](const CATFilterExchange::Answer& a) {
        SetBusy(false);
        // A failed read leaves both the shown and the pending levels as they are.
        if (a.ok) {
            // The owner is asked for when the answer arrives, as the selection may have moved
            // since the request.
            if (const int64_t owner = SelectedOwner(); owner >= 0)
                DisplayLevels(static_cast<uint32_t>(owner));
            m_site.exchange.ClearPending();
        }
        m_site.Tell(a);
    }));
}

void CRedcapSWATFilterDlg::OnSetAllOwners()
{
    const int level = m_allOwners->currentIndex();
    if (level < 0)
        return;
    for (uint32_t owner : m_ownerRows)
        m_site.exchange.SetPending(owner, CUeFilterCommands::Filled(level));
    // The cells have to be refreshed too, or the next ReadBack would put their old levels over the
    // ones just set.
    if (const int64_t owner = SelectedOwner(); owner >= 0)
        DisplayLevels(static_cast<uint32_t>(owner));
}

void CRedcapSWATFilterDlg::OnSetAllModules()
{
    const int level = m_allModules->currentIndex();
    const int64_t owner = SelectedOwner();
    // Needs both a chosen level and a selected owner, since only that owner's modules are set.
    if (level < 0 || owner < 0)
        return;
    m_site.exchange.SetPending(static_cast<uint32_t>(owner), CUeFilterCommands::Filled(level));
    DisplayLevels(static_cast<uint32_t>(owner));
}

void CRedcapSWATFilterDlg::SetBusy(bool busy)
{
    m_busy = busy;
    // The Set buttons are locked as well: a successful Sync clears the pending levels, so a Set
    // made during it would be lost.
    for (CColorButton* button : {m_apply, m_sync, m_setOwners, m_setModules})
        button->setEnabled(!busy);
}
