/*
 * Checks AttributedString, a text with runs of attribute maps. It covers reading attributes
 * together with their run; adding, setting and removing attributes over ranges; and setting,
 * adding and replacing at many places at once against doing the same in turn. It also covers
 * building from runs, the attributes that replacement text takes, clipping of ranges, attachments
 * and splitting into lines. Most cases start from helloWorld and compare the result with one built
 * by simpler steps. They often do this through runRanges, whose list of run ranges shows where
 * equal neighbours merged.
 */
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/AttributedString.h"

#include <gtest/gtest.h>

namespace {

// Attribute keys used only by these tests.
const QString bold = QStringLiteral("bold");
const QString colour = QStringLiteral("colour");

// "Hello world" with "Hello" bold: runs [0,5) {bold} and [5,11) {}.
AttributedString helloWorld()
{
    AttributedString text(QStringLiteral("Hello world"));
    text.addAttribute(bold, true, TextRange{0, 5});
    return text;
}

// Lists each range that enumerateAttributes visits over the whole text, so run boundaries can be
// compared.
QList<TextRange> runRanges(const AttributedString& text)
{
    QList<TextRange> ranges;
    text.enumerateAttributes(TextRange{0, text.length()},
                             [&](const QVariantMap&, TextRange range) { ranges.append(range); });
    return ranges;
}

} // namespace

TEST(AttributedString, AttributesAtAnIndexComeWithTheirRun)
{
    const AttributedString text = helloWorld();
    TextRange range;
    EXPECT_EQ(text.attributes(2, &range), (QVariantMap{{bold, true}}));
    EXPECT_EQ(range, (TextRange{0, 5}));
    // At index 5 the run is the unattributed " world", six characters long.
    EXPECT_TRUE(text.attributes(5, &range).isEmpty());
    EXPECT_EQ(range, (TextRange{5, 6}));
    // Past the end, index 11 gives an empty range at 11; before the start, index -3 gives an empty
    // range at 0.
    EXPECT_TRUE(text.attributes(11, &range).isEmpty());
    EXPECT_EQ(range, (TextRange{11, 0}));
    EXPECT_TRUE(text.attributes(-3, &range).isEmpty());
    EXPECT_EQ(range, (TextRange{0, 0}));
}

TEST(AttributedString, OneAttributeReachesAcrossRunsThatShareItsValue)
{
    AttributedString text = helloWorld();
    text.addAttribute(colour, QStringLiteral("red"), TextRange{3, 8});
    TextRange range;
    EXPECT_EQ(text.attribute(colour, 4, &range), QStringLiteral("red"));
    // The colour range is 3 to 11, reaching across the bold and plain runs, because asking for one
    // key joins the runs that share its value.
    EXPECT_EQ(range, (TextRange{3, 8}));
    EXPECT_EQ(text.attribute(bold, 4, &range), true);
    EXPECT_EQ(range, (TextRange{0, 5}));
    EXPECT_FALSE(text.attribute(colour, 1, &range).isValid());
    // Where colour is absent, the range runs up to where colour starts: 0 to 3.
    EXPECT_EQ(range, (TextRange{0, 3}));
}

TEST(AttributedString, EqualNeighboursMergeIntoOneRun)
{
    AttributedString text = helloWorld();
    // Making " world" bold leaves one run of 11. Removing bold everywhere then equals a fresh
    // plain text.
    text.addAttribute(bold, true, TextRange{5, 6});
    EXPECT_EQ(runRanges(text), (QList<TextRange>{{0, 11}}));
    text.removeAttribute(bold, TextRange{0, 11});
    EXPECT_EQ(text, AttributedString(QStringLiteral("Hello world")));
}

TEST(AttributedString, EnumeratingOneAttributeGivesItsLongestRangesInsideTheRange)
{
    AttributedString text = helloWorld();
    text.addAttribute(colour, QStringLiteral("red"), TextRange{2, 5});
    QList<QPair<QVariant, TextRange>> seen;
    text.enumerateAttribute(bold, TextRange{1, 8},
                            [&](const QVariant& value, TextRange range) { seen.append({value, range}); });
    // Within 1 to 9, bold is true on 1 to 5 even though colour splits the runs at 2, and absent on
    // 5 to 9: ranges are clipped to the range asked for.
    EXPECT_EQ(seen, (QList<QPair<QVariant, TextRange>>{{true, {1, 4}}, {QVariant(), {5, 4}}}));
}

TEST(AttributedString, AddSetAndRemoveWorkOnTheirRangeOnly)
{
    AttributedString text = helloWorld();
    // setAttributes replaces the whole map on 3 to 7, dropping bold there; 0 to 3 stays bold and 7
    // on stays plain.
    text.setAttributes(QVariantMap{{colour, QStringLiteral("blue")}}, TextRange{3, 4});
    EXPECT_EQ(text.attributes(2), (QVariantMap{{bold, true}}));
    EXPECT_EQ(text.attributes(3), (QVariantMap{{colour, QStringLiteral("blue")}}));
    EXPECT_EQ(text.attributes(7), QVariantMap());

    // A null value in addAttributes removes that key, so colour goes everywhere, bold becomes
    // false and one run remains.
    text.addAttributes(QVariantMap{{bold, false}, {colour, QVariant()}}, TextRange{0, 11});
    EXPECT_EQ(runRanges(text), (QList<TextRange>{{0, 11}}));
    EXPECT_EQ(text.attributes(0), (QVariantMap{{bold, false}}));

    text.remove(QStringList{bold, colour}, TextRange{0, 11});
    EXPECT_EQ(text.attributes(0), QVariantMap());
}

// Setting many ranges at once gives what setting them one by one gives, in few runs or many;
// ranges out of order or overlapping the one before are left out.
TEST(AttributedString, SettingManyRangesAtOnceMatchesSettingThemInTurn)
{
    // {-4, 6} is clipped to 0 to 2, {8, 0} is empty and {6, 20} runs past the end; the empty list
    // changes nothing.
    const QVariantMap red {{colour, QStringLiteral("red")}};
    const QVariantMap boldOnly {{bold, true}};
    const QList<QList<std::pair<TextRange, QVariantMap>>> cases {
        {{{0, 2}, red}, {{4, 3}, red}, {{9, 2}, boldOnly}},
        {{{0, 11}, red}},
        {{{3, 2}, boldOnly}, {{5, 1}, boldOnly}, {{6, 20}, red}},
        {{{-4, 6}, red}, {{8, 0}, boldOnly}},
        {},
    };
    for (const auto& ranges : cases) {
        AttributedString inTurn = helloWorld();
        for (const auto& [range, attributes] : ranges)
            inTurn.setAttributes(attributes, range);
        AttributedString atOnce = helloWorld();
        atOnce.setAttributes(ranges);
        EXPECT_EQ(atOnce, inTurn) << ranges.size();
    }
    // In a text of many runs the runs around the ranges join those that come to match them.
    AttributedString striped;
    for (int i = 0; i < 8; ++i)
        striped.append(AttributedString(QStringLiteral("abc"), i % 2 ? red : boldOnly));
    const QList<QList<std::pair<TextRange, QVariantMap>>> inStripes {
        {{{7, 1}, red}},
        {{{6, 3}, red}},
        {{{6, 3}, red}, {{13, 1}, boldOnly}, {{21, 3}, boldOnly}},
        {{{0, 3}, red}},
        {{{4, 16}, red}},
    };
    for (const auto& ranges : inStripes) {
        AttributedString inTurn = striped;
        for (const auto& [range, attributes] : ranges)
            inTurn.setAttributes(attributes, range);
        AttributedString atOnce = striped;
        atOnce.setAttributes(ranges);
        EXPECT_EQ(atOnce, inTurn) << ranges.first().first.location;
    }
    AttributedString skipping = helloWorld();
    // {1, 2} starts before the end of {4, 3} and {6, 2} overlaps it, so only red on 4 to 7 is set.
    skipping.setAttributes({{{4, 3}, red}, {{1, 2}, red}, {{6, 2}, boldOnly}});
    AttributedString expected = helloWorld();
    expected.setAttributes(red, {4, 3});
    EXPECT_EQ(skipping, expected);
}

// Adding to many ranges at once gives what adding to them in turn gives, whether the ranges hold
// the attributes already, in part or not at all. Ranges that hold them all already (long notes
// styled again as they go back into the editor) leave every run as it was, its attributes the
// very ones it had: made anew run by run, they cost most of putting the notes back.
TEST(AttributedString, AddingToManyRangesAtOnceMatchesAddingInTurnAndKeepsWhatIsHeld)
{
    const QVariantMap red {{colour, QStringLiteral("red")}};
    const QVariantMap boldRed {{bold, true}, {colour, QStringLiteral("red")}};
    const QVariantMap unbold {{bold, QVariant()}};
    AttributedString text = helloWorld();
    // Red on 6 to 9 leaves four runs: bold 0 to 5, plain 5 to 6, red 6 to 9 and plain 9 to 11.
    text.addAttributes(red, TextRange {6, 3});
    const QList<QList<std::pair<TextRange, QVariantMap>>> cases {
        {{{6, 3}, red}},
        {{{7, 1}, red}, {{0, 2}, QVariantMap {{bold, true}}}},
        {{{9, 2}, unbold}},
        {{{6, 3}, red}, {{9, 1}, red}},
        {{{6, 4}, red}},
        {{{0, 5}, boldRed}},
        {{{2, 2}, unbold}},
        {{{6, 3}, red}, {{7, 2}, boldRed}},
    };
    for (const auto& ranges : cases) {
        AttributedString inTurn = text;
        qsizetype position = 0;
        for (const auto& [range, attributes] : ranges) {
            // The reference skips any range that starts before the end of the one taken before, as
            // the form done at once does.
            if (range.location < position)
                continue;
            inTurn.addAttributes(attributes, range);
            position = range.end();
        }
        AttributedString atOnce = text;
        atOnce.addAttributes(ranges);
        EXPECT_EQ(atOnce, inTurn) << ranges.first().first.location << " " << ranges.size();
    }

    AttributedString held = text;
    // Every range here already holds its attributes: red on 6 to 9, bold on 0 to 5 and no bold on
    // 9 to 11.
    held.addAttributes({{{6, 3}, red}, {{0, 5}, QVariantMap {{bold, true}}}, {{9, 2}, unbold}});
    QList<QVariantMap> before;
    text.enumerateAttributes(TextRange {0, text.length()}, [&](const QVariantMap& attributes, TextRange) {
        before.append(attributes);
    });
    qsizetype run = 0;
    held.enumerateAttributes(TextRange {0, held.length()}, [&](const QVariantMap& attributes, TextRange) {
        ASSERT_LT(run, before.size());
        // isSharedWith shows that each run kept the very map it had, not an equal copy of it.
        EXPECT_TRUE(attributes.isSharedWith(before.at(run++))) << "run " << run;
    });
    EXPECT_EQ(run, before.size());

    // Ranges given equal sets, each range its own copy, share the set they end up with, as the
    // runs they were cut from shared theirs: a look given to 110,000 hashtags was made 110,000
    // times over.
    AttributedString tagged(QStringLiteral("a #x b #x c #x"), red);
    QList<std::pair<TextRange, QVariantMap>> looks;
    for (const int at : {2, 7, 12})
        looks.append({TextRange {at, 2}, QVariantMap(boldRed)});
    tagged.addAttributes(looks);
    QList<QVariantMap> tags;
    tagged.enumerateAttributes(TextRange {0, tagged.length()}, [&](const QVariantMap& attributes, TextRange range) {
        if (tagged.string().mid(range.location, range.length) == QLatin1String("#x"))
            tags.append(attributes);
    });
    ASSERT_EQ(tags.size(), 3);
    EXPECT_EQ(tags.first(), boldRed);
    EXPECT_TRUE(tags.at(1).isSharedWith(tags.first()));
    EXPECT_TRUE(tags.at(2).isSharedWith(tags.first()));
}

// Text built from runs of a few sets gives what appending the runs in turn gives: sets equal in
// value under two indexes merge their runs, empty runs leave nothing.
TEST(AttributedString, BuildingFromRunsMatchesAppendingThemInTurn)
{
    const QVariantMap red {{colour, QStringLiteral("red")}};
    // Indexes 0 and 2 hold equal maps in separate copies; index 3 is the empty map.
    const QList<QVariantMap> sets {red, QVariantMap {{bold, true}}, QVariantMap(red), {}};
    const QString text = QStringLiteral("Hello brave new world");
    // Each pair is a run length and an index into sets. In the second case, runs of 2, 3 and 4
    // under sets 0, 2 and 0, around an empty run of set 1, give one red run of 9 and then a bold
    // run of 12.
    const QList<QList<std::pair<qsizetype, qsizetype>>> cases {
        {{5, 0}, {1, 1}, {5, 2}, {10, 3}},
        {{2, 0}, {3, 2}, {0, 1}, {4, 0}, {12, 1}},
        {{21, 3}},
        {{6, 1}, {6, 1}, {9, 0}},
        {},
    };
    for (const auto& runs : cases) {
        AttributedString inTurn;
        qsizetype position = 0;
        for (const auto& [length, set] : runs) {
            inTurn.append(QStringView(text).mid(position, length), sets.at(set));
            position += length;
        }
        EXPECT_EQ(AttributedString::fromRuns(text, sets, runs), inTurn) << runs.size();
        // Run boundaries are compared as well, because equal texts alone may not show whether the
        // runs merged the same way.
        EXPECT_EQ(runRanges(AttributedString::fromRuns(text, sets, runs)), runRanges(inTurn)) << runs.size();
    }
}

// Replacing many places at once gives what replacing them one by one from the last gives: the
// new text takes the attributes of the first character it replaces, and the runs on either side
// join it where they match, also across a replaced span that reached over several runs.
TEST(AttributedString, ReplacingManyPlacesAtOnceMatchesReplacingThemInTurn)
{
    const QVariantMap red {{colour, QStringLiteral("red")}};
    const QVariantMap boldOnly {{bold, true}};
    AttributedString striped;
    for (int i = 0; i < 8; ++i)
        striped.append(AttributedString(QStringLiteral("abc"), i % 2 ? red : boldOnly));
    struct Case
    {
        QList<int> locations;
        int length;
        QString text;
    };
    // striped is 24 characters in runs of three, bold first and then red, alternately. The cases
    // replace whole runs, spans reaching over several runs, everything, and the last two
    // characters.
    const QList<Case> cases {
        {{0, 6, 12}, 3, QStringLiteral("xy")},
        {{1, 4}, 1, QStringLiteral("long")},
        {{2, 8}, 5, QStringLiteral("z")},
        {{3}, 9, QStringLiteral("three")},
        {{0}, 24, QStringLiteral("all")},
        {{22}, 2, QStringLiteral("end")},
    };
    for (const Case& each : cases) {
        AttributedString inTurn = striped;
        // Places are replaced in turn from the last backwards, so the earlier locations still
        // point where they did.
        for (auto location = each.locations.crbegin(); location != each.locations.crend(); ++location)
            inTurn.replaceCharacters(TextRange {*location, each.length}, each.text);
        EXPECT_EQ(striped.replacingAll(each.locations, each.length, each.text), inTurn) << each.locations.first();
    }
    // Places overlapping the one before or past the end are left out.
    AttributedString expected = striped;
    expected.replaceCharacters(TextRange {3, 2}, QStringLiteral("q"));
    // The place at 4 starts inside the one at 3, and 23 + 2 passes the end at 24, so only the
    // first place is replaced.
    EXPECT_EQ(striped.replacingAll({3, 4, 23}, 2, QStringLiteral("q")), expected);
}

TEST(AttributedString, RemovingNoAttributesChangesNothing)
{
    AttributedString text = helloWorld();
    text.remove({}, TextRange{0, 11});
    EXPECT_EQ(text, helloWorld());
}

TEST(AttributedString, RangesOutsideTheTextAreClipped)
{
    AttributedString text = helloWorld();
    text.addAttribute(colour, QStringLiteral("red"), TextRange{8, 100});
    text.addAttribute(colour, QStringLiteral("red"), TextRange{-5, 6});
    // {8, 100} is clipped to 8 to 11 and {-5, 6} to 0 to 1, giving bold red 0 to 1, bold 1 to 5,
    // plain 5 to 8 and red 8 to 11.
    EXPECT_EQ(runRanges(text), (QList<TextRange>{{0, 1}, {1, 4}, {5, 3}, {8, 3}}));
    EXPECT_EQ(text.attributedSubstring(TextRange{9, 50}).string(), QStringLiteral("ld"));
    // A range starting past the end adds its text at the end. A range starting before 0 is
    // clipped, so {-2, 3} deletes only the "H".
    text.replaceCharacters(TextRange{20, 5}, QStringLiteral("!"));
    EXPECT_EQ(text.string(), QStringLiteral("Hello world!"));
    text.deleteCharacters(TextRange{-2, 3});
    EXPECT_EQ(text.string(), QStringLiteral("ello world!"));
}

TEST(AttributedString, SubstringKeepsAttributes)
{
    const AttributedString sub = helloWorld().attributedSubstring(TextRange{3, 4});
    EXPECT_EQ(sub.string(), QStringLiteral("lo w"));
    // "lo w" keeps bold on its first two characters and plain on the last two, its ranges counted
    // from the substring's start.
    EXPECT_EQ(runRanges(sub), (QList<TextRange>{{0, 2}, {2, 2}}));
    EXPECT_EQ(sub.attributes(1), (QVariantMap{{bold, true}}));
}

TEST(AttributedString, PlainReplacementInheritsNeighbouringAttributes)
{
    struct Case
    {
        TextRange range;
        QString expected;
        int probe;
        QVariantMap attributes;
    };
    const QList<Case> cases{
        // the first replaced character's attributes
        {{4, 3}, QStringLiteral("HellXXorld"), 4, {{bold, true}}},
        // nothing replaced: the character before
        {{5, 0}, QStringLiteral("HelloXX world"), 5, {{bold, true}}},
        // nothing replaced at the start: the character after
        {{0, 0}, QStringLiteral("XXHello world"), 0, {{bold, true}}},
        {{5, 1}, QStringLiteral("HelloXXworld"), 5, {}},
    };
    for (const Case& c : cases) {
        AttributedString text = helloWorld();
        text.replaceCharacters(c.range, QStringLiteral("XX"));
        EXPECT_EQ(text.string(), c.expected);
        // Both inserted characters are probed, so the whole insertion carries the expected
        // attributes. Replacing the plain space at 5 leaves "XX" plain.
        EXPECT_EQ(text.attributes(c.probe), c.attributes) << c.expected.toStdString();
        EXPECT_EQ(text.attributes(c.probe + 1), c.attributes) << c.expected.toStdString();
    }
}

TEST(AttributedString, AttributedReplacementInsertAndAppendKeepTheirOwnAttributes)
{
    AttributedString text = helloWorld();
    const AttributedString red(QStringLiteral("RED"), QVariantMap{{colour, QStringLiteral("red")}});
    // Replacing "llo w" with RED leaves three runs: "He" bold, "RED" red and "orld" plain.
    text.replaceCharacters(TextRange{2, 5}, red);
    EXPECT_EQ(text.string(), QStringLiteral("HeREDorld"));
    EXPECT_EQ(runRanges(text), (QList<TextRange>{{0, 2}, {2, 3}, {5, 4}}));

    text.insert(red, 0);
    text.append(red);
    EXPECT_EQ(text.string(), QStringLiteral("REDHeREDorldRED"));
    EXPECT_EQ(text.attributes(0), (QVariantMap{{colour, QStringLiteral("red")}}));
    EXPECT_EQ(text.attributes(14), (QVariantMap{{colour, QStringLiteral("red")}}));
    // Index 3, the "H" after the inserted RED, stays bold.
    EXPECT_EQ(text.attributes(3), (QVariantMap{{bold, true}}));
}

// Every range of a text of several runs replaced by text of two runs: each character keeps or
// takes its attributes, and no two neighbouring runs are alike.
TEST(AttributedString, ReplacingAnyRangeKeepsEveryOtherCharactersAttributes)
{
    // The runs are bold 0 to 3, bold red 3 to 5, red 5 to 7, plain 7 to 9 and blue 9 to 11.
    AttributedString original = helloWorld();
    original.addAttribute(colour, QStringLiteral("red"), TextRange {3, 4});
    original.addAttribute(colour, QStringLiteral("blue"), TextRange {9, 2});
    AttributedString inserted(QStringLiteral("ab"), {{bold, true}});
    inserted.addAttribute(colour, QStringLiteral("blue"), TextRange {1, 1});
    // Every location and length is tried, including empty ranges at the end, with a two-run text
    // and with empty text.
    for (int location = 0; location <= original.length(); ++location) {
        for (int length = 0; location + length <= original.length(); ++length) {
            for (const AttributedString& text : {inserted, AttributedString()}) {
                AttributedString replaced = original;
                replaced.replaceCharacters(TextRange {location, length}, text);
                const QString where = QStringLiteral("{%1, %2} by \"%3\"").arg(location).arg(length).arg(text.string());
                ASSERT_EQ(replaced.string(), QString(original.string()).replace(location, length, text.string()))
                    << where.toStdString();
                for (int i = 0; i < replaced.length(); ++i) {
                    // Before the range a character keeps its own attributes. Inside it, a
                    // character takes the inserted text's attributes. After it, a character has
                    // those of the original character, shifted by the change in length.
                    const QVariantMap expected = i < location ? original.attributes(i)
                        : i < location + text.length()        ? text.attributes(i - location)
                                                              : original.attributes(i - text.length() + length);
                    EXPECT_EQ(replaced.attributes(i), expected) << where.toStdString() << " at " << i;
                }
                QVariantMap previous;
                bool first = true;
                replaced.enumerateAttributes(TextRange {0, replaced.length()}, [&](const QVariantMap& attributes, TextRange) {
                    // No two neighbouring runs may be equal, so merging must happen wherever the
                    // replacement made neighbours alike.
                    EXPECT_TRUE(first || attributes != previous) << where.toStdString();
                    previous = attributes;
                    first = false;
                });
            }
        }
    }
}

TEST(AttributedString, DeletingEverythingLeavesAnEmptyText)
{
    AttributedString text = helloWorld();
    text.deleteCharacters(TextRange{0, 11});
    // The empty result equals a fresh empty text and has no runs at all.
    EXPECT_EQ(text, AttributedString());
    EXPECT_TRUE(runRanges(text).isEmpty());
}

TEST(AttributedString, AnAttachmentIsOneAttachmentCharacterCarryingIt)
{
    const TextAttachment link{AttributeKey::link, QByteArray("contents"), std::nullopt};
    const AttributedString text = AttributedString::withAttachment(link);
    EXPECT_EQ(text.string(), QString(QChar(0xFFFC)));
    // The attachment value read back at index 0 equals the one given.
    EXPECT_EQ(text.attribute(AttributeKey::attachment, 0).value<TextAttachment>(), link);
}

TEST(AttributedString, LinesEndAtEveryTerminatorThePlatformKnows)
{
    using Line = AttributedString::Line;
    // Each Line holds its range without the terminator and its range with it. CR LF is one
    // terminator two characters long, but LF CR makes two lines. U+2028, U+2029 and U+0085 end
    // lines too, while vertical tab and form feed do not. A final terminator adds no empty line
    // after it.
    const QList<QPair<QString, QList<Line>>> cases{
        {QString(), {}},
        {QStringLiteral("a"), {{{0, 1}, {0, 1}}}},
        {QStringLiteral("a\n"), {{{0, 1}, {0, 2}}}},
        {QStringLiteral("\n"), {{{0, 0}, {0, 1}}}},
        {QStringLiteral("a\nb"), {{{0, 1}, {0, 2}}, {{2, 1}, {2, 1}}}},
        {QStringLiteral("a\rb"), {{{0, 1}, {0, 2}}, {{2, 1}, {2, 1}}}},
        {QStringLiteral("a\r\nb"), {{{0, 1}, {0, 3}}, {{3, 1}, {3, 1}}}},
        {QStringLiteral("a\n\rb"), {{{0, 1}, {0, 2}}, {{2, 0}, {2, 1}}, {{3, 1}, {3, 1}}}},
        {QStringLiteral("a\r\r\n"), {{{0, 1}, {0, 2}}, {{2, 0}, {2, 2}}}},
        {QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b"), {{{0, 1}, {0, 2}}, {{2, 1}, {2, 1}}}},
        {QStringLiteral("a") + QChar(0x2029) + QStringLiteral("b"), {{{0, 1}, {0, 2}}, {{2, 1}, {2, 1}}}},
        {QStringLiteral("a") + QChar(0x0085) + QStringLiteral("b"), {{{0, 1}, {0, 2}}, {{2, 1}, {2, 1}}}},
        {QStringLiteral("\n\n"), {{{0, 0}, {0, 1}}, {{1, 0}, {1, 1}}}},
        {QStringLiteral("a\x0B" "b\x0C" "c"), {{{0, 5}, {0, 5}}}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(AttributedString::lines(text), expected) << text.toStdString();
}
