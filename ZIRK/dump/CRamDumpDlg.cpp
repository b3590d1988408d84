/*
 * Collects what is needed to write TRACE32 scripts for a RAM dump and shows a short look at the
 * dump meanwhile. The two jobs run separately on the controller: StartLook leads to OnLookDone,
 * and OnOk leads to OnGenerated, each by way of a posted window message. m_looked holds the dump
 * path last looked at or refused, so an unchanged path is not handled twice. A successful
 * generation closes the dialog.
 */
#include "CRamDumpDlg.h"

#include "core/INotifier.h"
#include "ui/CColorButton.h"
#include "ui/CWindowMessageEvent.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Gives an empty string on cancel. There is no save mode, since this dialog only asks for existing
// files.
std::string AskRamDumpPath(QWidget* parent, const QString& caption, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, {}, filter).toStdString();
}

} // namespace

CRamDumpDlg::CRamDumpDlg(CXMLAdapter& config, CT32ScriptWriter::Folders folders, INotifier& notifier,
                         const std::string& dumpPath, QWidget* parent)
    : CThemedDialog(parent), m_notifier(notifier)
{
    setWindowTitle(QStringLiteral("RamDump"));
    m_askPath = [this](const QString& caption, const QString& filter) {
        return AskRamDumpPath(this, caption, filter);
    };
    // The controller is made before the widgets are filled because it supplies the TRACE32 path
    // shown below.
    m_controller = std::make_unique<CRamDumpController>(
        config, std::move(folders), [this](uint64_t request) { PostWindowMessage(this, WM_RAMDUMP_LOOK_DONE, request); },
        [this] { PostWindowMessage(this, WM_RAMDUMP_GENERATED); });

    m_dump = new QLineEdit(this);
    m_t32 = new QLineEdit(this);
    m_cat1Elf = new QLineEdit(this);
    m_mv400Elf = new QLineEdit(this);
    // In a Qt label "&&" stands for one visible ampersand; a single one would mark a shortcut key.
    m_cat1 = new QRadioButton(QStringLiteral("Cat1&&NB"), this);
    m_mv400 = new QRadioButton(QStringLiteral("MV400 Series"), this);
    m_cores = new QComboBox(this);
    // The order counts: OnOk passes on the index, so AP is 0, BP 1, CP 2 and DP 3.
    m_cores->addItems({QStringLiteral("AP"), QStringLiteral("BP"), QStringLiteral("CP"), QStringLiteral("DP")});
    m_coreLabel = new QLabel(QStringLiteral("Core:"), this);
    auto* browseDump = new CColorButton(QStringLiteral("Browse"), this);
    auto* browseT32 = new CColorButton(QStringLiteral("Browse"), this);
    auto* browseElf = new CColorButton(QStringLiteral("Browse"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("RAM Dump File:"), this), 0, 0);
    grid->addWidget(m_dump, 0, 1, 1, 3);
    grid->addWidget(browseDump, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("TRACE32 Program:"), this), 1, 0);
    grid->addWidget(m_t32, 1, 1, 1, 3);
    grid->addWidget(browseT32, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Chip:"), this), 2, 0);
    grid->addWidget(m_cat1, 2, 1);
    grid->addWidget(m_mv400, 2, 2);
    auto* coreRow = new QHBoxLayout;
    coreRow->addWidget(m_coreLabel);
    coreRow->addWidget(m_cores);
    grid->addLayout(coreRow, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("Axf/Elf File:"), this), 3, 0);
    grid->addWidget(m_cat1Elf, 3, 1, 1, 3);
    // Both ELF edits share one grid cell, which works because ShowFamily hides one of them. Each
    // family thus keeps its own path when the user switches back and forth.
    grid->addWidget(m_mv400Elf, 3, 1, 1, 3);
    grid->addWidget(browseElf, 3, 4);
    grid->setColumnStretch(3, 1);

    m_look = new QLabel(this);
    m_look->setWordWrap(true);
    m_look->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_look->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_busy = new QLabel(this);
    m_ok = new CColorButton(QStringLiteral("OK"), this);
    auto* cancel = new CColorButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_busy, 1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);

    // Return finishes a path; it presses no button.
    for (QPushButton* button : {static_cast<QPushButton*>(browseDump), static_cast<QPushButton*>(browseT32),
                                static_cast<QPushButton*>(browseElf), static_cast<QPushButton*>(m_ok),
                                static_cast<QPushButton*>(cancel)})
        button->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_look, 1);
    layout->addLayout(buttons);
    resize(680, 360);

    // The starting values are set before the signals are connected, so none of them triggers a
    // handler. That is why ShowFamily is called by hand.
    m_dump->setText(QString::fromStdString(dumpPath));
    m_cores->setCurrentIndex(0);
    m_cat1->setChecked(true);
    m_t32->setText(QString::fromStdString(m_controller->T32Path()));
    ShowFamily();

    // One connection is enough: the radio buttons share a parent and exclude each other, so
    // choosing either one toggles m_cat1.
    connect(m_cat1, &QRadioButton::toggled, this, [this] { ShowFamily(); });
    connect(m_dump, &QLineEdit::editingFinished, this, [this] { OnDumpFinished(); });
    connect(browseDump, &QPushButton::clicked, this, [this] { OnBrowseDump(); });
    connect(browseElf, &QPushButton::clicked, this, [this] { OnBrowseElf(); });
    connect(browseT32, &QPushButton::clicked, this, [this] { OnBrowseT32(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    m_messages.On(WM_RAMDUMP_LOOK_DONE, [this](WPARAM request, LPARAM) {
        OnLookDone(request);
        return 0;
    });
    m_messages.On(WM_RAMDUMP_GENERATED, [this](WPARAM, LPARAM) {
        OnGenerated();
        return 0;
    });
    // setText does not emit editingFinished, so a path handed in needs its look started here.
    if (!dumpPath.empty())
        StartLook();
}

CRamDumpDlg::~CRamDumpDlg()
{
    m_controller.reset(); // its workers end before the window goes
}

bool CRamDumpDlg::event(QEvent* event)
{
    return m_messages.Dispatch(event) || CThemedDialog::event(event);
}

QLineEdit* CRamDumpDlg::ElfEdit() const
{
    // Browsing and OnOk both go through this choice, so they work on the edit the user can see.
    return m_cat1->isChecked() ? m_cat1Elf : m_mv400Elf;
}

void CRamDumpDlg::ShowFamily()
{
    // The core choice is shown only for the MV400 family.
    const bool cat1 = m_cat1->isChecked();
    m_cat1Elf->setVisible(cat1);
    m_mv400Elf->setVisible(!cat1);
    m_cores->setVisible(!cat1);
    m_coreLabel->setVisible(!cat1);
}

void CRamDumpDlg::OnDumpFinished()
{
    const std::string path = m_dump->text().toStdString();
    // The edit also reports being finished when it just loses focus; an unchanged path stops here.
    if (path == m_looked)
        return;
    const std::string refused = CRamDumpController::CheckDumpPath(path, false);
    if (!refused.empty()) {
        // A refused path is remembered as well, so leaving the edit again does not repeat the same
        // message. The old look is cleared because it belongs to another path.
        m_looked = path;
        m_look->clear();
        Tell(refused);
        return;
    }
    StartLook();
}

void CRamDumpDlg::StartLook()
{
    // Noting the path here covers the callers that skip OnDumpFinished: a later focus change then
    // finds the path already handled.
    m_looked = m_dump->text().toStdString();
    m_look->clear();
    if (m_controller->Look(m_looked))
        m_look->setText(QStringLiteral("Reading the dump..."));
}

void CRamDumpDlg::OnLookDone(uint64_t request)
{
    // Without a text for this request the label stays as it is, which keeps the reading notice up
    // while a newer look runs.
    if (const std::optional<std::string> look = m_controller->TakeLook(request))
        m_look->setText(QString::fromStdString(*look));
}

void CRamDumpDlg::OnBrowseDump()
{
    const std::string path = m_askPath(QStringLiteral("Open Ram Dump file"), QStringLiteral("Ram Dump File (*.bin)"));
    if (path.empty())
        return;
    // The check comes before the edit is touched, so a refused file leaves the earlier path and
    // its look in place. A typed path that is refused stays in the edit instead, and its look is
    // cleared.
    const std::string refused = CRamDumpController::CheckDumpPath(path, true);
    if (!refused.empty()) {
        Tell(refused);
        return;
    }
    m_dump->setText(QString::fromStdString(path));
    // setText does not count as finishing the edit, so the look is started directly.
    StartLook();
}

void CRamDumpDlg::OnBrowseElf()
{
    const std::string path = m_askPath(QStringLiteral("Open axf/elf file"),
                                       QStringLiteral("Elf File (*.elf);;Axf File (*.axf)"));
    if (path.empty())
        return;
    const std::string refused = CRamDumpController::CheckElfPath(path);
    if (!refused.empty()) {
        Tell(refused);
        return;
    }
    // Only the chosen family's edit is filled; the path kept for the other family is untouched.
    ElfEdit()->setText(QString::fromStdString(path));
}

void CRamDumpDlg::OnBrowseT32()
{
    // The filter lets every file name through, as program files need not have an extension.
    const std::string path = m_askPath(QStringLiteral("Select TRACE32 program file"), QStringLiteral("Programs (*)"));
    if (!path.empty())
        m_t32->setText(QString::fromStdString(path));
}

void CRamDumpDlg::OnOk()
{
    // The request is filled from the widgets at the moment of the click, so later edits do not
    // alter it.
    CT32ScriptWriter::Request request;
    request.dumpPath = m_dump->text().toStdString();
    request.elfPath = ElfEdit()->text().toStdString();
    request.t32Path = m_t32->text().toStdString();
    request.family = m_cat1->isChecked() ? CT32ScriptWriter::Family::cat1Nb : CT32ScriptWriter::Family::mv400;
    // The index is passed for either family. If CP was picked and the user then went back to the
    // first family, core is still 2 although the list is hidden.
    request.core = m_cores->currentIndex();
    const std::string refused = m_controller->Generate(request);
    // A refusal leaves OK enabled and the dialog open, so the user can correct the entry and try
    // again.
    if (!refused.empty()) {
        Tell(refused);
        return;
    }
    // OK stays disabled until OnGenerated, so the button cannot start a second generation during
    // the first.
    m_ok->setEnabled(false);
    m_busy->setText(QStringLiteral("Writing the TRACE32 scripts..."));
}

void CRamDumpDlg::OnGenerated()
{
    CRamDumpController::Outcome outcome;
    bool done = false;
    // Takes all waiting outcomes and tells their messages, also those of a successful one. One
    // success is enough: a failed outcome followed by a good one still leaves done true.
    while (m_controller->TakeGenerated(outcome)) {
        for (const std::string& message : outcome.messages)
            Tell(message);
        done = done || outcome.ok;
    }
    // The form is made usable again in either case; after a failure the dialog stays open with its
    // entries kept.
    m_ok->setEnabled(true);
    m_busy->clear();
    // Closing comes last, when the messages have been passed on and the queue is empty.
    if (done)
        accept();
}

void CRamDumpDlg::Tell(const std::string& text)
{
    m_notifier.ShowMessage(text, windowTitle().toStdString(), INotifier::Warning);
}

bool CRamDumpDlg::IsBusy() const
{
    // A look and a generation can overlap, so both are asked.
    return m_controller->Looking() || m_controller->Generating();
}
