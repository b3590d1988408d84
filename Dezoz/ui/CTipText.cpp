/*
 * Breaks text greedily at spaces, measuring each line with the font metrics.
 */
#include "CTipText.h"

#include <QStringList>

QString CTipText::Wrap(const QString& text, const QFontMetrics& metrics, int width)
{
    QString wrapped;
    QString line;
    for (const QString& word : text.split(' ')) {
        const QString longer = line.isEmpty() ? word : line + ' ' + word;
        // The test for an empty line keeps an overlong first word from leaving a blank line above
        // it.
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            wrapped += line + '\n';
            line = word;
        } else {
            line = longer;
        }
    }
    return wrapped + line;
}
