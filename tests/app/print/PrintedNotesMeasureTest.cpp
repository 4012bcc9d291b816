#include "Pelorins/print/PrintedNotesMeasure.h"
#include "Pelorins/print/PrintableItemCellView.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "support/QStringPrinting.h"

#include <QUrl>
#include <gtest/gtest.h>
#include <limits>

namespace {

AttributedString body(const QString& text)
{
    return AttributedString(text, normalAttributes());
}

AttributedString checklistItem(const QString& text, bool done)
{
    QVariantMap attributes = checkListAttributes();
    attributes.insert(AttributeKey::isChecklistChecked, done);
    return AttributedString(text, attributes);
}

// Notes of every kind of line: titles and headers with room around them, body lines, empty
// lines of either size, checklist items, a paragraph that wraps, hash tags in bold, a link card, and line
// breaks of each kind.
AttributedString mixedNotes()
{
    AttributedString notes(QStringLiteral("Plans for the week\n"), titleAttributes());
    notes.append(body(QStringLiteral("Call the printer #urgent about the paper\n\n")));
    notes.append(AttributedString(QStringLiteral("Errands\n"), headerAttributes()));
    notes.append(checklistItem(QStringLiteral("post office\n"), true));
    notes.append(checklistItem(QStringLiteral("bank\r\n"), false));
    QStringList words;
    for (int w = 0; w < 60; ++w)
        words.append(QStringLiteral("word%1").arg(w));
    notes.append(body(words.join(QLatin1Char(' ')) + QStringLiteral("\n")));
    notes.append(AttributedString(QStringLiteral("Later\n\n"), titleAttributes()));
    notes.append(body(QStringLiteral("Links:\n")));
    AttributedString link(QString(QChar(AttributedString::attachmentCharacter)), normalAttributes());
    link.addAttribute(AttributeKey::attachmentLinkData,
        QVariantMap {{QStringLiteral("URL"), QUrl(QStringLiteral("https://www.debian.org/"))},
            {QStringLiteral("title"), QStringLiteral("Debian")}},
        TextRange {0, 1});
    notes.append(link);
    notes.append(body(QStringLiteral("\nlast #big line\u2029after a paragraph break\n")));
    return notes;
}

} // namespace

TEST(PrintedNotesMeasure, PartsMeetOnlyBetweenTwoLinesThatHoldText)
{
    struct Case
    {
        const char* name;
        QString text;
        int partLength;
        QList<TextRange> parts;
    };
    const QList<Case> cases {
        {"short notes are one part", QStringLiteral("one\ntwo"), 100, {{0, 7}}},
        {"a break after the length", QStringLiteral("aaaa\nbbbb\ncccc"), 3, {{0, 4}, {5, 4}, {10, 4}}},
        {"not beside an empty line", QStringLiteral("aa\n\nbb\ncc"), 1, {{0, 6}, {7, 2}}},
        {"not in a \\r\\n break", QStringLiteral("aa\r\nbb\ncc"), 1, {{0, 6}, {7, 2}}},
        {"not at the last break", QStringLiteral("aa\nbb\n"), 1, {{0, 2}, {3, 3}}},
        {"a paragraph of its own stays whole", QStringLiteral("aaaaaaaa\nb"), 2, {{0, 8}, {9, 1}}},
        {"empty notes", QString(), 4, {{0, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintedNotesMeasure::partsOf(c.text, c.partLength), c.parts) << c.name;
}

TEST(PrintedNotesMeasure, SplitGivesEachPartItsTextAndLooks)
{
    AttributedString notes(QStringLiteral("Title\n"), titleAttributes());
    notes.append(body(QStringLiteral("one\ntwo")));
    const QList<TextRange> parts {{0, 5}, {6, 3}, {10, 3}};
    const QList<AttributedString> texts = PrintedNotesMeasure::split(notes, parts);
    ASSERT_EQ(texts.size(), 3);
    for (qsizetype i = 0; i < parts.size(); ++i)
        EXPECT_EQ(texts.at(i), notes.attributedSubstring(parts.at(i))) << i;
}

// Parts laid out one by one, each in a document of its own, give the lines of the whole notes
// laid out at once, so that pages cut between lines where the printed lines end.
TEST(PrintedNotesMeasure, PartsPutTogetherLieAsTheWholeNotes)
{
    AttributedString notes = mixedNotes();
    for (int i = 0; i < 3; ++i)
        notes.append(mixedNotes());
    const PrintableItemCellView::NotesSource source {notes, {{QStringLiteral("urgent"), 0}}};
    const PrintedNotesMeasure whole = PrintableItemCellView::measureNotes(source, std::numeric_limits<int>::max());
    ASSERT_EQ(whole.parts().size(), 1);
    for (int partLength : {1, 30, 200}) {
        SCOPED_TRACE(partLength);
        const PrintedNotesMeasure parted = PrintableItemCellView::measureNotes(source, partLength);
        EXPECT_GT(parted.parts().size(), 4);
        ASSERT_EQ(parted.lineBottoms().size(), whole.lineBottoms().size());
        for (qsizetype i = 0; i < whole.lineBottoms().size(); ++i)
            EXPECT_NEAR(parted.lineBottoms().at(i), whole.lineBottoms().at(i), 1e-6) << "line " << i;
        EXPECT_NEAR(parted.height(), whole.height(), 1e-6);
        // Each line belongs to the part that holds it, and parts follow each other down the notes.
        for (qsizetype p = 1; p < parted.parts().size(); ++p)
            EXPECT_GT(parted.parts().at(p).top, parted.parts().at(p - 1).bottom - 1e-6) << "part " << p;
        EXPECT_EQ(parted.partsBetween(0, parted.parts().first().bottom), QList<int> {0});
        EXPECT_EQ(parted.partsBetween(parted.parts().last().top, parted.height()),
            QList<int> {int(parted.parts().size() - 1)});
        // Any stretch finds exactly the parts with lines in it, a line's edge and all.
        for (double top = -5; top < parted.height() + 5; top += 7.5) {
            for (double length : {0.0, 1.0, 20.0, 300.0}) {
                QList<int> expected;
                for (qsizetype p = 0; p < parted.parts().size(); ++p)
                    if (parted.parts().at(p).bottom > top && parted.parts().at(p).top < top + length)
                        expected.append(int(p));
                EXPECT_EQ(parted.partsBetween(top, top + length), expected) << top << " + " << length;
            }
        }
    }
}
