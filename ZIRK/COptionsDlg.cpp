/*
 * Shows settings pages beside a tree and saves the visited ones on OK. The constructor makes the
 * pages, and AddLeaf ties each to its tree leaf in m_pages. A click goes through ShowPageOf to
 * ShowPage, which swaps the visible page and notes it in m_shown. OnOK walks that list, and a page
 * can keep the dialog open by returning a nonzero value from SaveSettings.
 */
#include "COptionsDlg.h"

#include "CDelPageDlg.h"
#include "COptionsSettings.h"
#include "CPreferenceDlg.h"
#include "CSetFontSizeDlg.h"
#include "CSocketPageDlg.h"

#include "ui/CColorButton.h"
#include "ui/CTreeCtrlEx.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

COptionsDlg::COptionsDlg(COptionsSettings& settings, INotifier& notifier, QWidget* parent) : CThemedDialog(parent)
{
    setWindowTitle(QStringLiteral("Options"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 9));

    m_tree = new CTreeCtrlEx(this);
    m_tree->setHeaderHidden(true);
    m_tree->setFixedWidth(170);
    m_tree->setStyleSheet(QStringLiteral("QTreeWidget { background-color: rgb(119, 138, 169); color: rgb(220, 220, 220); }"));
    m_frame = new QFrame(this);
    m_frame->setFrameShape(QFrame::Box);
    m_frame->setMinimumSize(460, 300);
    auto* pageArea = new QGridLayout(m_frame);
    pageArea->setContentsMargins(1, 1, 1, 2);

    m_ok = new CColorButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_cancel = new CColorButton(QStringLiteral("Cancel"), this);
    auto* top = new QHBoxLayout;
    top->addWidget(m_tree);
    top->addWidget(m_frame, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    auto* logFile = new QTreeWidgetItem(m_tree, {QStringLiteral("Log file")});
    QTreeWidgetItem* save = AddLeaf(logFile, QStringLiteral("Save"), new CPreferenceDlg(settings, notifier, m_frame));
    AddLeaf(logFile, QStringLiteral("Delete"), new CDelPageDlg(settings, m_frame));
    logFile->setExpanded(true);
    auto* communication = new QTreeWidgetItem(m_tree, {QStringLiteral("Communication")});
    AddLeaf(communication, QStringLiteral("Socket"), new CSocketPageDlg(settings, notifier, m_frame));
    auto* appearance = new QTreeWidgetItem(m_tree, {QStringLiteral("Appearance")});
    AddLeaf(appearance, QStringLiteral("Font Size"), new CSetFontSizeDlg(settings, m_frame));
    // The pages share one grid cell, which works because ShowPage keeps a single one visible.
    for (auto& [item, page] : m_pages)
        pageArea->addWidget(page, 0, 0);
    // Selecting an item in code emits no itemClicked, so the page is shown explicitly. This also
    // makes "Save" the first entry of m_shown, hence the first page OK saves.
    m_tree->setCurrentItem(save);
    ShowPage(m_pages.at(save));

    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { ShowPageOf(item); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

COptionsDlg::~COptionsDlg() = default;

// The page is hidden explicitly, or it would appear together with its parent frame.
QTreeWidgetItem* COptionsDlg::AddLeaf(QTreeWidgetItem* root, const QString& text, CThemedDialog* page)
{
    auto* leaf = new QTreeWidgetItem(root, {text});
    page->hide();
    m_pages[leaf] = page;
    return leaf;
}

// Searches leaves only: "Socket" finds its page, while a group caption such as "Communication"
// gives null.
CThemedDialog* COptionsDlg::PageOf(const QString& leaf) const
{
    for (const auto& [item, page] : m_pages)
        if (item->text(0) == leaf)
            return page;
    return nullptr;
}

void COptionsDlg::ShowPageOf(QTreeWidgetItem* item)
{
    // A group stands for its first child: a click on "Log file" opens "Save". An item without a
    // page, or null, is not found and leaves the current page showing.
    if (item && item->childCount() > 0)
        item = item->child(0);
    const auto it = m_pages.find(item);
    if (it != m_pages.end())
        ShowPage(it->second);
}

void COptionsDlg::ShowPage(CThemedDialog* page)
{
    for (auto& [item, other] : m_pages)
        if (other != page)
            other->hide();
    // Listed once, however often it is shown: visiting Save, Socket, Save leaves Save, Socket.
    if (std::find(m_shown.begin(), m_shown.end(), page) == m_shown.end())
        m_shown.push_back(page);
    page->show();
}

void COptionsDlg::OnOK()
{
    // Pages ahead of a refusing one have already been saved; the next OK starts again from the
    // first.
    for (CThemedDialog* page : m_shown)
        if (page->SaveSettings() != 0)
            return;
    accept();
}
