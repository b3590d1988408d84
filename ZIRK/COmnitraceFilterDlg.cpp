/*
 * Shows the message filter as a tree of check boxes and passes the user's edits to the editor
 * object, which holds the filter tree and runs the file jobs. A timer first waits for the editor's
 * tree, then adds items batch by batch, so the window can be used while it fills. A user's click
 * goes from the tree to the editor's subtree and takes effect through Apply or OK; filter changes
 * from outside come back through the OnFilter handlers and set boxes. Save and load start in the
 * editor and end with a posted window message.
 */
#include "COmnitraceFilterDlg.h"

#include "CMessageFilterEditor.h"

#include "trace/filter/COmnitraceFilterEx.h"
#include "ui/CColorButton.h"
#include "ui/CListColor.h"
#include "ui/CTreeCtrlEx.h"
#include "ui/CWaitCursor.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QList>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kFilterNodeRole = Qt::UserRole;
constexpr int kTreeLookMs = 2;
const char* const kMessageFilterCaption = "Message Filter";
const char* const kFilterFileTypes = "Filters File(CSV) (*.csv)";

} // namespace

// The editor must not be null: it is attached and asked for its tree before the constructor
// returns. The message callback and the font may be empty or null.
COmnitraceFilterDlg::COmnitraceFilterDlg(std::unique_ptr<CMessageFilterEditor> editor, ShowMessage showMessage,
                                         const QFont* font, QWidget* parent)
    : CThemedDialog(parent), m_editor(std::move(editor)), m_showMessage(std::move(showMessage))
{
    setWindowTitle(QString::fromUtf8(kMessageFilterCaption));
    setModal(false);

    m_expandAll = new QCheckBox(QStringLiteral("Expand/Collapse All"), this);
    m_oneLayer = new CColorButton(QStringLiteral("Show One Layer"), this);
    m_tree = new CTreeCtrlEx(this);
    // Lets the view take one row's height for the whole tree instead of measuring rows, so the
    // rows must stay equally high.
    m_tree->setUniformRowHeights(true);
    m_tree->UseFilterColors();
    m_load = new CColorButton(QStringLiteral("&Load"), this);
    m_save = new CColorButton(QStringLiteral("&Save"), this);
    m_ok = new CColorButton(QStringLiteral("OK"), this);
    m_cancel = new CColorButton(QStringLiteral("Cancel"), this);
    m_apply = new CColorButton(QStringLiteral("&Apply"), this);

    auto* band = new QHBoxLayout;
    band->addWidget(m_expandAll);
    band->addStretch();
    band->addWidget(m_oneLayer);
    auto* buttons = new QHBoxLayout;
    for (CColorButton* button : {m_load, m_save, m_ok, m_cancel, m_apply})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    auto* bandWidget = new QWidget(this);
    bandWidget->setFixedHeight(kTopBand);
    bandWidget->setLayout(band);
    band->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bandWidget);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);

    // AddItems reads this box to decide whether new branches open, so it is set before the first
    // batch. The slot hangs on clicked, which setChecked does not emit.
    m_expandAll->setChecked(true);
    m_apply->setEnabled(false);
    if (font)
        ApplyUiFont(*font);
    resize(460, 600);
    setFixedSize(size());

    connect(m_tree, &CTreeCtrlEx::CheckChangedByUser, this, [this](QTreeWidgetItem* item) { OnCheckChanged(item); });
    connect(m_expandAll, &QCheckBox::clicked, this, [this] { OnExpandAll(); });
    connect(m_oneLayer, &QPushButton::clicked, this, [this] { m_tree->ExpandOneLayer(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(m_load, &QPushButton::clicked, this, [this] { OnLoad(); });
    m_messages.On(WM_FILTER_FILE_DONE, [this](WPARAM, LPARAM) {
        OnFileDone();
        return 0;
    });
    // A zero interval fires once per turn of the event loop, so input and painting get their turn
    // between batches.
    m_batchTimer.setInterval(0);
    connect(&m_batchTimer, &QTimer::timeout, this, [this] { InsertBatch(); });
    // Attached only now, when the widgets and connections that the filter's notices rely on exist.
    m_editor->Attach(this);
    StartBatches();
}

COmnitraceFilterDlg::~COmnitraceFilterDlg()
{
    // Before any widget goes: the filter must not reach this window from now on, and a file
    // job under way ends here, so it never posts to a window that is gone.
    m_editor->Detach();
    // InsertBatch dereferences the editor, so no tick may follow the reset below.
    m_batchTimer.stop();
    m_editor.reset();
}

// The window's own posted messages are tried first; what they do not handle goes on to the base
// dialog.
bool COmnitraceFilterDlg::event(QEvent* event)
{
    return m_messages.Dispatch(event) || CThemedDialog::event(event);
}

bool COmnitraceFilterDlg::IsBusy() const
{
    // The order matters: the batches are asked only once the tree is ready.
    return !m_editor->TreeReady() || m_editor->Batches().Pending() || m_editor->FileBusy();
}

void COmnitraceFilterDlg::ApplyUiFont(const QFont& font)
{
    ApplyListFont(this, &font);
}

// Until the editor's tree is made the timer looks for it every few milliseconds; then every
// turn gets a batch.
void COmnitraceFilterDlg::StartBatches()
{
    EnableButtons();
    // A running timer is left alone, so repeated calls neither restart its wait nor disturb the
    // batches under way. Once FinishBatches has stopped it, new pending entries start it again
    // here.
    if (!m_batchTimer.isActive() && (!m_editor->TreeReady() || m_editor->Batches().Pending()))
        m_batchTimer.start(m_editor->TreeReady() ? 0 : kTreeLookMs);
}

void COmnitraceFilterDlg::InsertBatch()
{
    if (!m_editor->TreeReady())
        return;
    // Only the waiting phase has a nonzero interval, so this branch runs on the first tick that
    // finds the tree and frees Load and Save before the items are complete.
    if (m_batchTimer.interval() != 0) { // the tree has just come
        m_batchTimer.setInterval(0);
        EnableButtons();
    }
    std::vector<int> made;
    for (const CFilterTreeBatches::Entry& entry : m_editor->Batches().Next()) {
        // An entry may name an item that exists already; then only its box is set, and it must not
        // enter the list for AddItems, which would insert it a second time.
        if (entry.node < MadeCount()) {
            CTreeCtrlEx::SetCheck(Item(entry.node), entry.checked);
            continue;
        }
        QTreeWidgetItem* item = CTreeCtrlEx::MakeItem(m_editor->Tree().At(entry.node).text, entry.checked);
        // The node number is the way back from a clicked item to the editor's tree, see
        // OnCheckChanged.
        item->setData(0, kFilterNodeRole, entry.node);
        m_items.push_back(item);
        made.push_back(entry.node);
    }
    AddItems(made);
    if (!m_editor->Batches().Pending())
        FinishBatches();
}

// An item goes under a parent made in the same batch while neither is in the tree yet; the
// others join the tree one run of siblings at a time.
void COmnitraceFilterDlg::AddItems(const std::vector<int>& made)
{
    const COmnitraceFilterTree& tree = m_editor->Tree();
    QTreeWidgetItem* runParent = nullptr;
    QList<QTreeWidgetItem*> run;
    auto flush = [&run, &runParent] {
        if (!run.isEmpty())
            runParent->addChildren(run);
        run.clear();
    };
    // Parents must be made before their children, as Item(parent) is taken unchecked. Example:
    // nodes 0 (root), 1 (under 0), 2 (under 1), 3 (under 0) in one batch. Node 0 joins the tree at
    // once, 1 opens a run under 0, 2 is hung on 1, which is still outside the tree, and 3 extends
    // the run. The last flush adds 1 and 3 together, and 2 comes along with 1.
    for (int node : made) {
        const int parent = tree.At(node).parent;
        if (parent < 0) {
            m_tree->addTopLevelItem(Item(node));
            continue;
        }
        QTreeWidgetItem* parentItem = Item(parent);
        if (!parentItem->treeWidget()) {
            parentItem->addChild(Item(node));
            continue;
        }
        if (parentItem != runParent)
            flush();
        runParent = parentItem;
        run.push_back(Item(node));
    }
    flush();
    // Expansion is kept by the view, not by the item, so it has no effect until the item is in the
    // tree; hence a second pass after the last flush.
    for (int node : made) {
        if (!tree.At(node).leaf)
            Item(node)->setExpanded(m_expandAll->isChecked());
    }
}

// Notices that came for messages not made yet may have left a node's box behind.
void COmnitraceFilterDlg::FinishBatches()
{
    m_batchTimer.stop();
    m_tree->UpdateNodeState(MadeItem(COmnitraceFilterTree::kRoot));
    EnableButtons();
}

void COmnitraceFilterDlg::EnableButtons()
{
    const bool ready = m_editor->TreeReady();
    // Expanding needs the complete tree, while load and save need only the editor's data. Halfway
    // through the batches Load is enabled and Expand All is not.
    const bool whole = ready && m_editor->Batches().Whole();
    const bool fileFree = ready && !m_editor->FileBusy();
    m_expandAll->setEnabled(whole);
    m_oneLayer->setEnabled(whole);
    m_load->setEnabled(fileFree);
    m_save->setEnabled(fileFree);
}

// Null for a negative node or one not made yet: with 100 items made, 99 gives an item and 100
// gives null.
QTreeWidgetItem* COmnitraceFilterDlg::MadeItem(int node) const
{
    return node >= 0 && node < MadeCount() ? Item(node) : nullptr;
}

QTreeWidgetItem* COmnitraceFilterDlg::LeafItem(uint32_t msgId) const
{
    return m_editor->TreeReady() ? MadeItem(m_editor->Tree().LeafOfMessage(msgId)) : nullptr;
}

void COmnitraceFilterDlg::OnCheckChanged(QTreeWidgetItem* item)
{
    const QVariant node = item->data(0, kFilterNodeRole);
    // Items without a node number have no counterpart in the editor and are ignored.
    if (!node.isValid())
        return;
    m_editor->SetSubtree(node.toInt(), CTreeCtrlEx::GetCheck(item) ? 1 : 0);
    m_apply->setEnabled(true);
}

void COmnitraceFilterDlg::OnExpandAll()
{
    // Lives to the end of the function, so it covers the scrolling too.
    CWaitCursor wait;
    m_tree->ExpandAndCollapseAll(m_expandAll->isChecked() ? 1 : 0);
    m_tree->scrollToTop();
}

void COmnitraceFilterDlg::OnApply()
{
    m_editor->Apply();
    m_apply->setEnabled(false);
}

void COmnitraceFilterDlg::OnOk()
{
    m_editor->Ok();
    m_apply->setEnabled(false);
    accept();
}

std::string COmnitraceFilterDlg::AskPath(bool save)
{
    // The file dialog belongs to the main window: should this window be destroyed while the
    // file dialog runs (a database change), the file dialog is not destroyed under its run.
    QFileDialog dialog(parentWidget(), save ? QStringLiteral("Save Filters(CSV)") : QStringLiteral("Load Filters(CSV)"),
                       QString(), QString::fromUtf8(kFilterFileTypes));
    // A name typed without an extension gets one: "night" is returned as "night.csv".
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // An empty result means cancelled, and the callers then do nothing. After exec only the local
    // dialog is used, since this window may be gone by then.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdString();
}

void COmnitraceFilterDlg::OnSave()
{
    // The file dialog runs its own event loop, in which this window can be destroyed; the guarded
    // pointer turns null then, and no member may be touched.
    QPointer<COmnitraceFilterDlg> self(this);
    const std::string path = AskPath(true);
    if (self && !path.empty())
        SaveTo(path);
}

void COmnitraceFilterDlg::OnLoad()
{
    QPointer<COmnitraceFilterDlg> self(this);
    const std::string path = AskPath(false);
    if (self && !path.empty())
        LoadFrom(path);
}

void COmnitraceFilterDlg::SaveTo(const std::string& path)
{
    // The callback only posts, so the job's result is collected later from this window's event
    // handling, in OnFileDone. The buttons change only if the job really started, which disables
    // Load and Save until it is finished.
    if (m_editor->StartSave(path, [this] { PostWindowMessage(this, WM_FILTER_FILE_DONE); }))
        EnableButtons();
}

void COmnitraceFilterDlg::LoadFrom(const std::string& path)
{
    if (m_editor->StartLoad(path, [this] { PostWindowMessage(this, WM_FILTER_FILE_DONE); }))
        EnableButtons();
}

void COmnitraceFilterDlg::OnFileDone()
{
    // A message that finds no job to finish is dropped.
    if (!m_editor->FileBusy())
        return;
    using What = CMessageFilterEditor::FileOutcome::What;
    const CMessageFilterEditor::FileOutcome outcome = m_editor->FinishFile();
    // After a load there are no edits left to apply; a save leaves the Apply button as it was.
    if (outcome.what == What::Loaded)
        m_apply->setEnabled(false);
    // Comes before any message, so the buttons are free again and pending entries are under way
    // even when no message callback was given.
    StartBatches();
    if (!m_showMessage)
        return;
    switch (outcome.what) {
    case What::Saved:
        m_showMessage("Save filter file successed!", "TraceDeck", INotifier::Information);
        break;
    case What::SaveFailed:
        m_showMessage("Cannot save the filter file " + outcome.path + ": " + outcome.error, kMessageFilterCaption,
                      INotifier::Error);
        break;
    case What::Unreadable:
        m_showMessage("Cannot read the filter file " + outcome.path + ": " + outcome.error, kMessageFilterCaption,
                      INotifier::Error);
        break;
    case What::NoHeader:
        m_showMessage("The filter file " + outcome.path +
                          " does not start with [Omnitrace_Filters]; every message is blocked.",
                      kMessageFilterCaption, INotifier::Warning);
        break;
    case What::Loaded:
        break;
    }
}

// A message not made yet reads its flag when it is made.
void COmnitraceFilterDlg::OnFilterChanged(uint32_t msgId, int pass)
{
    m_tree->SetCheckEx(LeafItem(msgId), pass);
}

// Before the tree is made there are no boxes to set.
void COmnitraceFilterDlg::OnFilterTableReloaded()
{
    if (m_editor->TreeReady())
        m_editor->Batches().CheckAll();
    // Also restarts the timer when the tree had already been completed and the timer stopped.
    StartBatches();
}

void COmnitraceFilterDlg::OnAllFiltersChanged(int pass)
{
    // Only the root is handed to the tree widget; before the first batch has made it, MadeItem
    // gives null.
    m_tree->SetCheckEx(MadeItem(COmnitraceFilterTree::kRoot), pass);
}
