/*
 * Finds UTF-16 surrogates that are not half of a pair and, for regular expression matching,
 * replaces each with U+FFFD in a copy of the same length.
 */
#include "PelorinsKit/notes/LoneSurrogates.h"

namespace {

constexpr char16_t replacementCharacter = u'\uFFFD';

bool isHigh(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLow(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Calls `lone` with the position of each lone surrogate of the text, in order, until it answers false.
template <typename Lone> void forEachLoneSurrogate(QStringView text, const Lone& lone)
{
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit < 0xD800 || unit > 0xDFFF)
            continue;
        // A high surrogate followed by a low one is a pair, and both are passed over. Any other
        // surrogate is lone: a low one on its own, or a high one at the end or before a non-low
        // unit, so D800 followed by 'a' is lone at 0.
        if (isHigh(unit) && i + 1 < size && isLow(units[i + 1])) {
            ++i;
            continue;
        }
        if (!lone(i))
            return;
    }
}

} // namespace

bool holdsLoneSurrogate(QStringView text)
{
    bool holds = false;
    forEachLoneSurrogate(text, [&holds](qsizetype) {
        holds = true;
        // Stops at the first lone surrogate found.
        return false;
    });
    return holds;
}

QString withLoneSurrogatesReplaced(QStringView text)
{
    QString replaced = text.toString();
    // Each unit is replaced by one unit, which keeps every position, so match positions stay the
    // text's own.
    forEachLoneSurrogate(text, [&replaced](qsizetype at) {
        replaced[at] = QChar(replacementCharacter);
        return true;
    });
    return replaced;
}

QRegularExpressionMatchIterator globalMatchOfAnyText(const QRegularExpression& expression, const QString& text)
{
    // The text is copied only when it holds a lone surrogate.
    return expression.globalMatch(holdsLoneSurrogate(text) ? withLoneSurrogatesReplaced(text) : text);
}

QRegularExpressionMatch anchoredMatchOfAnyText(const QRegularExpression& expression, QStringView text, qsizetype offset)
{
    // The match keeps its subject: a copy of the text, never a view of it.
    const QString subject = holdsLoneSurrogate(text) ? withLoneSurrogatesReplaced(text) : text.toString();
    return expression.match(
        subject, offset, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
}
