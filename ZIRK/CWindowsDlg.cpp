/*
 * Lists an MDI area's visible subwindows and lets the user activate one or close several. Fill
 * rebuilds m_documents and m_list together, row for row, and Chosen relies on that pairing to get
 * from selected rows to windows. Activating ends the dialog, while closing refills the list and
 * leaves the dialog open.
 */
#include "CWindowsDlg.h"

#include "ui/CColorButton.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

CWindowsDlg::CWindowsDlg(QMdiArea& area, QWidget* parent) : CThemedDialog(parent), m_area(area)
{
    setWindowTitle(QStringLiteral("Windows"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setMinimumWidth(300);
    m_activate = new CColorButton(QStringLiteral("Activate"), this);
    m_save = new CColorButton(QStringLiteral("Save"), this);
    m_save->setEnabled(false);
    m_close = new CColorButton(QStringLiteral("Close"), this);
    m_ok = new CColorButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);

    auto* buttons = new QVBoxLayout;
    for (CColorButton* button : {m_activate, m_save, m_close, m_ok})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnActivate(); });
    connect(m_activate, &QPushButton::clicked, this, [this] { OnActivate(); });
    connect(m_close, &QPushButton::clicked, this, [this] { OnCloseWindows(); });
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    Fill();
}

CWindowsDlg::~CWindowsDlg() = default;

void CWindowsDlg::Fill()
{
    m_documents.clear();
    m_list->clear();
    QMdiSubWindow* active = m_area.activeSubWindow();
    // The tabs' order; a document being closed has been hidden already.
    for (QMdiSubWindow* document : m_area.subWindowList(QMdiArea::CreationOrder)) {
        // Skipped before either list is extended, so row numbers and positions in m_documents stay
        // equal.
        if (document->isHidden())
            continue;
        m_documents.append(document);
        m_list->addItem(document->windowTitle());
        if (document == active)
            m_list->item(m_list->count() - 1)->setSelected(true);
    }
    // Called directly as well, since a list filled without a selected row need not report a
    // selection change.
    UpdateButtons();
}

void CWindowsDlg::UpdateButtons()
{
    const int chosen = static_cast<int>(m_list->selectedItems().size());
    m_activate->setEnabled(chosen == 1);
    m_close->setEnabled(chosen > 0);
}

QList<QMdiSubWindow*> CWindowsDlg::Chosen() const
{
    QList<QMdiSubWindow*> chosen;
    for (int row = 0; row < m_list->count(); ++row) {
        // value() gives null for a row past the end, and such rows are left out.
        if (m_list->item(row)->isSelected() && m_documents.value(row))
            chosen.append(m_documents.value(row));
    }
    return chosen;
}

void CWindowsDlg::OnActivate()
{
    const QList<QMdiSubWindow*> chosen = Chosen();
    // A double-click gets here without passing the Activate button's enabled state, so the count
    // is checked again.
    if (chosen.size() != 1)
        return;
    m_area.setActiveSubWindow(chosen.front());
    accept();
}

void CWindowsDlg::OnCloseWindows()
{
    // Closing one may close or delete others (a document's last view takes its frames along).
    const QList<QMdiSubWindow*> chosen = Chosen();
    // The guarded pointers are made before the first close; each turns null when its window is
    // deleted, and the loop then skips it.
    const QList<QPointer<QMdiSubWindow>> closing(chosen.begin(), chosen.end());
    for (const QPointer<QMdiSubWindow>& document : closing) {
        if (document)
            document->close();
    }
    // A window that refused to close is still visible and so is listed again.
    Fill();
}
