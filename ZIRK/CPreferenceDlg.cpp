/*
 * Edits the options for automatic log saving and for the extras of zipped logs. The constructor
 * fills the controls from COptionsSettings once, and from then on they hold the pending values.
 * UpdateEnabled follows the "AutoSave Log File" box. SaveSettings gathers the controls into one
 * record and leaves its checking to StoreSave, whose text, if there is one, is shown to the user.
 */
#include "CPreferenceDlg.h"

#include "COptionsSettings.h"

#include "core/INotifier.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

CPreferenceDlg::CPreferenceDlg(COptionsSettings& settings, INotifier& notifier, QWidget* parent)
    : CThemedDialog(parent), m_settings(settings), m_notifier(notifier)
{
    // A dialog is a window of its own by default; plain widget flags let this page sit inside its
    // parent's frame.
    setWindowFlags(Qt::Widget);
    setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 9));
    m_autoSave = new QCheckBox(QStringLiteral("AutoSave Log File"), this);
    m_size = new QComboBox(this);
    // The four sizes are suggestions; other text can be typed and is passed on unchecked by this
    // page.
    m_size->setEditable(true);
    m_size->addItems({QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("500")});
    m_folder = new QLineEdit(this);
    m_browse = new QToolButton(this);
    m_browse->setText(QStringLiteral("..."));
    m_deleteOldZips = new QCheckBox(QStringLiteral("Automatically delete old zip log files"), this);
    m_saveOnExit = new QCheckBox(QStringLiteral("Auto-save the current log on program exit"), this);
    m_csv = new QCheckBox(QStringLiteral("Saving omnitrace as csv file when saving zip log"), this);
    m_text = new QCheckBox(QStringLiteral("Saving callflow as text file when saving zip log"), this);

    auto* sizeLabel = new QLabel(QStringLiteral("Set max file size:"), this);
    auto* unit = new QLabel(QStringLiteral("MB"), this);
    auto* note = new QLabel(QStringLiteral("Note: When Log reachs the max size the log will save as zip file"), this);
    note->setWordWrap(true);
    auto* folderLabel = new QLabel(QStringLiteral("Save Folder:"), this);
    // Kept so that UpdateEnabled can grey the labels together with their fields.
    m_labels = {sizeLabel, unit, note, folderLabel};

    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(sizeLabel);
    sizeRow->addWidget(m_size);
    sizeRow->addWidget(unit);
    sizeRow->addStretch();
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_browse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_autoSave);
    layout->addLayout(sizeRow);
    layout->addWidget(note);
    layout->addLayout(folderRow);
    for (QCheckBox* box : {m_deleteOldZips, m_saveOnExit, m_csv, m_text})
        layout->addWidget(box);
    layout->addStretch();

    const COptionsSettings::Save page = m_settings.ReadSave();
    m_autoSave->setChecked(page.autoSave);
    // Sets the text rather than an index, so a stored size outside the list, such as 75, is shown
    // too.
    m_size->setEditText(QString::fromStdString(page.sizeText));
    if (!page.folder.empty())
        m_folder->setText(QString::fromStdString(page.folder));
    m_deleteOldZips->setChecked(page.deleteOldZips);
    m_saveOnExit->setChecked(page.saveOnExit);
    m_csv->setChecked(page.cacheCsv);
    m_text->setChecked(page.cacheTxt);
    // Filling the boxes by setChecked emits no clicked signal, so the first enabled state has to
    // be set here.
    UpdateEnabled();

    connect(m_autoSave, &QCheckBox::clicked, this, [this] { UpdateEnabled(); });
    connect(m_browse, &QToolButton::clicked, this, [this] { OnBrowse(); });
}

CPreferenceDlg::~CPreferenceDlg() = default;

void CPreferenceDlg::UpdateEnabled()
{
    const bool on = m_autoSave->isChecked();
    // The CSV and text boxes are left out on purpose of this list's effect: they stay usable while
    // automatic saving is off.
    for (QWidget* widget : std::initializer_list<QWidget*>{m_size, m_folder, m_browse, m_deleteOldZips, m_saveOnExit})
        widget->setEnabled(on);
    for (QLabel* label : m_labels)
        label->setEnabled(on);
}

void CPreferenceDlg::OnBrowse()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Save Folder"), m_folder->text());
    // A cancelled chooser returns an empty string, and the folder entered before is kept.
    if (!folder.isEmpty())
        m_folder->setText(folder);
}

int CPreferenceDlg::SaveSettings()
{
    // Disabled controls are read as well, so the size and folder are passed on even with automatic
    // saving off.
    COptionsSettings::Save page;
    page.autoSave = m_autoSave->isChecked();
    page.sizeText = m_size->currentText().toStdString();
    page.folder = m_folder->text().toStdString();
    page.deleteOldZips = m_deleteOldZips->isChecked();
    page.saveOnExit = m_saveOnExit->isChecked();
    page.cacheCsv = m_csv->isChecked();
    page.cacheTxt = m_text->isChecked();
    // An empty answer means stored. With a refusal, the 1 returned below makes COptionsDlg::OnOK
    // stop before later pages and stay open, so the user can correct the entry and press OK again.
    const std::string refusal = m_settings.StoreSave(page);
    if (refusal.empty())
        return 0;
    m_notifier.ShowMessage(refusal, "Options", INotifier::Warning);
    return 1;
}
