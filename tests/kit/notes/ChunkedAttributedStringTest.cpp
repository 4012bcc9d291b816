#include "PelorinsKit/notes/AttributedString.h"
#include "PelorinsKit/notes/ChunkedAttributedString.h"

#include <gtest/gtest.h>

namespace {

constexpr int piece = ChunkedAttributedString::pieceLength;

// Lines of text, every third one bold: runs that straddle where the pieces are cut.
AttributedString styledLines(int length)
{
    AttributedString text;
    for (int line = 0; text.length() < length; ++line) {
        QVariantMap attributes;
        if (line % 3 == 0)
            attributes.insert(QStringLiteral("bold"), true);
        text.append(AttributedString(QStringLiteral("line %1 of some text\n").arg(line), attributes));
    }
    text.deleteCharacters(TextRange {length, text.length() - length});
    return text;
}

AttributedString italic(const QString& text)
{
    return AttributedString(text, {{QStringLiteral("italic"), true}});
}

} // namespace

// Each edit leaves the pieces holding what the same edit leaves in one flat text, runs merged
// alike, at the edges of pieces as inside them.
TEST(ChunkedAttributedString, EditsGiveWhatTheyGiveTheFlatText)
{
    struct Case
    {
        const char* what;
        TextRange range;
        AttributedString text;
    };
    const Case cases[] = {
        {"a key inside a piece", {100, 0}, italic(QStringLiteral("a"))},
        {"a key where two pieces meet", {piece, 0}, italic(QStringLiteral("b"))},
        {"a deletion across two pieces", {piece - 10, 20}, AttributedString()},
        {"a replacement across three pieces", {piece / 2, 2 * piece}, italic(QStringLiteral("new\n"))},
        {"a paste of many pieces", {300, 0}, styledLines(5 * piece + 17)},
        {"a replacement at the very end", {-1, 0}, italic(QStringLiteral("end"))},
        {"a range reaching past the end", {-5, 100}, italic(QStringLiteral("!"))},
        {"everything deleted", {0, -1}, AttributedString()},
        {"text put into nothing", {0, 0}, styledLines(3 * piece)},
    };
    AttributedString flat = styledLines(4 * piece + 123);
    ChunkedAttributedString pieces(flat);
    for (const Case& each : cases) {
        const auto resolve = [&](int at) { return at < 0 ? flat.length() + at + 1 : at; };
        TextRange range {resolve(each.range.location), each.range.length < 0 ? flat.length() : each.range.length};
        flat.replaceCharacters(range, each.text);
        pieces.replaceCharacters(range, each.text);
        EXPECT_EQ(pieces.length(), flat.length()) << each.what;
        EXPECT_EQ(pieces.attributedString(), flat) << each.what;
        EXPECT_EQ(pieces.attributedSubstring({piece - 7, piece + 9}), flat.attributedSubstring({piece - 7, piece + 9}))
            << each.what;
        EXPECT_EQ(pieces.substring({3, 2 * piece}), flat.string().mid(3, 2 * piece)) << each.what;
    }
}

// Typing and deleting far into long text moves no more than the piece the key lands in, and a
// copy taken before keeps the text as it was.
TEST(ChunkedAttributedString, AKeyTouchesOnlyItsPieceAndCopiesKeepTheirText)
{
    const AttributedString before = styledLines(200 * piece);
    ChunkedAttributedString text(before);
    const ChunkedAttributedString copy = text;
    for (int i = 0; i < 3 * piece; ++i) {
        text.replaceCharacters({10, 0}, italic(QStringLiteral("x")));
        ASSERT_LE(text.charactersTouchedByLastEdit(), 2 * piece) << "key " << i;
    }
    for (int i = 0; i < 3 * piece; ++i) {
        text.replaceCharacters({10, 1}, AttributedString());
        ASSERT_LE(text.charactersTouchedByLastEdit(), 2 * piece) << "deletion " << i;
    }
    EXPECT_EQ(text.attributedString(), before);
    EXPECT_EQ(copy.attributedString(), before);
}

// Attributes set over many ranges, some across pieces, read as they do in the flat text.
TEST(ChunkedAttributedString, AttributesSetOverRangesAcrossPieces)
{
    AttributedString flat = styledLines(3 * piece);
    ChunkedAttributedString pieces(flat);
    const QVariantMap tag {{QStringLiteral("tag"), QStringLiteral("big")}};
    const QList<std::pair<TextRange, QVariantMap>> ranges {
        {{5, 4}, tag}, {{piece - 2, 5}, tag}, {{2 * piece - 1, piece + 50}, {}}, {{3 * piece - 3, 10}, tag}};
    flat.setAttributes(ranges);
    pieces.setAttributes(ranges);
    EXPECT_EQ(pieces.attributedString(), flat);
}

// The text of a range read line by line gives the text of the range, each stretch ending at a
// line feed but the last, whether the range starts, ends or has lines across pieces or not.
TEST(ChunkedAttributedString, LinesAreReadWholeAcrossPieces)
{
    AttributedString flat = styledLines(3 * piece);
    // A line longer than a piece.
    flat.replaceCharacters({piece + 5, 0}, AttributedString(QString(piece + 40, QLatin1Char('x'))));
    const ChunkedAttributedString pieces(flat);
    for (const TextRange range : {TextRange {0, flat.length()}, TextRange {piece - 3, piece + 100}, TextRange {7, 3}}) {
        QStringList stretches;
        pieces.forEachLines(range, [&](QStringView lines) { stretches.append(lines.toString()); });
        for (qsizetype i = 0; i + 1 < stretches.size(); ++i)
            EXPECT_TRUE(stretches.at(i).endsWith(QLatin1Char('\n'))) << i;
        EXPECT_EQ(stretches.join(QString()), flat.string().mid(range.location, range.length));
    }
}
