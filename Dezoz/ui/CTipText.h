#pragma once
#include <QFontMetrics>
#include <QString>

// Tool tip texts of the lists and trees: broken into lines no wider than a width.
class CTipText {
public:
    // Words put on lines no wider than width; a word wider than that gets a line of its own.
    static QString Wrap(const QString& text, const QFontMetrics& metrics, int width);
};
