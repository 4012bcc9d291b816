#include "Platform/widgets/SingleLineValidator.h"
#include "support/QStringPrinting.h"

#include <QLineEdit>
#include <gtest/gtest.h>

// A title takes each run of breaks and control characters as one space, and keeps the cursor
// where it was among the characters kept.
TEST(SingleLineValidator, BreaksAndControlCharactersBecomeOneSpace)
{
    const QList<std::pair<QString, QString>> cases {
        {QStringLiteral("Doing\nnow\r\nand\u2029then\u2028."), QStringLiteral("Doing now and then .")},
        {QStringLiteral("a\tb"), QStringLiteral("a b")},
        {QStringLiteral("Say\vhi\f\x1b[1mthere\x7f!"), QStringLiteral("Say hi [1mthere !")},
        {QString(QChar(0)) + QStringLiteral("x") + QChar(0x1f) + QChar(0x85) + QStringLiteral("y"),
            QStringLiteral(" x y")},
        {QStringLiteral("Ünïcödé – fine €"), QStringLiteral("Ünïcödé – fine €")},
    };
    for (const auto& [typed, kept] : cases)
        EXPECT_EQ(SingleLineValidator::singleLine(typed), kept) << typed.toStdString();

    QLineEdit field;
    field.setValidator(new SingleLineValidator(&field));
    field.insert(QStringLiteral("one\x1b\x1btwo"));
    EXPECT_EQ(field.text(), QStringLiteral("one two"));
    EXPECT_EQ(field.cursorPosition(), 7);
}
