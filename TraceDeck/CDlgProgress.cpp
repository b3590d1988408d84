/*
 * Shows how far a long operation has come and passes a wish to abort to the owner. Work on another
 * thread posts position and close messages, which event() dispatches to the handlers bound in the
 * constructor, so the widgets are touched only on the dialog's own thread. Aborting neither hides
 * nor destroys the dialog.
 */
#include "CDlgProgress.h"

#include "core/TraceDeckMessages.h"
#include "ui/CColorButton.h"
#include "ui/CWindowMessageEvent.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

CDlgProgress::CDlgProgress(QWidget* parent)
    : CThemedDialog(parent), m_caption(new QLabel(this)), m_bar(new QProgressBar(this)),
      m_btnAbort(new CColorButton(QStringLiteral("Abort"), this))
{
    setWindowTitle(QString::fromUtf8(kDefaultCaption));
    setModal(false);
    SetDark(true);
    m_caption->setText(QString::fromUtf8(kDefaultCaption));
    m_bar->setObjectName(QStringLiteral("306"));
    // The bar is a busy indicator until the owner calls SetRange.
    m_bar->setRange(0, 0);
    m_bar->setValue(0);
    m_bar->setTextVisible(true);
    m_bar->setMinimumWidth(280);
    m_btnAbort->setObjectName(QStringLiteral("307"));
    connect(m_btnAbort, &QPushButton::clicked, this, [this] {
        if (m_onAbort)
            m_onAbort();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    layout->addWidget(m_caption);
    layout->addWidget(m_bar);
    layout->addWidget(m_btnAbort, 0, Qt::AlignRight);
    BindMessages();
}

void CDlgProgress::SetCaption(const QString& caption)
{
    setWindowTitle(caption);
    m_caption->setText(caption);
}

void CDlgProgress::SetRange(int upper)
{
    // A range of 0 to 0 makes Qt's bar a busy indicator; one of 0 to 1 shows the empty bar.
    m_bar->setRange(0, std::max(upper, 1));
}

int CDlgProgress::Range() const
{
    return m_bar->maximum();
}

void CDlgProgress::SetPos(int position)
{
    // Qt ignores a value outside the range, so 120 of 100 is clamped to show a full bar. Before
    // SetRange the maximum is 0 and every position becomes 0.
    m_bar->setValue(std::clamp(position, 0, m_bar->maximum()));
}

int CDlgProgress::Pos() const
{
    return m_bar->value();
}

bool CDlgProgress::PostPosition(QObject* dialog, int position)
{
    return PostWindowMessage(dialog, WM_TD_PROGRESS_POS, static_cast<WPARAM>(position));
}

bool CDlgProgress::PostClose(QObject* dialog)
{
    return PostWindowMessage(dialog, WM_TD_PROGRESS_CLOSE);
}

void CDlgProgress::OnClose()
{
    hide();
    // This runs inside the dialog's own message dispatch, so deletion must wait until control is
    // back in the event loop.
    deleteLater();
}

void CDlgProgress::BindMessages()
{
    m_messages.On(WM_TD_PROGRESS_POS, [this](WPARAM position, LPARAM) {
        // Undoes the cast in PostPosition; a negative position comes back negative and SetPos
        // raises it to 0.
        SetPos(static_cast<int>(position));
        return LRESULT{0};
    });
    m_messages.On(WM_TD_PROGRESS_CLOSE, [this](WPARAM, LPARAM) {
        OnClose();
        return LRESULT{0};
    });
}

bool CDlgProgress::event(QEvent* event)
{
    return m_messages.Dispatch(event) || CThemedDialog::event(event);
}

void CDlgProgress::showEvent(QShowEvent* event)
{
    CThemedDialog::showEvent(event);
    PlaceInMainWindow();
}

// Esc is Abort: the owner decides what stops.
void CDlgProgress::reject()
{
    // The base reject is not called, so Esc leaves the dialog open.
    if (m_onAbort)
        m_onAbort();
}

void CDlgProgress::PlaceInMainWindow()
{
    const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    if (!main)
        return;
    // With a client area of 1200 x 800 at 0, 0 and a dialog of 300 x 120, right is 1199 and bottom
    // 799, giving 879, 679. The max keeps the dialog's top left corner inside a main window
    // smaller than itself.
    const QRect client = main->geometry();
    const QSize own = frameGeometry().size();
    move(std::max(client.left(), client.right() - own.width() - 20),
         std::max(client.top(), client.bottom() - own.height()));
}
