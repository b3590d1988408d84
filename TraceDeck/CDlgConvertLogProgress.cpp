/*
 * Turns the message numbers of a running job into the position of a progress bar. OnParseStart
 * fixes the range and its scale, which the later progress calls rely on, and OnParseEnd fills the
 * bar and hides the window.
 */
#include "CDlgConvertLogProgress.h"

#include "core/INotifier.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <climits>

CDlgConvertLogProgress::CDlgConvertLogProgress(INotifier& notifier, QWidget* parent)
    : CThemedDialog(parent), m_notifier(notifier), m_path(new QLabel(this)), m_bar(new QProgressBar(this))
{
    setWindowTitle(QStringLiteral("Saving Log"));
    setModal(false);
    SetDark(true);
    m_path->setObjectName(QStringLiteral("304"));
    m_path->setWordWrap(true);
    m_path->setMinimumWidth(380);
    m_bar->setObjectName(QStringLiteral("305"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(m_path);
    layout->addWidget(m_bar);
}

void CDlgConvertLogProgress::ShowFor(const std::string& path)
{
    m_path->setText(QString::fromStdString(path));
    show();
    raise();
}

int CDlgConvertLogProgress::Position(uint64_t number) const
{
    // The number must not be below m_from, or the unsigned difference wraps.
    return static_cast<int>((number - m_from) >> m_shift);
}

void CDlgConvertLogProgress::OnParseStart(uint64_t from, uint64_t to)
{
    m_from = from;
    m_to = to < from ? from : to;
    m_shift = 0;
    // Halves the span until it fits an int: 2^32 messages need a shift of 2, giving 2^30 steps.
    while (((m_to - m_from) >> m_shift) > static_cast<uint64_t>(INT_MAX))
        ++m_shift;
    m_bar->setRange(0, Position(m_to));
    m_bar->setValue(0);
}

void CDlgConvertLogProgress::OnParseProgress(uint64_t number)
{
    if (number >= m_from && number <= m_to)
        m_bar->setValue(Position(number));
}

void CDlgConvertLogProgress::OnParseEnd(uint64_t, int result)
{
    m_bar->setValue(m_bar->maximum());
    // The message is given before the window hides; the bar is full even after a failure.
    if (result == kFailed)
        m_notifier.ShowMessage(kFailedText, "TraceDeck", INotifier::Error);
    hide();
}

void CDlgConvertLogProgress::showEvent(QShowEvent* event)
{
    CThemedDialog::showEvent(event);
    const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    if (!main)
        return;
    const QRect client = main->contentsRect();
    const QPoint corner = main->mapToGlobal(client.topLeft());
    // Flush with the bottom edge and 20 pixels in from the right.
    move(corner.x() + client.width() - width() - 20, corner.y() + client.height() - height());
}
