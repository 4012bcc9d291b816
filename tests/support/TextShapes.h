#pragma once

#include <QList>
#include <QString>
#include <utility>

// The shapes of text every notes path is measured and tried on, one function per shape, built as
// cards come to hold them from typing, pastes and archives. Lengths are in UTF-16 code units.
namespace TextShapes {

// 110,000 tagged lines: one hashtag a line, a tag used 110,000 times.
inline QString T()
{
    return QStringLiteral("line of text #big\n").repeated(110000);
}

// 20,000 lines of three tags each: 500 distinct tags, 60,000 uses.
inline QString H()
{
    QString text;
    for (int n = 1; n <= 20000; ++n)
        text += QStringLiteral("item %1 #t%2 #t%3 #t%4\n").arg(n).arg(n % 500).arg(n * 7 % 500).arg(n * 13 % 500);
    return text;
}

// 2.6 MB of plain lines without attributes.
inline QString P()
{
    QString text;
    text.reserve(2600100);
    for (int n = 1; text.size() < 2600000; ++n)
        text += QStringLiteral("plain line %1 of a long note that has no tags at all\n").arg(n);
    return text;
}

// One paragraph of 200,000 characters in words: break opportunities everywhere.
inline QString Lw()
{
    const QString sentence = QStringLiteral("A sentence of plain words in one long paragraph that goes on and on. ");
    return sentence.repeated(200000 / sentence.size() + 1).left(200000);
}

// One unbroken word of 200,000 characters after a first short one.
inline QString Lu()
{
    return QStringLiteral("Long ") + QStringLiteral("abcdefghij").repeated(20000);
}

// One web address of 200,000 characters.
inline QString U()
{
    QString text = QStringLiteral("https://example.org/");
    for (int n = 1; text.size() < 200000; ++n)
        text += QStringLiteral("segment-%1/").arg(n);
    return text;
}

// Pasted base64 data: no break opportunity and no address.
inline QString B()
{
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    return alphabet.repeated(200000 / alphabet.size() + 1).left(200000) + QStringLiteral("==");
}

// Minified JSON on one line: breaks only at punctuation.
inline QString J()
{
    QStringList items;
    for (int n = 1; n <= 4000; ++n)
        items.append(QStringLiteral("{\"id\":%1,\"name\":\"item %1\",\"tags\":[\"a\",\"b\"],\"ok\":true}").arg(n));
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

// A paragraph of 100,000 ideographs and full stops with no line break: breaks between ideographs.
inline QString K()
{
    QString text;
    text.reserve(100000);
    for (int n = 0; text.size() < 100000; ++n) {
        text += QChar(char16_t(0x4E00 + n % 0x200));
        if ((n + 1) % 40 == 0 && text.size() < 100000)
            text += QChar(u'。');
    }
    return text;
}

// 5,200 checklist lines, "task N": each line's text and whether it is ticked (every 7th).
inline QList<std::pair<QString, bool>> C()
{
    QList<std::pair<QString, bool>> lines;
    for (int n = 1; n <= 5200; ++n)
        lines.append({QStringLiteral("task %1").arg(n), n % 7 == 0});
    return lines;
}

// The checklist's lines as plain text, one a line, as a paste brings them.
inline QString CText()
{
    QString text;
    for (const auto& [line, ticked] : C())
        text += line + QLatin1Char('\n');
    return text;
}

// Text that is not valid UTF-16: T's first 1,000 lines with a lone high surrogate after "#big" on
// every 10th line, a lone low surrogate alone on every 11th and U+0000 inside every 13th.
inline QString S()
{
    QString text;
    for (int n = 1; n <= 1000; ++n) {
        QString line = QStringLiteral("line of text #big");
        if (n % 13 == 0)
            line.insert(8, QChar(u'\0'));
        if (n % 10 == 0)
            line += QChar(char16_t(0xD800));
        if (n % 11 == 0)
            line = QChar(char16_t(0xDC00));
        text += line + QLatin1Char('\n');
    }
    return text;
}

// Every row with its name, in the order the table of shapes gives them (C as its plain lines).
inline QList<std::pair<const char*, QString>> all()
{
    return {{"T", T()}, {"H", H()}, {"P", P()}, {"Lw", Lw()}, {"Lu", Lu()}, {"U", U()}, {"B", B()}, {"J", J()},
        {"K", K()}, {"C", CText()}, {"S", S()}};
}

} // namespace TextShapes
