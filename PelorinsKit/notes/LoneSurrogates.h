#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>

// Notes may hold text that is not valid UTF-16 (a surrogate that is not half of a pair), as an
// archive or a foreign clipboard can bring it. The expression library refuses a whole subject that
// holds one such unit and answers no match anywhere in it, so every expression over notes text reads
// it through these: each lone surrogate reads as U+FFFD, which keeps every position, is no word
// character and so ends a hashtag exactly where the tag scanner ends it.

// Whether some surrogate of the text is not half of a pair.
bool holdsLoneSurrogate(QStringView text);

// The text with each lone surrogate replaced by U+FFFD: the same length, valid UTF-16.
QString withLoneSurrogatesReplaced(QStringView text);

// The expression's matches over the text, lone surrogates read as U+FFFD. Positions are the
// text's own.
QRegularExpressionMatchIterator globalMatchOfAnyText(const QRegularExpression& expression, const QString& text);

// The expression's match at `offset` of the text, anchored there, lone surrogates read as U+FFFD.
QRegularExpressionMatch anchoredMatchOfAnyText(
    const QRegularExpression& expression, QStringView text, qsizetype offset = 0);
