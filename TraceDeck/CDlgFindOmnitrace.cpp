/*
 * Forms the view of a search whose state and decisions lie in CFindDialogLogic. User actions first
 * copy the controls into the logic with Pull and then call it; the logic answers through the view
 * methods at the end, which set progress, keywords, enabled states and results. Found items appear
 * in a separate window that reads the logic's results, so the logic must be created before that
 * window and outlive it.
 */
#include "CDlgFindOmnitrace.h"

#include "CDlgFoundResultList.h"
#include "core/CFindWorkflow.h"
#include "core/CSearchJob.h"
#include "core/TraceDeckServices.h"
#include "ui/CColorButton.h"
#include "ui/CListColor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

CDlgFindOmnitrace::CDlgFindOmnitrace(const TraceDeckServices& services, CXMLAdapter& config, CSearchJob& job,
                                     CFindWorkflow& worker, IFindFrame& frame, IFileDialogs& files, QWidget* parent)
    : CThemedDialog(parent), m_keyword(new QComboBox(this)), m_column(new QComboBox(this)),
      m_matchCase(new QCheckBox(QStringLiteral("Match Case"), this)),
      m_wholeWord(new QCheckBox(QStringLiteral("Match Whole Word"), this)),
      m_useRegex(new QCheckBox(QStringLiteral("Use Regular Expressions"), this)),
      m_listAll(new QCheckBox(QStringLiteral("List All Found Items"), this)),
      m_btnPrev(new CColorButton(QStringLiteral("Find Previous"), this)),
      m_btnNext(new CColorButton(QStringLiteral("Find Next"), this)),
      m_btnStop(new CColorButton(QStringLiteral("Stop"), this)), m_progress(new QProgressBar(this)),
      m_progressText(new QLabel(QStringLiteral("0.0%"), this))
{
    setWindowTitle(QStringLiteral("Search Dialog"));
    setModal(false);
    SetDark(true);
    m_logic = std::make_unique<CFindDialogLogic>(services, config, job, worker, frame, *this);
    m_results = new CDlgFoundResultList(m_logic->Results(), services.notifier, files, services.sinks, this);
    m_results->hide();

    m_keyword->setObjectName(QStringLiteral("3008"));
    m_column->setObjectName(QStringLiteral("3009"));
    m_matchCase->setObjectName(QStringLiteral("3010"));
    m_wholeWord->setObjectName(QStringLiteral("3011"));
    m_listAll->setObjectName(QStringLiteral("3013"));
    m_useRegex->setObjectName(QStringLiteral("3014"));
    m_btnNext->setObjectName(QStringLiteral("3015"));
    m_btnPrev->setObjectName(QStringLiteral("3016"));
    m_btnStop->setObjectName(QStringLiteral("3017"));
    m_progress->setObjectName(QStringLiteral("3018"));
    m_progressText->setObjectName(QStringLiteral("3019"));
    for (QComboBox* box : {m_keyword, m_column}) {
        box->setEditable(true);
        // Typed text is not added to the list by Qt itself; the keyword entries come from
        // SetKeywords.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumWidth(260);
    }
    m_progress->setTextVisible(false);
    m_btnNext->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Find what:"), this), 0, 0);
    grid->addWidget(m_keyword, 0, 1, 1, 2);
    grid->addWidget(m_btnPrev, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Look in:"), this), 1, 0);
    grid->addWidget(m_column, 1, 1, 1, 2);
    grid->addWidget(m_btnNext, 1, 3);
    grid->addWidget(m_matchCase, 2, 1);
    grid->addWidget(m_wholeWord, 2, 2);
    grid->addWidget(m_btnStop, 2, 3);
    grid->addWidget(m_useRegex, 3, 1);
    grid->addWidget(m_listAll, 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("Search Log  Progress:"), this), 4, 0, 1, 2);
    grid->addWidget(m_progress, 5, 0, 1, 3);
    grid->addWidget(m_progressText, 5, 3);

    // The stored options are set before the connections are made. The connections use clicked,
    // which setChecked does not emit, so restoring an option never stores it again.
    const FindControls stored = m_logic->Controls();
    m_matchCase->setChecked(stored.matchCase);
    m_wholeWord->setChecked(stored.wholeWord);
    m_listAll->setChecked(stored.listAll);
    m_useRegex->setChecked(stored.useRegex);
    const auto option = [this](QCheckBox* box, CFindDialogLogic::Option which) {
        connect(box, &QCheckBox::clicked, this, [this, box, which] {
            // The logic gets the full set of controls before the one changed option is stored.
            Pull();
            m_logic->StoreOption(which, box->isChecked());
        });
    };
    option(m_matchCase, CFindDialogLogic::kMatchCase);
    option(m_wholeWord, CFindDialogLogic::kWholeWord);
    option(m_listAll, CFindDialogLogic::kShowList);
    option(m_useRegex, CFindDialogLogic::kUseRegex);
    connect(m_btnNext, &QPushButton::clicked, this, &CDlgFindOmnitrace::OnFindNext);
    connect(m_btnPrev, &QPushButton::clicked, this, &CDlgFindOmnitrace::OnFindPrev);
    connect(m_btnStop, &QPushButton::clicked, this, &CDlgFindOmnitrace::OnStop);
    // The search for children is recursive and also finds the widgets of the results window, which
    // is a child of this dialog; the window test leaves those out. The line edits inside the combo
    // boxes are included, so Enter is caught there as well.
    for (QWidget* control : findChildren<QWidget*>())
        if (control->window() == this) // not the results window's
            control->installEventFilter(this);
    // Comes last, when the controls, the results window and the connections all exist.
    m_logic->Init();
}

// Left to Qt, the results window would be deleted by the base class destructor, after the members,
// and so after the logic it reads from.
CDlgFindOmnitrace::~CDlgFindOmnitrace()
{
    // Its rows are the logic's: it goes first.
    delete m_results;
}

void CDlgFindOmnitrace::SetLookIn(const std::vector<std::string>& columns)
{
    // The order matters, since the stored choice is a position: 0 is all columns, 1 the current
    // column, and the given columns start at 2.
    m_column->clear();
    m_column->addItem(QString::fromLatin1(CSearchJob::kAllColumns));
    m_column->addItem(QString::fromLatin1(CSearchJob::kCurrentColumn));
    for (const std::string& column : columns)
        m_column->addItem(QString::fromStdString(column));
    SelectStoredColumn();
}

void CDlgFindOmnitrace::SetResultColumns(std::vector<std::string> columns, std::vector<int> widths)
{
    m_resultColumns = std::move(columns);
    m_results->SetColumnWidths(std::move(widths));
}

void CDlgFindOmnitrace::SelectStoredColumn()
{
    const int stored = m_logic->StoredColumn();
    // A stored position past the end, such as 7 in a list of 5, falls back to all columns.
    m_column->setCurrentIndex(stored < m_column->count() ? stored : 0);
}

std::string CDlgFindOmnitrace::GetSelectedColumnText() const
{
    // Without a selected entry the result is empty, even if text has been typed into the box.
    return m_column->currentIndex() < 0 ? std::string() : m_column->currentText().toStdString();
}

void CDlgFindOmnitrace::SetListFont(const QFont& font)
{
    m_listFont = font;
    m_hasListFont = true;
    // A hidden results window is not touched; ShowResults hands it the kept font when it opens.
    if (m_results->isVisible())
        m_results->SetListFont(&m_listFont);
}

void CDlgFindOmnitrace::FocusKeyword()
{
    if (m_keyword->count() > 0)
        m_keyword->setCurrentIndex(0);
    m_keyword->setFocus();
    // The whole keyword is selected, so typing replaces it.
    if (QLineEdit* edit = m_keyword->lineEdit())
        edit->selectAll();
}

void CDlgFindOmnitrace::Pull()
{
    FindControls c;
    c.keyword = m_keyword->currentText().toStdString();
    c.column = m_column->currentText().toStdString();
    // Text and position are both passed, because the box is editable and its text need not match
    // the selected entry.
    c.columnPosition = m_column->currentIndex();
    c.matchCase = m_matchCase->isChecked();
    c.wholeWord = m_wholeWord->isChecked();
    c.listAll = m_listAll->isChecked();
    c.useRegex = m_useRegex->isChecked();
    m_logic->SetControls(c);
}

void CDlgFindOmnitrace::OnFindNext()
{
    Pull();
    m_logic->FindButton(CFindWorkflow::kForward, m_resultColumns);
}

void CDlgFindOmnitrace::OnFindPrev()
{
    Pull();
    m_logic->FindButton(CFindWorkflow::kBackward, m_resultColumns);
}

void CDlgFindOmnitrace::OnStop()
{
    m_logic->Stop();
}

void CDlgFindOmnitrace::QuickFind(int direction)
{
    Pull();
    m_logic->QuickFind(direction);
}

bool CDlgFindOmnitrace::OnEnter(const QKeyEvent& event)
{
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter)
        return false;
    // During a search Find Next is disabled, and Enter then does nothing. It still counts as
    // handled, so it cannot trigger another control.
    if (m_btnNext->isEnabled())
        OnFindNext();
    return true;
}

bool CDlgFindOmnitrace::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the control sees the key, so Enter starts a search even when the
    // focus is on a check box or another button.
    if (event->type() == QEvent::KeyPress && OnEnter(*static_cast<QKeyEvent*>(event)))
        return true;
    return CThemedDialog::eventFilter(watched, event);
}

void CDlgFindOmnitrace::keyPressEvent(QKeyEvent* event)
{
    if (OnEnter(*event))
        return; // never the default button's own handling as well
    CThemedDialog::keyPressEvent(event);
}

void CDlgFindOmnitrace::showEvent(QShowEvent* event)
{
    CThemedDialog::showEvent(event);
    Pull();
    // Results kept from an earlier search come back with the dialog if listing is on.
    if (m_listAll->isChecked() && m_logic->Results().Size() > 0)
        ShowResults();
}

void CDlgFindOmnitrace::reject()
{
    Pull();
    // The base class reject is not called, so Esc or closing the window leaves it to the logic
    // what happens to the dialog.
    m_logic->Close();
}

// ---- the view

bool CDlgFindOmnitrace::IsDialogShown() const
{
    return isVisible();
}

void CDlgFindOmnitrace::ShowDialog(bool show)
{
    setVisible(show);
}

void CDlgFindOmnitrace::EnableControls(bool enable)
{
    for (QWidget* control : std::initializer_list<QWidget*>{m_keyword, m_column, m_wholeWord, m_matchCase, m_useRegex,
                                                            m_listAll, m_btnNext, m_btnPrev})
        control->setEnabled(enable);
    // Stop is the exact opposite of the other controls: usable only while they are disabled.
    m_btnStop->setEnabled(!enable);
}

void CDlgFindOmnitrace::SetProgress(uint32_t position, uint32_t range, const std::string& text)
{
    // The bar takes an int, so larger values are capped: 3000000000 becomes 2147483647. The range
    // is set before the value, because the bar ignores values outside its range.
    m_progress->setRange(0, static_cast<int>(std::min<uint32_t>(range, INT32_MAX)));
    m_progress->setValue(static_cast<int>(std::min<uint32_t>(position, INT32_MAX)));
    m_progressText->setText(QString::fromStdString(text));
}

void CDlgFindOmnitrace::SetKeywords(const std::vector<std::string>& entries)
{
    m_keyword->clear();
    for (const std::string& entry : entries)
        m_keyword->addItem(QString::fromStdString(entry));
    // An empty list leaves the box without a selection.
    if (!entries.empty())
        m_keyword->setCurrentIndex(0);
}

void CDlgFindOmnitrace::ShowResults()
{
    // Tested first because Qt also counts a minimized window as visible. A window already open is
    // left as it is.
    if (m_results->isMinimized()) {
        m_results->showNormal();
    } else if (!m_results->isVisible()) {
        // Null stands for no font having been set yet.
        m_results->SetListFont(m_hasListFont ? &m_listFont : nullptr);
        m_results->show();
    }
}

void CDlgFindOmnitrace::ResultsReset()
{
    m_results->ResultsReset();
}

void CDlgFindOmnitrace::ResultAdded(size_t position)
{
    m_results->ResultAdded(position);
}
