#include "Platform/widgets/SingleLineValidator.h"

#include <QRegularExpression>

QString SingleLineValidator::singleLine(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("[\\t\\r\\n\\x{2028}\\x{2029}]+"));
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
