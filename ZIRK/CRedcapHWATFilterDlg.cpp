/*
 * Turns a check tree into two 32-bit masks and back. Mask and ShowMask walk the tree the same way,
 * and both get each item's bit from its group's name and its index in the group. Apply sends both
 * masks through the exchange, and Sync asks for them. The answers come back through m_answers on
 * this page's thread, where they end the busy state and are passed to m_site.
 */
#include "CRedcapHWATFilterDlg.h"

#include "CUeFilterCommands.h"

#include "core/CLog.h"
#include "ui/CColorButton.h"
#include "ui/CTreeCtrlEx.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

CRedcapHWATFilterDlg::CRedcapHWATFilterDlg(const CAtFilterSite& site, QWidget* parent)
    : CThemedDialog(parent), m_site(site)
{
    // A dialog is a window of its own by default; plain widget flags let it sit inside the tab.
    setWindowFlags(Qt::Widget);
    m_apply = new CColorButton(QStringLiteral("Apply"), this);
    m_sync = new CColorButton(QStringLiteral("Sync"), this);
    m_cancel = new CColorButton(QStringLiteral("Cancel"), this);
    m_set = new CColorButton(QStringLiteral("Set"), this);
    m_tree = new CTreeCtrlEx(this);
    m_tree->UseFilterColors();
    auto* group = new QGroupBox(QStringLiteral("All Filter:"), this);
    m_checkAll = new QCheckBox(QStringLiteral("Check"), group);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(m_checkAll);
    groupLayout->addWidget(m_set);

    auto* side = new QVBoxLayout;
    side->addWidget(group);
    side->addStretch();
    side->addWidget(m_apply);
    side->addWidget(m_sync);
    side->addWidget(m_cancel);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addLayout(side);
    BuildTree();

    connect(m_apply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(m_sync, &QPushButton::clicked, this, [this] { Sync(); });
    connect(m_set, &QPushButton::clicked, this, [this] { OnSet(); });
    // The enclosing top-level window is closed, not just this page.
    connect(m_cancel, &QPushButton::clicked, this, [this] { window()->close(); });
}

CRedcapHWATFilterDlg::~CRedcapHWATFilterDlg()
{
    m_answers.Close();
}

void CRedcapHWATFilterDlg::BuildTree()
{
    m_online = m_tree->InsertItem("Online");
    m_offline = m_tree->InsertItem("Offline");
    for (QTreeWidgetItem* root : {m_online, m_offline}) {
        // Both roots get the same groups and items, so one walk serves either mask.
        for (const char* name : CUeFilterCommands::TreeGroups()) {
            QTreeWidgetItem* group = m_tree->InsertItem(name, root);
            for (const std::string& item : CUeFilterCommands::GroupItems(name))
                m_tree->InsertItem(item, group);
        }
    }
    m_tree->ExpandAndCollapseAll(1);
}

uint32_t CRedcapHWATFilterDlg::Mask(bool online) const
{
    const QTreeWidgetItem* root = Root(online);
    uint32_t mask = 0;
    for (int g = 0; g < root->childCount(); ++g) {
        const QTreeWidgetItem* group = root->child(g);
        const std::string name = group->text(0).toStdString();
        const int position = CUeFilterCommands::GroupPosition(name);
        // A group without a bit position adds nothing to the mask; the other groups still count.
        if (position < 0) {
            ZLOG_WARNING("Cant find item %s pos", name.c_str());
            continue;
        }
        // The child index is used directly as the Item value, so the order of GroupItems has to
        // match that enumeration. Children after ITEM_HH are ignored.
        for (int i = 0; i < group->childCount() && i <= CUeFilterCommands::ITEM_HH; ++i)
            if (CTreeCtrlEx::GetCheck(group->child(i)))
                mask |= CUeFilterCommands::Bit(position, static_cast<CUeFilterCommands::Item>(i));
    }
    return mask;
}

void CRedcapHWATFilterDlg::ShowMask(bool online, uint32_t mask)
{
    QTreeWidgetItem* root = Root(online);
    for (int g = 0; g < root->childCount(); ++g) {
        QTreeWidgetItem* group = root->child(g);
        const int position = CUeFilterCommands::GroupPosition(group->text(0).toStdString());
        if (position < 0)
            continue;
        for (int i = 0; i < group->childCount() && i <= CUeFilterCommands::ITEM_HH; ++i) {
            const uint32_t bit = CUeFilterCommands::Bit(position, static_cast<CUeFilterCommands::Item>(i));
            // Items are cleared as well as checked, so the tree shows exactly this mask and no
            // earlier ticks stay in the groups that have a position.
            m_tree->SetCheckEx(group->child(i), (mask & bit) != 0);
        }
    }
}

void CRedcapHWATFilterDlg::OnApply()
{
    SetBusy(true);
    // Both masks are taken from the tree now, so ticks changed while the answer is awaited are not
    // part of this request.
    m_site.exchange.ApplyMasks(Mask(true), Mask(false), m_answers.Wrap([this](const CATFilterExchange::Answer& a) {
        SetBusy(false);
        m_site.Tell(a);
    }));
}

void CRedcapHWATFilterDlg::Sync()
{
    SetBusy(true);
    m_site.exchange.SyncMasks(m_answers.Wrap([this](const CATFilterExchange::Answer& a) {
        SetBusy(false);
        // Each mask is optional in the answer. If one is absent, that half of the tree keeps its
        // checks.
        if (a.online)
            ShowMask(true, *a.online);
        if (a.offline)
            ShowMask(false, *a.offline);
        m_site.Tell(a);
    }));
}

void CRedcapHWATFilterDlg::OnSet()
{
    // All ones checks each item whatever its bit is, and 0 clears each one. Only the tree changes;
    // the device gets the masks with Apply.
    const uint32_t mask = m_checkAll->isChecked() ? 0xFFFFFFFFu : 0;
    ShowMask(true, mask);
    ShowMask(false, mask);
}

void CRedcapHWATFilterDlg::SetBusy(bool busy)
{
    m_busy = busy;
    // Set and Cancel stay usable while a request runs, as neither sends anything to the device.
    for (CColorButton* button : {m_apply, m_sync})
        button->setEnabled(!busy);
}
