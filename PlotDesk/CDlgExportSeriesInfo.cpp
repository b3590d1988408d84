/*
 * Lets the user choose which series go to csv and into which folder, and hands both to the caller
 * once they hold. The constructor fills the list with one ticked row per name; the ticks live in
 * the list's item model, which is read back when Export is clicked. The caller runs the dialog
 * and, after it is accepted, takes the stored names and folder. Until then these two stay empty,
 * so they mean nothing after a cancel.
 */
#include "CDlgExportSeriesInfo.h"

#include "core/INotifier.h"
#include "ui/CListColor.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>


namespace {

constexpr int kListBackground = 0x1E1E1E; // RGB(30, 30, 30)

// Null when the list runs on a model of another class, so each caller tests the result before it
// touches a row.
QStandardItemModel* ItemsOf(const CListColor& list)
{
    return qobject_cast<QStandardItemModel*>(list.model());
}

} // namespace

CDlgExportSeriesInfo::CDlgExportSeriesInfo(const std::vector<std::string>& names, const std::string& folder,
                                           INotifier& notifier, QWidget* parent)
    : CThemedDialog(parent), m_notifier(notifier), m_path(new QLineEdit(this)), m_list(new CListColor(this)),
      m_export(new QPushButton(QStringLiteral("Export"), this))
{
    setObjectName(QStringLiteral("9020"));
    setWindowTitle(QString::fromUtf8(kCaption));
    SetDark(true);
    m_path->setObjectName(QStringLiteral("9024"));
    m_path->setText(QString::fromStdString(folder));
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setFixedWidth(32);
    connect(browse, &QPushButton::clicked, this, &CDlgExportSeriesInfo::OnBrowse);

    m_list->setObjectName(QStringLiteral("9023"));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The colour is padded with zeros to six hex digits: 0x1E1E1E gives #1e1e1e, and without the
    // padding a value such as 0x00001E would shrink to #1e, which is no valid colour.
    m_list->setStyleSheet(QStringLiteral("QTableView { background: #%1; }").arg(kListBackground, 6, 16, QLatin1Char('0')));
    m_list->InsertColumn(0, "Series name");
    m_list->horizontalHeader()->setStretchLastSection(false);
    QStandardItemModel* items = ItemsOf(*m_list);
    for (const std::string& name : names) {
        // Inserting at the current count appends, which keeps the rows in the order of the names
        // given.
        const int row = m_list->InsertItem(m_list->GetItemCount(), name);
        if (items && row >= 0) {
            QStandardItem* item = items->item(row, 0);
            item->setCheckable(true);
            item->setCheckState(Qt::Checked);
            // The row's text is what Export returns as the series name, so it must not be edited
            // in place.
            item->setEditable(false);
        }
    }

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_export->setDefault(true);
    connect(m_export, &QPushButton::clicked, this, &CDlgExportSeriesInfo::OnBnClickedExport);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Export to:"), this), 0, 0);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(browse);
    layout->addLayout(pathRow, 0, 1);
    layout->addWidget(m_list, 1, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_export);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 2, 0, 1, 2);
    resize(420, 360);
}

void CDlgExportSeriesInfo::SetChecked(int row, bool checked)
{
    if (QStandardItemModel* items = ItemsOf(*m_list))
        if (QStandardItem* item = items->item(row, 0))
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void CDlgExportSeriesInfo::SetFolder(const std::string& folder)
{
    m_path->setText(QString::fromStdString(folder));
}

// Tests the series before the path, so with both missing the user sees the series message first. A
// refused click stores nothing and returns false with the dialog still open. The connected button
// ignores the result; it serves direct callers.
bool CDlgExportSeriesInfo::OnBnClickedExport()
{
    std::vector<std::string> chosen;
    if (QStandardItemModel* items = ItemsOf(*m_list))
        for (int row = 0; row < items->rowCount(); ++row)
            if (items->item(row, 0)->checkState() == Qt::Checked)
                chosen.push_back(items->item(row, 0)->text().toStdString());
    if (chosen.empty()) {
        m_notifier.ShowMessage(kSelectSeries, kCaption, INotifier::Information);
        return false;
    }
    // Spaces around the path are cut, so " /tmp/out " becomes "/tmp/out" and a path of blanks
    // counts as empty.
    const std::string folder = m_path->text().trimmed().toStdString();
    if (folder.empty()) {
        m_notifier.ShowMessage(kSelectPath, kCaption, INotifier::Information);
        return false;
    }
    // Stored before accept(), so that the choice is in place by the time the caller learns the
    // dialog was accepted.
    m_chosen = std::move(chosen);
    m_folder = folder;
    accept();
    return true;
}

void CDlgExportSeriesInfo::OnBrowse()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Export to"), m_path->text());
    // A cancelled folder picker returns an empty string; the path already typed then stays.
    if (!folder.isEmpty())
        m_path->setText(folder);
}

void CDlgExportSeriesInfo::FitColumn()
{
    // Ten pixels narrower than the visible area, but at least 40: a viewport of 400 gives 390, one
    // of 30 gives 40 rather than 20.
    m_list->setColumnWidth(0, std::max(40, m_list->viewport()->width() - 10));
}

void CDlgExportSeriesInfo::resizeEvent(QResizeEvent* event)
{
    CThemedDialog::resizeEvent(event);
    FitColumn();
}

void CDlgExportSeriesInfo::showEvent(QShowEvent* event)
{
    CThemedDialog::showEvent(event);
    // The list has its size once the layout has run.
    layout()->activate();
    FitColumn();
}
