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
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kFilterNodeRole = Qt::UserRole;
const char* const kMessageFilterCaption = "Message Filter";
const char* const kFilterFileTypes = "Filters File(CSV) (*.csv)";

} // namespace

COmnitraceFilterDlg::COmnitraceFilterDlg(std::unique_ptr<CMessageFilterEditor> editor, ShowMessage showMessage,
                                         const QFont* font, QWidget* parent)
    : CThemedDialog(parent), m_editor(std::move(editor)), m_showMessage(std::move(showMessage))
{
    setWindowTitle(QString::fromUtf8(kMessageFilterCaption));
    setModal(false);

    m_expandAll = new QCheckBox(QStringLiteral("Expand/Collapse All"), this);
    m_oneLayer = new CColorButton(QStringLiteral("Show One Layer"), this);
    m_tree = new CTreeCtrlEx(this);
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

    {
        CWaitCursor wait;
        FillTree();
    }
    m_expandAll->setChecked(true);
    OnExpandAll();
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
    m_editor->Attach(this);
}

COmnitraceFilterDlg::~COmnitraceFilterDlg()
{
    // Before any widget goes: the filter must not reach this window from now on.
    m_editor->Detach();
}

void COmnitraceFilterDlg::ApplyUiFont(const QFont& font)
{
    ApplyListFont(this, &font);
}

// The items are made while the root is outside the widget, so the view lays them out once.
void COmnitraceFilterDlg::FillTree()
{
    m_tree->clear();
    m_items.clear();
    const auto& nodes = m_editor->Tree().Nodes();
    m_items.reserve(nodes.size());
    QTreeWidgetItem* root = m_tree->InsertItem(nodes.front().text);
    m_tree->takeTopLevelItem(0);
    m_items.push_back(root);
    for (size_t node = 1; node < nodes.size(); ++node)
        m_items.push_back(m_tree->InsertItem(nodes[node].text, m_items[static_cast<size_t>(nodes[node].parent)]));
    for (size_t node = 0; node < m_items.size(); ++node)
        m_items[node]->setData(0, kFilterNodeRole, static_cast<int>(node));
    ShowChecks();
    m_tree->addTopLevelItem(root);
    root->setExpanded(true);
    for (int child = 0; child < root->childCount(); ++child)
        root->child(child)->setExpanded(true);
    if (root->childCount() > 0)
        m_tree->scrollToItem(root->child(0));
}

void COmnitraceFilterDlg::ShowChecks()
{
    const auto& nodes = m_editor->Tree().Nodes();
    for (size_t node = 0; node < nodes.size(); ++node) {
        if (nodes[node].leaf)
            CTreeCtrlEx::SetCheck(m_items[node], m_editor->PassOf(static_cast<int>(node)) == 1);
    }
    m_tree->UpdateNodeState(m_items.front());
}

void COmnitraceFilterDlg::OnCheckChanged(QTreeWidgetItem* item)
{
    const QVariant node = item->data(0, kFilterNodeRole);
    if (!node.isValid())
        return;
    m_editor->SetSubtree(node.toInt(), CTreeCtrlEx::GetCheck(item) ? 1 : 0);
    m_apply->setEnabled(true);
}

void COmnitraceFilterDlg::OnExpandAll()
{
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
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdString();
}

void COmnitraceFilterDlg::OnSave()
{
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
    std::string error;
    bool saved = false;
    {
        CWaitCursor wait;
        saved = m_editor->Save(path, error);
    }
    if (!m_showMessage)
        return;
    if (saved)
        m_showMessage("Save filter file successed!", "TraceDeck", INotifier::Information);
    else
        m_showMessage("Cannot save the filter file " + path + ": " + error, kMessageFilterCaption, INotifier::Error);
}

void COmnitraceFilterDlg::LoadFrom(const std::string& path)
{
    CMessageFilterEditor::LoadResult result;
    {
        CWaitCursor wait;
        result = m_editor->Load(path);
        if (result.what != CMessageFilterEditor::LoadResult::What::Unreadable) {
            FillTree();
            OnExpandAll();
        }
    }
    if (result.what == CMessageFilterEditor::LoadResult::What::Loaded)
        m_apply->setEnabled(false);
    if (!m_showMessage)
        return;
    if (result.what == CMessageFilterEditor::LoadResult::What::Unreadable)
        m_showMessage("Cannot read the filter file " + path + ": " + result.error, kMessageFilterCaption, INotifier::Error);
    else if (result.what == CMessageFilterEditor::LoadResult::What::NoHeader)
        m_showMessage("The filter file " + path + " does not start with [Omnitrace_Filters]; every message is blocked.",
                      kMessageFilterCaption, INotifier::Warning);
}

void COmnitraceFilterDlg::OnFilterChanged(uint32_t msgId, int pass)
{
    const int leaf = m_editor->Tree().LeafOfMessage(msgId);
    if (leaf >= 0)
        m_tree->SetCheckEx(Item(leaf), pass);
}

void COmnitraceFilterDlg::OnFilterTableReloaded()
{
    CWaitCursor wait;
    ShowChecks();
}

void COmnitraceFilterDlg::OnAllFiltersChanged(int pass)
{
    m_tree->SetCheckEx(m_items.front(), pass);
}
