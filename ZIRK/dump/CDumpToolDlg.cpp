/*
 * Builds the shared window of the dump tools and handles what they have in common: browsing,
 * clearing stale output and saving. A click on OK goes to the derived class's OnOk. Save As passes
 * the output text to the derived StartSave, and the saveDone message later makes OnSaved collect
 * the outcomes through TakeSaved. Derived classes add their own handlers to the shared m_messages
 * map.
 */
#include "CDumpToolDlg.h"

#include "CDumpOutputView.h"
#include "core/CLog.h"
#include "core/INotifier.h"
#include "ui/CColorButton.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

const QString kDumpFilter = QStringLiteral("dump bin File (*.bin)");
const QString kElfFilter = QStringLiteral("Elf File (*.elf)");
const QString kTextFilter = QStringLiteral("Text File (*.txt)");

// Both branches return an empty string on cancel, which callers take as "do nothing".
std::string AskWithFileDialog(QWidget* parent, const QString& caption, const QString& filter, bool save)
{
    if (!save)
        return QFileDialog::getOpenFileName(parent, caption, {}, filter).toStdString();
    // Saving uses a dialog object because the default suffix is set on an instance: a typed
    // "report" comes back as "report.txt".
    QFileDialog dialog(parent, caption, {}, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdString();
}

} // namespace

CDumpToolDlg::CDumpToolDlg(const QString& title, int fontPixels, bool withSaveAs, INotifier& notifier,
                           unsigned saveDone, QWidget* parent)
    : CThemedDialog(parent), m_notifier(notifier)
{
    setWindowTitle(title);
    // This is the default way to ask; SetAskPath can replace it, so callers go through m_askPath
    // and not the function above.
    m_askPath = [this](const QString& caption, const QString& filter, bool save) {
        return AskWithFileDialog(this, caption, filter, save);
    };
    m_dump = new QLineEdit(this);
    m_elf = new QLineEdit(this);
    auto* browseDump = new CColorButton(QStringLiteral("..."), this);
    auto* browseElf = new CColorButton(QStringLiteral("..."), this);
    auto* paths = new QGridLayout;
    paths->addWidget(new QLabel(QStringLiteral("Dump File:"), this), 0, 0);
    paths->addWidget(m_dump, 0, 1);
    paths->addWidget(browseDump, 0, 2);
    paths->addWidget(new QLabel(QStringLiteral("Elf File:"), this), 1, 0);
    paths->addWidget(m_elf, 1, 1);
    paths->addWidget(browseElf, 1, 2);

    m_output = new CDumpOutputView(fontPixels, this);
    m_busy = new QLabel(this);
    m_ok = new CColorButton(QStringLiteral("OK"), this);
    m_saveAs = new CColorButton(QStringLiteral("Save As"), this);
    // The button is hidden, not left out, so SaveAsButton() is valid for each tool.
    m_saveAs->setVisible(withSaveAs);
    m_cancel = new CColorButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_busy, 1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_saveAs);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(paths);
    layout->addWidget(m_output, 1);
    layout->addLayout(buttons);
    resize(760, 520);

    connect(browseDump, &QPushButton::clicked, this, [this] { Browse(m_dump, QStringLiteral("Dump File"), kDumpFilter); });
    connect(browseElf, &QPushButton::clicked, this, [this] { Browse(m_elf, QStringLiteral("Elf File"), kElfFilter); });
    // textChanged also fires for setText, so a browsed path clears the output just as a typed one
    // does. Setting the same text again is no change and keeps the output.
    connect(m_dump, &QLineEdit::textChanged, m_output, &CDumpOutputView::Clear);
    connect(m_elf, &QLineEdit::textChanged, m_output, &CDumpOutputView::Clear);
    // The lambda makes a virtual call at click time, when the derived dialog is fully built.
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(m_saveAs, &QPushButton::clicked, this, [this] { OnSaveAs(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    m_messages.On(saveDone, [this](WPARAM, LPARAM) {
        OnSaved();
        return 0;
    });
}

CDumpToolDlg::~CDumpToolDlg() = default;

bool CDumpToolDlg::event(QEvent* event)
{
    // Messages with a handler stop here; other events must reach the base class or the dialog
    // would not work as a window.
    return m_messages.Dispatch(event) || CThemedDialog::event(event);
}

std::string CDumpToolDlg::DumpPath() const
{
    return m_dump->text().toStdString();
}

std::string CDumpToolDlg::ElfPath() const
{
    return m_elf->text().toStdString();
}

void CDumpToolDlg::SetBusy(bool busy)
{
    m_busy->setText(busy ? QStringLiteral("Analysing...") : QString());
}

void CDumpToolDlg::Tell(const std::string& text, int icon)
{
    // The header only forward-declares INotifier and cannot name its Icon type, so the icon
    // arrives as an int and must be one of that enum's values.
    m_notifier.ShowMessage(text, windowTitle().toStdString(), static_cast<INotifier::Icon>(icon));
}

void CDumpToolDlg::Browse(QLineEdit* edit, const QString& caption, const QString& filter)
{
    const std::string path = m_askPath(caption, filter, false);
    if (!path.empty())
        edit->setText(QString::fromStdString(path));
}

void CDumpToolDlg::OnSaveAs()
{
    // This is a copy on purpose: the file dialog runs an event loop, in which a finishing run may
    // replace the output. What gets saved is the text as it was at the click.
    const std::string text = m_output->Text();
    if (text.empty()) {
        // With nothing to save, StartSave is still called, with an empty path, so that the wording
        // of the refusal comes from the derived class.
        Tell(StartSave({}, text), INotifier::Warning);
        return;
    }
    const std::string path = m_askPath(QStringLiteral("Save As"), kTextFilter, true);
    if (path.empty())
        return;
    const std::string refused = StartSave(path, text);
    if (!refused.empty())
        Tell(refused, INotifier::Warning);
}

void CDumpToolDlg::OnSaved()
{
    CUtf16TextSaver::Outcome outcome;
    // The loop runs until no outcome is left, so one message can serve several finished saves.
    // Successful saves are passed over silently.
    while (TakeSaved(outcome)) {
        if (outcome.saved)
            continue;
        ZLOG_AS(LL_WARNING, "CDumpMemDlg::OnBnClickedBtnSaveAs", "Create txt file failed, code:%s", outcome.error.c_str());
        // This box has a title of its own, so it does not go through Tell, which uses the window's
        // title.
        m_notifier.ShowMessage("Save text file failed\n" + outcome.path + ": " + outcome.error, "Create Error",
                               INotifier::Warning);
    }
}
