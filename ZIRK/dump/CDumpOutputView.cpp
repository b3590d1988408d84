#include "CDumpOutputView.h"

#include "ui/ColorRef.h"

#include <QFont>
#include <QPalette>

CDumpOutputView::CDumpOutputView(int fontPixels, QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::NoWrap);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"),
                      QStringLiteral("monospace")});
    font.setPixelSize(fontPixels > 0 ? fontPixels : 16);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, ToQColor(RGB(71, 85, 105)));
    colours.setColor(QPalette::Text, Qt::white);
    setPalette(colours);
    // The theme's style sheet would repaint the view; its own colours win here.
    setStyleSheet(QStringLiteral("QTextEdit { background-color: rgb(71, 85, 105); color: white; }"));
}

std::string CDumpOutputView::Text() const
{
    return toPlainText().toStdString();
}

void CDumpOutputView::SetText(const std::string& text)
{
    setPlainText(QString::fromStdString(text));
}
