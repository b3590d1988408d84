/*
 * Passes status texts from any thread to the label through a map of waiting texts, guarded by a
 * mutex, and a posted message that carries just the pane number. The message handler takes the
 * text out of the map and shows it, so the label is touched on the bar's own thread.
 */
#include "CPersentStatusBar.h"

#include "core/PlotDeskMessages.h"
#include "ui/CWindowMessageEvent.h"

#include <QLabel>

CPersentStatusBar::CPersentStatusBar(QWidget* parent) : QStatusBar(parent), m_pane(new QLabel(this))
{
    setObjectName(QString::number(kStatusBarId));
    m_pane->setObjectName(QStringLiteral("0"));
    addWidget(m_pane, 1);
    m_messages.On(WM_PD_STATUS_TEXT, [this](WPARAM pane, LPARAM) {
        OnPaneText(static_cast<int>(pane));
        return LRESULT{0};
    });
}

int CPersentStatusBar::SetPaneTextAsync(int pane, const std::string& text, int)
{
    {
        std::lock_guard lock(m_mutex);
        m_waiting[pane] = text;
    }
    PostWindowMessage(this, WM_PD_STATUS_TEXT, static_cast<WPARAM>(pane));
    return 1;
}

void CPersentStatusBar::OnPaneText(int pane)
{
    std::string text;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_waiting.find(pane);
        // Two texts set before the loop runs post two messages: the first shows the newer text and
        // the second finds nothing here.
        if (found == m_waiting.end())
            return;
        text = std::move(found->second);
        m_waiting.erase(found);
    }
    if (pane == 0)
        m_pane->setText(QString::fromStdString(text));
}

std::string CPersentStatusBar::PaneText(int pane) const
{
    return pane == 0 ? m_pane->text().toStdString() : std::string();
}

bool CPersentStatusBar::event(QEvent* event)
{
    return m_messages.Dispatch(event) || QStatusBar::event(event);
}
