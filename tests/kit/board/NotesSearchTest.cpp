#include "PelorinsKit/board/NotesSearch.h"
#include "PelorinsKit/notes/CompactText.h"

#include <QString>
#include <gtest/gtest.h>

// A search finds its text in notes exactly where QString::contains() regardless of case does,
// wherever the text lies in the notes: a long note is read many bytes at a time, and the places
// at the edges of those reads, or in the bytes left over at the end, are easily missed.

namespace {

// A note of `size` characters of filler, `term` written into it at `at` when it fits there.
QString noteWith(const QString& term, qsizetype at, qsizetype size, QChar filler)
{
    QString note(size, filler);
    if (at >= 0 && at + term.size() <= size)
        note.replace(at, term.size(), term);
    return note;
}

} // namespace

TEST(NotesSearch, FindsTheTextAtEveryPlaceOfALongNoteInAnyCase)
{
    const QStringList terms {"c", "card 12", "Card 12", "CARD 12", "1", "x1", "été", "ÉTÉ", "ça", "naïve", "µm", "a.b",
        "ß", "ÿ", "×2", "zΩ", "a\u00ADb"};
    const QList<qsizetype> places {0, 1, 30, 31, 32, 33, 63, 64, 95, 200, 250, 254};
    for (const QChar filler : {QChar(u'a'), QChar(u'\u00E9'), QChar(u' ')}) {
        for (const QString& term : terms) {
            for (const QString& written : {term, term.toUpper(), term.toLower()}) {
                for (const qsizetype at : places) {
                    for (const qsizetype size : {qsizetype(8), qsizetype(40), qsizetype(256)}) {
                        const QString note = noteWith(written, at, size, filler);
                        const bool expected = note.contains(term, Qt::CaseInsensitive);
                        EXPECT_EQ(NotesSearch(term).isIn(CompactText(note)), expected)
                            << term.toStdString() << " as " << written.toStdString() << " at " << at << " of " << size;
                        // The same note in two bytes a character, an attachment's mark at its end.
                        const QString wide = note + QChar(0xFFFC);
                        EXPECT_EQ(NotesSearch(term).isIn(CompactText(wide)), wide.contains(term, Qt::CaseInsensitive))
                            << term.toStdString() << " wide at " << at;
                    }
                }
            }
        }
    }
}

TEST(NotesSearch, ACharacterFoundAlmostEverywhereStillFindsOnlyTheWholeText)
{
    // Every byte fits the term's first character and most its last: each place is compared.
    QString note;
    for (int i = 0; i < 100; ++i)
        note += QStringLiteral("card 1x");
    EXPECT_FALSE(NotesSearch(QStringLiteral("card 12")).isIn(CompactText(note)));
    EXPECT_TRUE(NotesSearch(QStringLiteral("card 12")).isIn(CompactText(note + QStringLiteral("CARD 12"))));
    EXPECT_TRUE(NotesSearch(QStringLiteral("1x")).isIn(CompactText(note)));
    EXPECT_FALSE(NotesSearch(QStringLiteral("xc ")).isIn(CompactText(note)));
}

TEST(NotesSearch, NotesInTwoBytesACharacterFindCharactersFoldingFromBeyondLatin1)
{
    // The Kelvin sign folds to "k" and the long s to "s": such notes are compared unit by unit
    // under the folding, wherever the term's first or last character lies.
    struct Case
    {
        QString term;
        QString written;
    };
    const QList<Case> cases {{"k12", "\u212A12"}, {"ask", "as\u212A"}, {"s1", "\u017F1"}, {"as", "a\u017F"},
        {"card 12", "CARD 12"}, {"card 12", "card 1\uFF12"}, {"\u03C9a", "\u2126A"}, {"a\u03C9", "a\u2126"},
        {"xy", "x\U0001F600y"}, {"a\U00010428", "a\U00010400"}};
    for (const Case& c : cases) {
        for (const qsizetype at : {0, 1, 15, 16, 17, 31, 40, 63}) {
            const QString note = noteWith(c.written, at, 64, QChar(u'\u00E9')) + QChar(0xFFFC);
            EXPECT_EQ(NotesSearch(c.term).isIn(CompactText(note)), note.contains(c.term, Qt::CaseInsensitive))
                << c.term.toStdString() << " as " << c.written.toStdString() << " at " << at;
        }
    }
}
