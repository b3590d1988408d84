/*
 * Connects the widgets of the log-control window with a run. Start and Stop go to the run as
 * direct calls, while the run's Post calls come back through the window's message queue to the
 * handlers that the constructor registers. Those handlers take the seconds from the run itself and
 * show them. The run is opened at the end of construction and closed by done() and again by the
 * destructor, so it has to outlive the dialog.
 */
#include "CLogControlDlg.h"

#include "CLogControlRun.h"

#include "core/INotifier.h"
#include "ui/CColorButton.h"
#include "ui/CWindowMessageEvent.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr const char* kLogControlCaption = "Log Control";

QLineEdit* NumberEdit(int value, QWidget* parent)
{
    auto* edit = new QLineEdit(QString::number(value), parent);
    edit->setAlignment(Qt::AlignRight);
    edit->setMaximumWidth(110);
    return edit;
}

} // namespace

CLogControlDlg::CLogControlDlg(CLogControlRun& run, INotifier& notifier, QWidget* parent)
    : CThemedDialog(parent), m_run(run), m_notifier(notifier)
{
    setWindowTitle(QString::fromLatin1(kLogControlCaption));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFont(QFont(QStringLiteral("Arial"), 9));

    m_interval = NumberEdit(50, this);
    m_timeout = NumberEdit(100, this);
    m_elapsed = NumberEdit(0, this);
    // The field is an output: ShowElapsed writes the run's counter into it.
    m_elapsed->setReadOnly(true);
    auto* fields = new QGridLayout;
    const struct {
        const char* label;
        QLineEdit* edit;
        const char* unit;
    } rows[] = {{"Interval:", m_interval, "MS"}, {"Timeout:", m_timeout, "S"}, {"Elapsed Time:", m_elapsed, "S"}};
    for (int row = 0; row < 3; ++row) {
        fields->addWidget(new QLabel(QString::fromLatin1(rows[row].label), this), row, 0);
        fields->addWidget(rows[row].edit, row, 1);
        fields->addWidget(new QLabel(QString::fromLatin1(rows[row].unit), this), row, 2);
    }

    auto* group = new QGroupBox(QStringLiteral("Log Control"), this);
    m_on = new QRadioButton(QStringLiteral("On"), group);
    m_off = new QRadioButton(QStringLiteral("Off"), group);
    m_on->setChecked(true);
    auto* radios = new QHBoxLayout(group);
    radios->addWidget(m_on);
    radios->addWidget(m_off);

    m_start = new CColorButton(QStringLiteral("Start"), this);
    m_stop = new CColorButton(QStringLiteral("Stop"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    connect(m_start, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { OnStop(); });

    m_messages.On(WM_LOG_CONTROL_ELAPSED, [this](WPARAM, LPARAM) {
        ShowElapsed();
        return 0;
    });
    // OnStart disabled the Start button. It is enabled before the box appears, so a new attempt
    // needs no Stop first.
    m_messages.On(WM_LOG_CONTROL_TIMED_OUT, [this](WPARAM, LPARAM) {
        ShowElapsed();
        m_start->setEnabled(true);
        m_notifier.ShowMessage(CLogControlRun::kTimedOutText, kLogControlCaption, INotifier::Warning);
        return 0;
    });
    // The run is told first, while it is still open; accept() then leads to done(), which closes
    // it.
    m_messages.On(WM_LOG_CONTROL_CONFIRMED, [this](WPARAM, LPARAM) {
        m_run.Confirmed();
        m_notifier.ShowMessage(CLogControlRun::kSucceededText, kLogControlCaption, INotifier::Information);
        accept();
        return 0;
    });
    // Comes last, so the widgets and message handlers exist before the run knows this view.
    m_run.Open(*this);
}

CLogControlDlg::~CLogControlDlg()
{
    // Covers a dialog destroyed without done(). After done() this is a second Close, which the run
    // has to accept.
    m_run.Close();
}

void CLogControlDlg::done(int result)
{
    // Closing in any way ends the run and its endpoint before the window can go.
    m_run.Close();
    CThemedDialog::done(result);
}

bool CLogControlDlg::event(QEvent* event)
{
    return m_messages.Dispatch(event) || CThemedDialog::event(event);
}

// The number is dropped because ShowElapsed asks the run when the message is handled.
void CLogControlDlg::PostElapsed(int)
{
    PostWindowMessage(this, WM_LOG_CONTROL_ELAPSED);
}

void CLogControlDlg::PostTimedOut()
{
    PostWindowMessage(this, WM_LOG_CONTROL_TIMED_OUT);
}

void CLogControlDlg::PostConfirmed(int value)
{
    PostWindowMessage(this, WM_LOG_CONTROL_CONFIRMED, static_cast<WPARAM>(value));
}

void CLogControlDlg::OnStart()
{
    // toInt yields 0 for empty or non-numeric text, so "abc" reaches the range test as 0, below
    // the minimum of 5.
    const int interval = m_interval->text().trimmed().toInt();
    const int timeout = m_timeout->text().trimmed().toInt();
    if (interval < kMinInterval || interval > kMaxInterval)
        m_notifier.ShowMessage("Please enter an integer between 5 and 1000000.", kLogControlCaption, INotifier::Warning);
    const int value = m_on->isChecked() ? CLogControlRun::kOnValue : CLogControlRun::kOffValue;
    // A refused start leaves the button enabled, so the values can be corrected and tried again.
    if (!m_run.Start(interval, timeout, value)) {
        m_notifier.ShowMessage(CLogControlRun::kBadValuesText, kLogControlCaption, INotifier::Warning);
        return;
    }
    ShowElapsed();
    m_start->setEnabled(false);
}

void CLogControlDlg::OnStop()
{
    m_run.Stop();
    m_start->setEnabled(true);
}

void CLogControlDlg::ShowElapsed()
{
    m_elapsed->setText(QString::number(m_run.Elapsed()));
}
