/*
 * Decodes an exception dump as soon as its path is settled, without an OK button. A finished edit
 * or a browsed file leads to StartDecode, the controller posts the request number back, and
 * OnRunDone shows the text and may offer to save omnitrace data. m_decoded holds the path last
 * handed to the controller; it prevents repeated decodes and names the source for that save.
 * Errors from decoding and saving both go to Tell.
 */
#include "CExceptInfoDumpDlg.h"

#include "CDumpOutputView.h"
#include "CDumpStackInfoDlg.h"
#include "core/CLog.h"
#include "core/INotifier.h"
#include "ui/CColorButton.h"
#include "ui/CWindowMessageEvent.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

namespace {

const QString kExceptDumpFilter = QStringLiteral("dump bin File (*.bin)");
const QString kOmnitraceFilter = QStringLiteral("bin Files (*.bin)");

// Returns an empty string on cancel in both modes. The save mode needs a dialog object for its
// default suffix, which turns a typed "trace" into "trace.bin".
std::string AskExceptPath(QWidget* parent, const QString& caption, const QString& filter, bool save)
{
    if (!save)
        return QFileDialog::getOpenFileName(parent, caption, {}, filter).toStdString();
    QFileDialog dialog(parent, caption, {}, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("bin"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdString();
}

} // namespace

CExceptInfoDumpDlg::CExceptInfoDumpDlg(int fontPixels, INotifier& notifier, CExceptInfoController::EnumSource enums,
                                       QWidget* parent, CExceptInfoController::LinesFactory lines)
    : CThemedDialog(parent), m_notifier(notifier), m_fontPixels(fontPixels)
{
    setWindowTitle(QStringLiteral("Except Info"));
    m_askPath = [this](const QString& caption, const QString& filter, bool save) {
        return AskExceptPath(this, caption, filter, save);
    };
    // Only OK counts as yes; closing the box in another way gives false and nothing is saved.
    m_askSave = [this] {
        return QMessageBox::question(this, QStringLiteral("Information"),
                                     QStringLiteral("Do you want to save omnitrace data as file?"),
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    // The stack dialog lives on the stack and exec() returns when it closes, so it is gone before
    // this window can be destroyed by its owner's later code.
    m_openStack = [this](const std::string& dumpPath) {
        CDumpStackInfoDlg stack(m_fontPixels, m_notifier, dumpPath, this);
        stack.exec();
    };

    m_path = new QLineEdit(this);
    auto* browse = new CColorButton(QStringLiteral("..."), this);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("Except Dump File:"), this));
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(browse);

    m_output = new CDumpOutputView(fontPixels, this);
    m_busy = new QLabel(this);
    m_stackInfo = new CColorButton(QStringLiteral("Stack Info"), this);
    auto* close = new CColorButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_busy, 1);
    buttons->addWidget(m_stackInfo);
    buttons->addWidget(close);

    // Return finishes the path; it presses no button.
    for (QPushButton* button : {static_cast<QPushButton*>(browse), static_cast<QPushButton*>(m_stackInfo),
                                static_cast<QPushButton*>(close)})
        button->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addWidget(m_output, 1);
    layout->addLayout(buttons);
    resize(760, 560);

    // editingFinished comes on Return and when the edit loses focus, but not from setText, so
    // OnBrowse has to start its decode itself.
    connect(m_path, &QLineEdit::editingFinished, this, [this] { OnPathFinished(); });
    // textEdited fires only for the user's typing. A path set by OnBrowse gets its clearing from
    // StartDecode.
    connect(m_path, &QLineEdit::textEdited, m_output, &CDumpOutputView::Clear);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_stackInfo, &QPushButton::clicked, this, [this] { OnStackInfo(); });
    connect(close, &QPushButton::clicked, this, [this] { reject(); });

    // The callbacks only post messages to this window; the widgets are touched later, in the
    // handlers registered below.
    m_controller = std::make_unique<CExceptInfoController>(
        std::move(enums), [this](uint64_t request) { PostWindowMessage(this, WM_EXCEPTINFO_RUN_DONE, request); },
        [this] { PostWindowMessage(this, WM_EXCEPTINFO_SAVE_DONE); }, std::move(lines));
    m_messages.On(WM_EXCEPTINFO_RUN_DONE, [this](WPARAM request, LPARAM) {
        OnRunDone(request);
        return 0;
    });
    m_messages.On(WM_EXCEPTINFO_SAVE_DONE, [this](WPARAM, LPARAM) {
        OnSaved();
        return 0;
    });
}

CExceptInfoDumpDlg::~CExceptInfoDumpDlg()
{
    m_controller.reset(); // its workers end before the window goes
}

bool CExceptInfoDumpDlg::event(QEvent* event)
{
    return m_messages.Dispatch(event) || CThemedDialog::event(event);
}

void CExceptInfoDumpDlg::OnPathFinished()
{
    // Leaving the edit without a change decodes nothing again.
    if (m_path->text().toStdString() == m_decoded)
        return;
    StartDecode();
}

void CExceptInfoDumpDlg::OnBrowse()
{
    // A browsed path is not compared with m_decoded, so choosing the same file again decodes it
    // anew, for instance after its contents changed.
    const std::string path = m_askPath(QStringLiteral("Except Dump File"), kExceptDumpFilter, false);
    if (path.empty())
        return;
    m_path->setText(QString::fromStdString(path));
    StartDecode();
}

void CExceptInfoDumpDlg::StartDecode()
{
    // The path is noted before Start and whatever Start answers, so merely leaving the edit does
    // not try the same path again.
    m_decoded = m_path->text().toStdString();
    m_output->Clear();
    if (m_controller->Start(m_decoded))
        m_busy->setText(QStringLiteral("Decoding..."));
}

void CExceptInfoDumpDlg::OnRunDone(uint64_t request)
{
    // The busy line is cleared only once a result has been taken, so a superseded decode leaves
    // the notice of the newer one in place.
    std::optional<CExceptInfoDecoder::Result> result = m_controller->TakeResult(request);
    if (!result)
        return; // a newer path is being decoded
    m_busy->clear();
    if (!result->message.empty()) {
        Tell(result->message);
        return;
    }
    // The text is set before the question, so the user has the start of the decoded dump in view
    // while deciding.
    m_output->SetText(result->text);
    // The order matters: the question is put only when the result asks for it, and a no ends here.
    if (!result->askOmnitrace || !m_askSave())
        return;
    const std::string target = m_askPath(QStringLiteral("Save omnitrace data"), kOmnitraceFilter, true);
    // The source is m_decoded, the path given to the controller, and not the edit's current text.
    // The key from the result goes along with it.
    if (!target.empty())
        m_controller->StartSave(m_decoded, result->key, target);
}

void CExceptInfoDumpDlg::OnSaved()
{
    CExceptInfoController::SaveOutcome outcome;
    // All waiting outcomes are taken in one go; only failed saves are told to the user.
    while (m_controller->TakeSaved(outcome)) {
        if (!outcome.saved)
            Tell(outcome.error);
    }
}

void CExceptInfoDumpDlg::OnStackInfo()
{
    // This passes the edit's current text, decoded or not. If it is empty, the stack dialog opens
    // with its dump path blank.
    m_openStack(m_path->text().toStdString());
}

void CExceptInfoDumpDlg::Tell(const std::string& text)
{
    m_notifier.ShowMessage(text, windowTitle().toStdString(), INotifier::Warning);
}

bool CExceptInfoDumpDlg::IsBusy() const
{
    // The output counts too: after the decode has ended, a long text may still be going in batch
    // by batch.
    return m_controller->Busy() || m_controller->Saving() || m_output->Filling();
}
