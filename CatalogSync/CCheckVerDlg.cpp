/*
 * Builds the version check window and turns its buttons into calls on the controller, which holds
 * the versions and the path history shown here. Update hands the controller a callback, and
 * OnUpdateDone runs from it on this same thread once the worker has ended: it refreshes the
 * widgets, shows the boxes in order and then honours a close that was put off. Ways of closing
 * meet in done(), which ends the dialog only when the controller is not busy. m_wait and
 * m_closeAsked carry the state between the start and the end of an update.
 */
#include "CCheckVerDlg.h"

#include "CCheckVerIcons.h"
#include "core/CatalogSyncMessages.h"
#include "core/INotifier.h"
#include "ui/CColorButton.h"
#include "ui/CWindowMessageRanges.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// The table keeps its ranges relative to WM_USER, so the base is taken off before comparing: 1000
// to 1009. Changing the numbers in one place only stops the build here.
static_assert(CWindowMessageRanges::kDatabaseUpdate.first == WM_CS_FIRST - WM_USER &&
              CWindowMessageRanges::kDatabaseUpdate.last == WM_CS_LAST - WM_USER);

namespace {

// The parent owns the box, so the dialog can keep a plain pointer to it.
QLineEdit* VersionBox(const char* name, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setMinimumWidth(180);
    return box;
}

} // namespace

CCheckVerDlg::CCheckVerDlg(CCheckVerController& controller, INotifier& notifier, QWidget* parent)
    : CThemedDialog(parent), m_controller(controller), m_notifier(notifier)
{
    setObjectName(QStringLiteral("CheckVersion"));
    setWindowTitle(QStringLiteral("CheckVersion"));

    auto* fileGroup = new QGroupBox(QStringLiteral("Text file(*.txt)"), this);
    m_paths = new QComboBox(fileGroup);
    m_paths->setObjectName(QStringLiteral("pathList"));
    m_paths->setEditable(true);
    // Without this, Enter in the editable box would add the typed text to the list, which is to
    // hold the controller's history only.
    m_paths->setInsertPolicy(QComboBox::NoInsert);
    m_paths->setMaxVisibleItems(static_cast<int>(CCheckVerController::kHistorySize));
    m_paths->setMinimumWidth(360);
    m_browse = new CColorButton(QStringLiteral("..."), fileGroup);
    m_browse->setObjectName(QStringLiteral("browse"));
    m_browse->setFixedWidth(32);
    auto* fileRow = new QHBoxLayout(fileGroup);
    fileRow->addWidget(m_paths, 1);
    fileRow->addWidget(m_browse);

    auto* resultGroup = new QGroupBox(QStringLiteral("Result:"), this);
    m_ueVersion = VersionBox("ueVersion", resultGroup);
    m_pcVersion = VersionBox("pcVersion", resultGroup);
    m_icon = new QLabel(resultGroup);
    m_icon->setObjectName(QStringLiteral("resultIcon"));
    m_icon->setAlignment(Qt::AlignCenter);
    // 32 + 16 gives a 48 pixel square, which leaves 8 pixels round the centred icon.
    m_icon->setFixedSize(CCheckVerIcons::kSize + 16, CCheckVerIcons::kSize + 16);
    auto* results = new QGridLayout(resultGroup);
    results->addWidget(new QLabel(QStringLiteral("Ver of UE"), resultGroup), 0, 0);
    results->addWidget(m_ueVersion, 0, 1);
    results->addWidget(new QLabel(QStringLiteral("Ver of PC"), resultGroup), 1, 0);
    results->addWidget(m_pcVersion, 1, 1);
    // Spans both rows, so the icon stands beside the two versions it compares.
    results->addWidget(m_icon, 0, 2, 2, 1);
    // Column 3 is empty and takes the spare width, which keeps the labels, boxes and icon together
    // at the left.
    results->setColumnStretch(3, 1);

    m_update = new CColorButton(QStringLiteral("Update"), this);
    m_update->setObjectName(QStringLiteral("update"));
    m_close = new CColorButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("close"));
    for (CColorButton* button : {m_update, m_close})
        button->setMinimumSize(130, 30);
    // Push buttons in a dialog are auto-default, so one with the focus would take the Enter key.
    // With that off for these two, Enter stays with Update.
    m_browse->setAutoDefault(false);
    m_close->setAutoDefault(false);
    m_update->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_update);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fileGroup);
    layout->addWidget(resultGroup);
    layout->addLayout(buttons);

    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_update, &QPushButton::clicked, this, [this] { OnUpdate(); });
    // close() passes through the close event and reject() to done(), the same path as the window's
    // close box.
    connect(m_close, &QPushButton::clicked, this, [this] { close(); });

    // The list is filled first, because ShowHistory puts back the edit text it found, which is
    // still empty here. The last path is set after it.
    ShowHistory();
    m_paths->setEditText(QString::fromStdString(m_controller.LastPath()));
    // The device's version is fixed for the controller's life, so it is set once and ShowVersions
    // leaves it alone.
    m_ueVersion->setText(QString::fromStdString(m_controller.UeVersionText()));
    ShowVersions();
}

CCheckVerDlg::~CCheckVerDlg() = default;

void CCheckVerDlg::showEvent(QShowEvent* event)
{
    CThemedDialog::showEvent(event);
    raise();
    activateWindow();
}

void CCheckVerDlg::OnBrowse()
{
    QFileDialog dialog(this, QStringLiteral("Open Text file"), {}, QStringLiteral("Text file (*.txt)"));
    dialog.setObjectName(QStringLiteral("OpenTextFile"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Only fills the path box; nothing is installed until Update is pressed.
    m_paths->setEditText(dialog.selectedFiles().front());
}

void CCheckVerDlg::OnUpdate()
{
    const std::string path = m_paths->currentText().toStdString();
    // The callback uses this dialog, and done() puts off a close while the controller is busy.
    const auto refused =
        m_controller.StartUpdate(path, [this](const CCheckVerController::Outcome& outcome) { OnUpdateDone(outcome); });
    // A refusal comes back before anything was started, so the cursor and the button are still in
    // their idle state and need no undoing.
    if (refused) {
        m_notifier.ShowMessage(refused->text, refused->caption, refused->icon);
        return;
    }
    setWindowTitle(QStringLiteral("Updating ..."));
    m_wait.emplace();
    m_update->setEnabled(false);
}

void CCheckVerDlg::OnUpdateDone(const CCheckVerController::Outcome& outcome)
{
    // The cursor and the button are restored before the boxes below, so that those do not appear
    // under a wait cursor.
    m_wait.reset();
    m_update->setEnabled(true);
    // Done for failures too: a text that was installed but reads back without a version enters the
    // history although updated is false.
    ShowHistory();
    if (outcome.updated) {
        ShowVersions();
        // Paints at once instead of at the next turn of the event loop, so the new versions are
        // visible behind the first box.
        repaint();
    }
    for (const CCheckVerController::Box& box : outcome.boxes)
        m_notifier.ShowMessage(box.text, box.caption, box.icon);
    // The controller clears its busy state before it calls back, so this second call of done()
    // goes through to the end.
    if (m_closeAsked)
        done(*m_closeAsked);
}

void CCheckVerDlg::done(int result)
{
    // Only the result is remembered; a further request during the same update replaces it.
    if (m_controller.Busy()) {
        m_closeAsked = result;
        return;
    }
    m_closeAsked.reset();
    // Starts the write on the worker and does not wait for it; the controller's destructor does.
    m_controller.SaveHistory();
    CThemedDialog::done(result);
}

CThemedDialog::CtlColor CCheckVerDlg::OnCtlColor(const QWidget* control) const
{
    if (!qobject_cast<const QGroupBox*>(control))
        return CThemedDialog::OnCtlColor(control);
    // Passing this instead of the control asks for the dialog's own colours, of which only the
    // text colour is then replaced.
    CtlColor face = CThemedDialog::OnCtlColor(this);
    face.text = kTextColor;
    return face;
}

void CCheckVerDlg::ShowVersions()
{
    m_pcVersion->setText(QString::fromStdString(m_controller.PcVersionText()));
    const bool equal = m_controller.CurrentIcon() == CCheckVerController::Icon::versionsEqual;
    // The icon is drawn for the screen's pixel ratio, which keeps it sharp where one logical pixel
    // covers several device pixels.
    const qreal ratio = devicePixelRatioF();
    m_icon->setPixmap(equal ? CCheckVerIcons::Equal(ratio) : CCheckVerIcons::Differ(ratio));
    // The property gives the state as a plain bool to whoever inspects the widget, without
    // comparing images.
    m_icon->setProperty("versionsEqual", equal);
    m_icon->setToolTip(equal ? QStringLiteral("The versions are equal") : QStringLiteral("The versions differ"));
}

void CCheckVerDlg::ShowHistory()
{
    // clear() empties the edit text as well, and the first item added to an empty box becomes the
    // current one. The text is therefore kept here and put back at the end, so a path being typed
    // survives the refill.
    const QString text = m_paths->currentText();
    m_paths->clear();
    for (const std::string& path : m_controller.History())
        m_paths->addItem(QString::fromStdString(path));
    m_paths->setEditText(text);
}
