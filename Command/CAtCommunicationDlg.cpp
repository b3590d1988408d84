/*
 * Builds the command pane's controls and connects them to the controller, which does the port
 * work. Button presses go to the controller with a callback that shows the resulting port state,
 * while output lines are fetched by a timer. Notices about the device and the font size arrive
 * through the message window. The controller must be attached before it is started and detached
 * before the window is destroyed, since its results come back through what Attach hands it.
 */
#include "CAtCommunicationDlg.h"

#include "ui/CColorButton.h"
#include "ui/CQueuedPoster.h"
#include "ui/ColorRef.h"

#include <QComboBox>
#include <functional>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

// A colour constant that drifts from its RGB value stops the build here instead of showing up as a
// wrong colour in the pane.
static_assert(CAtPaneController::kCommandColor == RGB(153, 204, 255));
static_assert(CAtPaneController::kReplyColor == RGB(210, 210, 210));
static_assert(CAtPaneController::kOutputBackground == RGB(71, 85, 105));

namespace {

// A drop-down list that says when it is about to open.
class CPortListBox : public QComboBox {
public:
    // The callback is called without a check, so it must not be empty.
    explicit CPortListBox(std::function<void()> opening) : m_opening(std::move(opening)) {}
    void showPopup() override
    {
        // Called before the list opens. The new port list comes back later through the
        // controller's poster, so the drop-down may open with the old entries and be refilled
        // afterwards.
        m_opening();
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_opening;
};

// The size is in pixels, not points, so it doesn't follow the screen's resolution setting. The
// second family serves where the first isn't installed.
QFont PaneFont(int size)
{
    QFont font;
    font.setFamilies({QStringLiteral("Microsoft YaHei UI"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(size);
    return font;
}

// The device's and the channel's texts bring CR LF; a paragraph ends at each line feed.
QString LineText(const std::string& text)
{
    QString line = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    line.remove(QLatin1Char('\r'));
    return line;
}

} // namespace

// The order matters. The controls must exist before the font is applied to the command edit, and
// the window and poster must be attached before Start, because the controller drops results while
// it has no poster and the first port state would never be shown.
CAtCommunicationDlg::CAtCommunicationDlg(CAtPaneController& controller, QWidget* parent)
    : CThemedDialog(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("AtCommunicationDlg"));
    setWindowTitle(QStringLiteral("Command"));
    BuildControls();
    resize(480, 360); // the dock's first width; the host scrolls a pane smaller than this
    ApplyFontSize(m_controller.FontSize());

    m_window.Create(this);
    m_controller.Attach(&m_window, CQueuedPoster::For(this));
    connect(&m_outputTimer, &QTimer::timeout, this, &CAtCommunicationDlg::ShowOutput);
    m_outputTimer.start(kOutputPeriodMs);
    m_controller.Start([this](const CAtPaneController::PortState& state) { ShowPortState(state); });
}

// Detach takes the lock under which the controller posts, so once it returns no other thread is
// using the window or the poster. Only then may the window go.
CAtCommunicationDlg::~CAtCommunicationDlg()
{
    m_controller.Detach();
    m_window.Destroy();
}

// Row 0 holds the port controls, row 1 the output, and rows 2 and 3 the command edit beside Send
// and Clear. The widgets are made without a parent; adding them to the dialog's layouts gives them
// one, and the dialog then deletes them.
void CAtCommunicationDlg::BuildControls()
{
    auto* grid = new QGridLayout(this);
    m_ports = new CPortListBox([this] { RefreshPorts(); });
    m_ports->setObjectName(QStringLiteral("PortList"));
    m_ports->setMinimumContentsLength(18);
    m_baud = new QComboBox;
    m_baud->setObjectName(QStringLiteral("BaudBox"));
    m_baud->setEditable(true);
    for (int rate : CAtPaneController::kBaudRates)
        m_baud->addItem(QString::number(rate));
    m_baud->setCurrentIndex(CAtPaneController::kDefaultBaudIndex);
    m_open = new CColorButton(QStringLiteral("Open"));
    m_close = new CColorButton(QStringLiteral("Close"));
    // A hidden widget takes no room in the layout, so Open and Close appear in the same place as
    // ShowPortState swaps them.
    m_close->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(m_ports, 3);
    top->addWidget(m_baud, 1);
    top->addWidget(m_open);
    top->addWidget(m_close);
    grid->addLayout(top, 0, 0, 1, 2);

    m_output = new QTextEdit;
    m_output->setObjectName(QStringLiteral("Output"));
    m_output->setReadOnly(true);
    m_output->setStyleSheet(QStringLiteral("QTextEdit { background-color: %1; }")
                                .arg(ToQColor(CAtPaneController::kOutputBackground).name()));
    grid->addWidget(m_output, 1, 0, 1, 2);

    m_command = new QPlainTextEdit;
    m_command->setObjectName(QStringLiteral("CommandEdit"));
    m_command->setMaximumHeight(64);
    grid->addWidget(m_command, 2, 0, 2, 1);
    m_send = new CColorButton(QStringLiteral("Send"));
    m_clear = new CColorButton(QStringLiteral("Clear"));
    grid->addWidget(m_send, 2, 1);
    grid->addWidget(m_clear, 3, 1);
    // Only the output row and the left column stretch, so extra space goes to the text and not to
    // the buttons.
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);

    connect(m_open, &QPushButton::clicked, this, &CAtCommunicationDlg::OnOpen);
    connect(m_close, &QPushButton::clicked, this, &CAtCommunicationDlg::OnClose);
    connect(m_send, &QPushButton::clicked, this, &CAtCommunicationDlg::OnSend);
    connect(m_clear, &QPushButton::clicked, this, &CAtCommunicationDlg::OnClear);
    connect(m_command, &QPlainTextEdit::textChanged, m_command->viewport(), qOverload<>(&QWidget::update));
}

// Sends the texts, not the indexes, because the baud rate may have been typed in.
void CAtCommunicationDlg::OnOpen()
{
    m_controller.OnOpen(m_ports->currentText().toStdString(), m_baud->currentText().toStdString(),
                        [this](const CAtPaneController::PortState& state) { ShowPortState(state); });
}

void CAtCommunicationDlg::OnClose()
{
    m_controller.OnClose([this](const CAtPaneController::PortState& state) { ShowPortState(state); });
}

void CAtCommunicationDlg::OnSend()
{
    // The edit keeps its text, so the command can be sent again.
    m_controller.OnSend(m_command->toPlainText().toStdString());
}

void CAtCommunicationDlg::OnClear()
{
    m_output->clear();
    m_output->viewport()->update();
}

// An empty batch returns before the scroll bar is touched, so a reader who has scrolled up is left
// there until new output arrives.
void CAtCommunicationDlg::ShowOutput()
{
    const std::vector<CAtPaneController::Line> lines = m_controller.TakeOutput();
    if (lines.empty())
        return;
    QTextCursor cursor(m_output->document());
    cursor.movePosition(QTextCursor::End);
    // Groups the whole batch into one edit, so the document is laid out once and not for each
    // line.
    cursor.beginEditBlock();
    QTextCharFormat format;
    // The font is fixed at insertion: after a change of size, lines already in the output keep the
    // old one.
    format.setFont(PaneFont(m_fontSize));
    for (const CAtPaneController::Line& line : lines) {
        format.setForeground(ToQColor(line.color));
        cursor.insertText(LineText(line.text), format);
    }
    cursor.endEditBlock();
    m_output->verticalScrollBar()->setValue(m_output->verticalScrollBar()->maximum());
}

void CAtCommunicationDlg::OnDeviceChanged()
{
    m_controller.OnDeviceChanged([this](const CAtPaneController::PortState& state) { ShowPortState(state); });
}

void CAtCommunicationDlg::OnFontSize()
{
    ApplyFontSize(m_controller.OnFontSize());
}

void CAtCommunicationDlg::RefreshPorts()
{
    m_controller.RefreshPorts([this](const std::vector<std::string>& ports) { FillPorts(ports); });
}

// Clearing the list loses the selection, so its text is kept and looked up again. A port that has
// vanished gives -1, and the first entry is chosen instead.
void CAtCommunicationDlg::FillPorts(const std::vector<std::string>& ports)
{
    const QString current = m_ports->currentText();
    m_ports->clear();
    for (const std::string& port : ports)
        m_ports->addItem(QString::fromStdString(port));
    const int index = m_ports->findText(current);
    m_ports->setCurrentIndex(index >= 0 ? index : 0);
}

// An empty port list means "no news", as after Open and Close, and leaves the drop-down as it is.
void CAtCommunicationDlg::ShowPortState(const CAtPaneController::PortState& state)
{
    if (!state.ports.empty())
        FillPorts(state.ports);
    if (state.opened) {
        // The closing bracket is part of the search text, so COM1 doesn't match an entry for
        // COM12.
        const QString com = QStringLiteral("(COM%1)").arg(state.comNumber);
        for (int i = 0; i < m_ports->count(); ++i) {
            if (m_ports->itemText(i).contains(com)) {
                m_ports->setCurrentIndex(i);
                break;
            }
        }
        m_baud->setCurrentText(QString::number(state.baudRate));
    }
    // While the port is open its settings are locked, so the boxes keep showing what is really in
    // use.
    m_ports->setEnabled(!state.opened);
    m_baud->setEnabled(!state.opened);
    m_open->setVisible(!state.opened);
    m_close->setVisible(state.opened);
}

// A size outside the accepted range becomes the default. Only the command edit changes at once;
// the output uses the new size from its next batch on.
void CAtCommunicationDlg::ApplyFontSize(int size)
{
    m_fontSize = CAtPaneController::FontSizeFor(size);
    m_command->setFont(PaneFont(m_fontSize));
    m_command->update();
}
