#pragma once

// What the window shows of a text the program did not write (a song's data,
// a file name, a service's answer): its characters, nothing of it read as
// markup, and no picture laid out that markup could name.

#include <QFontMetrics>
#include <QLabel>
#include <QString>
#include <QTextDocument>
#include <QTextFormat>

#include <gtest/gtest.h>

namespace shown_text {

// The characters Qt shows for `text`, read as markup or not, and whether a
// picture is laid out in it.
struct Seen {
    QString text;
    bool picture = false;
};

inline Seen AsShown(const QString& text, bool markup)
{
    if (!markup)
        return {text, false};
    QTextDocument document;
    document.setHtml(text);
    Seen seen{document.toPlainText(), false};
    for (const QTextFormat& format : document.allFormats())
        seen.picture = seen.picture || format.isImageFormat();
    return seen;
}

// A tool tip is read as markup when Qt guesses it is markup.
inline Seen AsToolTipShows(const QString& tip)
{
    return AsShown(tip, Qt::mightBeRichText(tip));
}

// `label` shows `literal` as its characters: in plain format, the literal
// itself or its start shortened with "...", as wide as those characters and
// lower than `pictureSide` (a picture laid out from markup makes the label
// as tall as the picture).
inline void ExpectLabelShowsText(QLabel* label, const QString& literal, int pictureSide)
{
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    QString shown = label->text();
    if (shown != literal) {
        ASSERT_TRUE(shown.endsWith(QStringLiteral("..."))) << shown.toStdString();
        shown.chop(3);
        EXPECT_TRUE(literal.startsWith(shown)) << shown.toStdString();
    }
    label->ensurePolished();
    const QSize hint = label->sizeHint();
    EXPECT_LT(hint.height(), pictureSide);
    int widest = 0;
    for (const QString& line : label->text().split(QLatin1Char('\n')))
        widest = qMax(widest, label->fontMetrics().horizontalAdvance(line));
    EXPECT_GE(hint.width(), widest - 2);
}

} // namespace shown_text
