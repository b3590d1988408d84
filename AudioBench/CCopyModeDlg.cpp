/*
 * Lets the user tick modes in two copies of the audio tree and has the core copy one mode's
 * settings to the others. Ok gathers the ticked leaves of both trees, lets the controller judge
 * them, and either tells the problem or starts the copy. The dialog itself holds no mode data
 * beyond the values stored on the tree items.
 */
#include "CCopyModeDlg.h"

#include "CAudioTreePane.h"
#include "core/CAudioBenchController.h"
#include "core/INotifier.h"
#include "ui/CColorButton.h"
#include "ui/CTreeCtrlEx.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

CCopyModeDlg::CCopyModeDlg(CAudioBenchController& core, QWidget* parent)
    : CThemedDialog(parent), m_core(core), m_source(new CTreeCtrlEx(this)), m_target(new CTreeCtrlEx(this))
{
    setWindowTitle(QStringLiteral("Copy"));
    setObjectName(QStringLiteral("CopyModeDlg"));
    CAudioTreePane::FillModeTree(*m_source, true);
    CAudioTreePane::FillModeTree(*m_target, true);
    connect(m_source, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OnSourceSelected(item); });
    auto* ok = new CColorButton(QStringLiteral("OK"), this);
    auto* cancel = new CColorButton(QStringLiteral("Cancel"), this);
    // A false result, from a refused choice or a failed copy, leaves the dialog open with its
    // ticks.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (Ok())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("From:"), this), 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("To:"), this), 0, 1);
    layout->addWidget(m_source, 1, 0);
    layout->addWidget(m_target, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 2, 0, 1, 2);
    resize(460, 440);
}

std::vector<uint32_t> CCopyModeDlg::Ticked(const CTreeCtrlEx& tree)
{
    std::vector<uint32_t> values;
    for (QTreeWidgetItem* item = tree.GetRootItem(); item; item = tree.GetNextItem(item))
        if (item->childCount() == 0 && CTreeCtrlEx::GetCheck(item))
            values.push_back(CAudioTreePane::ItemModeValue(item));
    return values;
}

// Unticks every other source item. It does not tick the selected one; that is left to the user's
// click on its box.
void CCopyModeDlg::OnSourceSelected(QTreeWidgetItem* selected)
{
    for (QTreeWidgetItem* item = m_source->GetRootItem(); item; item = m_source->GetNextItem(item))
        if (item != selected && CTreeCtrlEx::GetCheck(item))
            CTreeCtrlEx::SetCheck(item, false);
}

bool CCopyModeDlg::Ok()
{
    const std::vector<uint32_t> sources = Ticked(*m_source);
    const std::vector<uint32_t> targets = Ticked(*m_target);
    const std::string problem = CAudioBenchController::CopyModeProblem(sources, targets);
    if (!problem.empty()) {
        Tell(problem);
        return false;
    }
    // front() needs at least one source, so the check above must run before this line.
    return m_core.CopyFromMode(sources.front(), targets);
}

void CCopyModeDlg::Tell(const std::string& text)
{
    // Stored before the notifier runs, so LastMessage already holds the text while the message is
    // shown.
    m_lastMessage = text;
    m_core.Services().notifier.ShowMessage(text, "Copy", INotifier::Information);
}
