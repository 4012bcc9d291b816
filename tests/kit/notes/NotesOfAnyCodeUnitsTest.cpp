/*
 * Checks that notes holding ill-formed UTF-16 (lone surrogate halves, halves in the wrong order,
 * embedded nulls) come through every reader of notes unchanged. The readers covered are the codec
 * read whole and in part, the search, the tag index, the height measure, and an archive export
 * followed by an import. Each test walks the same list from oddTexts() and puts the case's label
 * on any failure. Where the code under test reads styled notes, the text first goes through
 * styledNotes(), so tag runs sit next to the broken pairs.
 */
#include "PelorinsKit/archive/JSONReader.h"
#include "PelorinsKit/archive/JSONWriter.h"
#include "PelorinsKit/board/NotesSearch.h"
#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/TagNameIndex.h"
#include "PelorinsKit/notes/CompactText.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/RichTextCodec.h"
#include "PelorinsKit/notes/TextMeasures.h"
#include "Platform/core/ConsoleLog.h"
#include "support/StoreBuilder.h"
#include "support/TestStore.h"
#include "support/TextShapes.h"

#include <QBuffer>
#include <gtest/gtest.h>

// Notes come from typing, pastes, archives and foreign clipboards: a card can hold text that is not
// valid UTF-16, nulls among it. Every reader of notes reads such text to its end and keeps it.

namespace {

// The first code units of the high and low surrogate ranges; each is placed alone or swapped here,
// so the strings built from them are never well-formed UTF-16.
const QChar high(char16_t(0xD800));
const QChar low(char16_t(0xDC00));

// Each pair holds a label for failure messages and a text. Several cases put a lone half right
// after or right before a "#" tag, so reading tags meets a broken pair at a tag's edge.
QList<std::pair<const char*, QString>> oddTexts()
{
    return {
        {"the row of odd code units", TextShapes::S()},
        {"a lone high surrogate after a sign", QStringLiteral("#") + high},
        {"a lone high surrogate at the end", QStringLiteral("#big words") + high},
        {"a lone low surrogate at the start", low + QStringLiteral("#big")},
        {"halves the wrong way round", QStringLiteral("a") + low + high + QStringLiteral("b")},
        {"nulls", QStringLiteral("line of ") + QChar(u'\0') + QStringLiteral("text #big") + QChar(u'\0')},
    };
}

// Starts every unit in the body style. styleTags then gives the value 2 to any tag named big and
// nullopt to any other tag name, so the notes carry more than one run.
AttributedString styledNotes(const QString& text)
{
    AttributedString notes(text, normalAttributes());
    styleTags(
        notes, [](const QString& name) { return name == QStringLiteral("big") ? std::optional(2) : std::nullopt; });
    return notes;
}

} // namespace

TEST(NotesOfAnyCodeUnits, TheCodecStoresThemExactlyAndReadsThemWholeOrInPart)
{
    for (const auto& [what, text] : oddTexts()) {
        SCOPED_TRACE(what);
        const AttributedString notes = styledNotes(text);
        const QByteArray data = RichTextCodec::encode(notes);
        EXPECT_EQ(RichTextCodec::decode(data), notes);
        // Asks for one unit, half the text and all of it. For the two-unit text "#" plus a high
        // half, the counts are 1, 1 and 2, and the cut falls right before the lone half.
        for (const qsizetype wanted : {qsizetype(1), qsizetype(text.size() / 2), qsizetype(text.size())}) {
            const std::optional<RichTextCodec::DecodedParts> parts = RichTextCodec::decodeParts(data, wanted);
            ASSERT_TRUE(parts);
            // length always reports the size of the whole text, whatever prefix was asked for.
            // text may hold more than was wanted, but never less.
            EXPECT_EQ(parts->length, text.size());
            ASSERT_GE(parts->text.size(), wanted);
            // The runs of the prefix must equal the same range cut from the full notes, so a cut
            // next to a lone half keeps its style.
            EXPECT_EQ(parts->notes(TextRange {0, int(wanted)}), notes.attributedSubstring(TextRange {0, int(wanted)}));
        }
    }
}

TEST(NotesOfAnyCodeUnits, SearchFindsWhatACaseBlindSearchOfTheWholeTextFinds)
{
    const QStringList terms {QStringLiteral("big"), QStringLiteral("BIG"), QStringLiteral("#b"), QString(high),
        QString(low), high + QStringLiteral("b"), QStringLiteral("g") + high, QString(QChar(u'\0')),
        QStringLiteral("x")};
    for (const auto& [what, text] : oddTexts()) {
        for (const QString& term : terms) {
            // The expected answer comes from a case-insensitive QString::contains over the whole
            // text. The search must agree with it even when the term is itself a lone half, a
            // null, or a half stuck to a letter.
            const bool expected = text.contains(term, Qt::CaseInsensitive);
            // Only the term's size goes into the message, because its code units may not print.
            EXPECT_EQ(NotesSearch(term).isIn(CompactText(text)), expected) << what << " / " << term.size();
        }
    }
}

TEST(NotesOfAnyCodeUnits, TheTagIndexNamesWhatTheScannerNames)
{
    for (const auto& [what, text] : oddTexts()) {
        const TagNameIndex index = TagNameIndex::read(ChunkedAttributedString(styledNotes(text)));
        // namesAfterReplacing(0, 0, {}) replaces nothing, so it returns the names the index read
        // from the styled notes. Those must equal what tagNames() scans from the plain string.
        EXPECT_EQ(index.namesAfterReplacing(0, 0, {}), tagNames(text)) << what;
    }
}

TEST(NotesOfAnyCodeUnits, TheyAreMeasured)
{
    // Each odd text, styled, must measure at least 30 at a width of 280.
    for (const auto& [what, text] : oddTexts())
        EXPECT_GE(heightToFit(styledNotes(text), 280), 30) << what;
}

TEST(NotesOfAnyCodeUnits, AnArchiveKeepsThemThroughExportAndImport)
{
    TestStore store;
    ASSERT_TRUE(store.isOpen()) << store.error().toStdString();
    StoreBuilder build(store.context());
    Kanban* board = build.addBoard(QStringLiteral("Odd"));
    board->setExport(true);
    QList<AttributedString> written;
    // Tag colours are the board's, not the archive's: the notes travel in their line styles.
    for (const auto& [what, text] : oddTexts()) {
        // Each card keeps a copy of the notes it was given in written, in card order, for the
        // comparison after import.
        written.append(AttributedString(text, normalAttributes()));
        build.addCard(board->column().first())->setAttributedNotes(written.last());
    }
    QBuffer archive;
    archive.open(QIODevice::WriteOnly);
    ASSERT_TRUE(JSONWriter::writeArchive({board}, archive));

    TestStore imported;
    ASSERT_TRUE(imported.isOpen()) << imported.error().toStdString();
    // Holds the console lines from the import in a capture rather than printing them.
    ConsoleLog::Capture quiet;
    JSONReader reader(&imported.context());
    QString error;
    // makeObjectsFromArchiveData reports failure through error, so an empty error together with
    // one object made is the success check.
    const QList<ManagedObject*> made = reader.makeObjectsFromArchiveData(archive.data(), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(made.size(), 1);
    // The archive holds one board, and its first column lists the cards in the order they were
    // added. The index-by-index comparison below depends on that order.
    const QList<ListItem*> cards = static_cast<Kanban*>(made.first())->column().first()->item();
    ASSERT_EQ(cards.size(), written.size());
    // oddTexts() returns the same list on every call, so index i labels the text that card i was
    // written from.
    for (int i = 0; i < cards.size(); ++i)
        EXPECT_EQ(cards.at(i)->attributedNotes(), written.at(i)) << oddTexts().at(i).first;
}
