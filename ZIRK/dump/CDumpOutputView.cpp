/*
 * Shows long text in steps so that the window keeps reacting. SetText keeps the whole text for
 * saving, inserts a first batch at once and leaves the rest to a zero-interval timer. m_next marks
 * how far m_rest has been inserted, and the timer runs only while something is left.
 */
#include "CDumpOutputView.h"

#include "ui/ColorRef.h"

#include <QFont>
#include <QPalette>
#include <QTextCursor>

#include <algorithm>

CDumpOutputView::CDumpOutputView(int fontPixels, QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"),
                      QStringLiteral("monospace")});
    // Qt wants a pixel size above zero, so 0 or less becomes 16.
    font.setPixelSize(fontPixels > 0 ? fontPixels : 16);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, ToQColor(RGB(71, 85, 105)));
    colours.setColor(QPalette::Text, Qt::white);
    setPalette(colours);
    // The theme's style sheet would repaint the view; its own colours win here.
    setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: rgb(71, 85, 105); color: white; }"));
    m_fill.setInterval(0);
    connect(&m_fill, &QTimer::timeout, this, [this] { FillBatch(); });
}

void CDumpOutputView::SetText(const std::string& text)
{
    // Without this the new text would follow the old one and start at a stale m_next.
    Clear();
    m_text = text;
    m_rest = QString::fromStdString(text);
    FillBatch();
    if (m_next < m_rest.size())
        m_fill.start();
}

void CDumpOutputView::Clear()
{
    m_fill.stop();
    m_text.clear();
    m_rest.clear();
    m_next = 0;
    clear();
}

void CDumpOutputView::AddPiece(QTextCursor& cursor)
{
    // With m_next 0, 20000 characters and the first line break from 8192 on at 8200, the piece
    // ends at 8201. With no further break it takes all the rest.
    qsizetype end = std::min(m_rest.size(), m_next + kBatchChars);
    if (end < m_rest.size()) {
        const qsizetype lineEnd = m_rest.indexOf(QLatin1Char('\n'), end);
        end = lineEnd < 0 ? m_rest.size() : lineEnd + 1;
    }
    cursor.insertText(m_rest.mid(m_next, end - m_next));
    m_next = end;
}

void CDumpOutputView::FillBatch()
{
    const auto until = std::chrono::steady_clock::now() + kTurnTime;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // If a piece takes 3 ms, the clock is checked at 3, 6 and 9 ms against the limit of 8, so
    // three pieces go in.
    do
        AddPiece(cursor);
    while (m_next < m_rest.size() && std::chrono::steady_clock::now() < until);
    if (m_next >= m_rest.size()) {
        m_fill.stop();
        m_rest.clear();
        m_next = 0;
    }
}
