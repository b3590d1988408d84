/*
 * Lets the user choose which columns and which range of message numbers a text export writes. The
 * constructor fills the tree from CSaveColumnsRules::Items and the two edits from the job's log
 * range; accept reads the widgets back and hands the choices to the job. A refused Save returns
 * before the base class's accept, so the dialog stays open with what the user entered.
 */
#include "CDlgSaveColumns.h"

#include "core/CLog.h"
#include "core/CSaveColumnsRules.h"
#include "core/CTextLogSavedJob.h"
#include "core/INotifier.h"
#include "ui/CColorButton.h"
#include "ui/CThemedTreeCtrl.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

CDlgSaveColumns::CDlgSaveColumns(CTextLogSavedJob* job, const CListColumn& columns, INotifier& notifier,
                                 QWidget* parent)
    : CThemedDialog(parent), m_job(job), m_notifier(notifier), m_tree(new CThemedTreeCtrl(this)),
      m_from(new QLineEdit(QStringLiteral("0"), this)), m_to(new QLineEdit(QStringLiteral("0"), this)),
      m_btnSave(new CColorButton(this))
{
    setWindowTitle(QStringLiteral("Select Columns"));
    SetDark(true);
    m_tree->setObjectName(QStringLiteral("310"));
    m_from->setObjectName(QStringLiteral("313"));
    m_to->setObjectName(QStringLiteral("314"));
    QPalette palette = m_tree->palette();
    palette.setColor(QPalette::Base, ToQColor(kTreeBackground));
    palette.setColor(QPalette::Text, ToQColor(kTreeText));
    m_tree->setPalette(palette);
    m_tree->setAutoFillBackground(true);
    m_tree->setStyleSheet(QStringLiteral("QTreeWidget { background: %1; color: %2; }")
                              .arg(ToQColor(kTreeBackground).name(), ToQColor(kTreeText).name()));
    // The item's text doubles as the column's name: accept reads it back and passes it to the job,
    // so a label changed here would also change what is exported.
    for (const auto& [name, ticked] : CSaveColumnsRules::Items(columns)) {
        auto* item = new QTreeWidgetItem(m_tree, {QString::fromStdString(name)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    }
    m_tree->setRootIsDecorated(false);
    m_tree->setCurrentItem(nullptr);
    m_tree->setMinimumSize(220, 260);
    // Without a job both edits keep the "0" they were made with.
    if (m_job) {
        uint64_t first = 0, last = 0;
        m_job->GetLogRange(first, last);
        m_from->setText(QString::number(first));
        m_to->setText(QString::number(last));
    }

    auto* checkAll = new CColorButton(this);
    checkAll->setObjectName(QStringLiteral("311"));
    checkAll->setText(QStringLiteral("Check All"));
    connect(checkAll, &QPushButton::clicked, this, [this] { CheckAll(true); });
    auto* uncheckAll = new CColorButton(this);
    uncheckAll->setObjectName(QStringLiteral("312"));
    uncheckAll->setText(QStringLiteral("Uncheck All"));
    connect(uncheckAll, &QPushButton::clicked, this, [this] { CheckAll(false); });
    m_btnSave->setText(QStringLiteral("Save"));
    m_btnSave->setDefault(true);
    connect(m_btnSave, &QPushButton::clicked, this, &CDlgSaveColumns::accept);
    auto* cancel = new CColorButton(this);
    cancel->setText(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &CDlgSaveColumns::reject);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(10);
    layout->addWidget(m_tree, 0, 0, 5, 1);
    layout->addWidget(checkAll, 0, 1, 1, 2);
    layout->addWidget(uncheckAll, 1, 1, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("From:"), this), 2, 1);
    layout->addWidget(m_from, 2, 2);
    layout->addWidget(new QLabel(QStringLiteral("To:"), this), 3, 1);
    layout->addWidget(m_to, 3, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnSave);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 5, 0, 1, 3);
    // Row 4 holds nothing but the tree's span, so it takes the spare height and the buttons and
    // edits in rows 0 to 3 stay together at the top.
    layout->setRowStretch(4, 1);
    m_from->setMinimumWidth(170);
}

// Walks top-level items only, which covers the whole tree because the constructor adds no
// children.
void CDlgSaveColumns::CheckAll(bool checked)
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        m_tree->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void CDlgSaveColumns::accept()
{
    if (!m_job) {
        m_notifier.ShowMessage("Error: Save service is null!", "TraceDeck", INotifier::Error);
        return;
    }
    uint64_t first = 0, last = 0, from = 0, to = 0;
    // The range is asked for again instead of reusing the one shown on opening, so the check goes
    // by the log as it is at the moment of Save.
    m_job->GetLogRange(first, last);
    std::string logText;
    if (!CSaveColumnsRules::CheckRange(m_from->text().toStdString(), m_to->text().toStdString(), first, last, from,
                                       to, logText)) {
        // The detail goes to the log and the user sees a fixed text. It is passed as an argument,
        // not as the format, so a percent sign in it stays plain text.
        ZLOG_ERROR("%s", logText.c_str());
        m_notifier.ShowMessage(CSaveColumnsRules::kOutOfRangeText, "TraceDeck", INotifier::Warning);
        return;
    }
    std::vector<std::string> columns;
    // Ticked names are gathered from top to bottom, so the job gets them in the tree's order.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (m_tree->topLevelItem(i)->checkState(0) == Qt::Checked)
            columns.push_back(m_tree->topLevelItem(i)->text(0).toStdString());
    m_job->SetSavingRange(from, to);
    // Read before the move below, because a moved-from vector has no dependable contents.
    const bool any = !columns.empty();
    m_job->SetColumns(std::move(columns));
    if (!any) {
        m_notifier.ShowMessage(CSaveColumnsRules::kNoColumnText, "TraceDeck", INotifier::Warning);
        return;
    }
    CThemedDialog::accept();
}
