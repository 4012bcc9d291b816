#include "Platform/widgets/SingleLineValidator.h"

#include <QRegularExpression>

QString SingleLineValidator::singleLine(const QString& text)
{
    // Tabs and line breaks, and the other control characters (vertical tab, form feed, escape,
    // delete and the like), which have no look of their own and would show as boxes.
    static const QRegularExpression breaks(QStringLiteral("[\\x{0}-\\x{1f}\\x{7f}-\\x{9f}\\x{2028}\\x{2029}]+"));
    return QString(text).replace(breaks, QStringLiteral(" "));
}

QValidator::State SingleLineValidator::validate(QString& input, int& position) const
{
    const QString fixed = singleLine(input);
    if (fixed != input) {
        position = int(std::min(singleLine(input.left(position)).size(), fixed.size()));
        input = fixed;
    }
    return Acceptable;
}
