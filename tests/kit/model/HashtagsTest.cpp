#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "support/TextShapes.h"

#include <QColor>
#include <QFont>
#include <gtest/gtest.h>

namespace {

// Stands in for the board's tags: a name and a colour number.
struct FakeTag
{
    QString tagName;
    qint16 colourNumber;

    QString name() const { return tagName; }
    qint16 colour() const { return colourNumber; }
};

QStringList matchedTexts(const QString& text)
{
    QStringList texts;
    for (const QRegularExpressionMatch& match : identifyTags(text))
        texts.append(match.captured(0));
    return texts;
}

QColor colourAt(const AttributedString& text, int index)
{
    return text.attribute(AttributeKey::foregroundColor, index).value<QColor>();
}

QFont fontAt(const AttributedString& text, int index)
{
    return text.attribute(AttributeKey::font, index).value<QFont>();
}

const QColor plainGrey(128, 128, 128);

// The names of the expression's matches, each once in order, and where each is last written.
std::pair<QStringList, QHash<QString, int>> namesOfTheMatches(const QString& text)
{
    QStringList names;
    QHash<QString, int> lastAt;
    for (const QRegularExpressionMatch& match : identifyTags(text)) {
        if (!names.contains(tagName(match)))
            names.append(tagName(match));
        lastAt.insert(tagName(match), int(match.capturedStart()));
    }
    return {names, lastAt};
}

} // namespace

TEST(Hashtags, TagsAreFoundInTextOrderWithTheirWordCharacters)
{
    const QList<QPair<QString, QStringList>> cases {
        {QStringLiteral("Buy milk #home and #work.\nCall #home"),
            {QStringLiteral("#home"), QStringLiteral("#work"), QStringLiteral("#home")}},
        {QStringLiteral("#a ＃a ﹟b"), {QStringLiteral("#a"), QStringLiteral("＃a"), QStringLiteral("﹟b")}},
        {QStringLiteral("# alone"), {QStringLiteral("#")}},
        {QStringLiteral("##x"), {QStringLiteral("#"), QStringLiteral("#x")}},
        {QStringLiteral("#café #日本 #Ελλάδα #snake_case #a1-b"),
            {QStringLiteral("#café"), QStringLiteral("#日本"), QStringLiteral("#Ελλάδα"), QStringLiteral("#snake_case"),
                QStringLiteral("#a1")}},
        // a combining accent belongs to its letter
        {QStringLiteral("#cafe\u0301!"), {QStringLiteral("#cafe\u0301")}},
        {QStringLiteral("no tags here"), {}},
        {QString(), {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(matchedTexts(text), expected) << text.toStdString();
}

// The names of the matches, found without a match made for each tag: each once in order, and where
// each is last written.
TEST(Hashtags, TagNamesAreTheNamesOfTheMatchesEachOnceInOrder)
{
    const QStringList texts {
        QStringLiteral("line of text #big\nline of text #big\nline #small"),
        QStringLiteral("#a ＃a ﹟b #a#b##"),
        QStringLiteral("#café #日本 #Ελλάδα #snake_case #a1-b #ab—c #x\u00A0y"),
        QStringLiteral("#cafe\u0301! #a\u200Db #a\u200Cb"),
        QStringLiteral("😀 #𝒳y #y𝒳 ﹟日本\n#日本"),
        QStringLiteral("#x＃y﹟z #"),
        // characters with a byte of the sign's code: U+0123 and U+2323
        QStringLiteral("ģ#ģa ⌣#b⌣ #⌣"),
        QStringLiteral("no tags here"),
        QString(),
    };
    for (const QString& text : texts) {
        const auto [expected, lastAt] = namesOfTheMatches(text);
        EXPECT_EQ(tagNames(text), expected) << text.toStdString();
        EXPECT_EQ(tagNamesLastAt(text), lastAt) << text.toStdString();
    }
    EXPECT_EQ(tagNames(QStringLiteral("#a ＃a ﹟b #a#b##")),
        (QStringList {QStringLiteral("a"), QStringLiteral("b"), QString()}));
    EXPECT_EQ(tagNames(QStringLiteral("#ab—c #cafe\u0301!")),
        (QStringList {QStringLiteral("ab"), QStringLiteral("cafe\u0301")}));
}

TEST(Hashtags, MatchRangesCountUtf16Units)
{
    const QList<QRegularExpressionMatch> matches = identifyTags(QStringLiteral("😀 #𝒳y"));
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(matches.first().capturedStart(0), 3);
    EXPECT_EQ(matches.first().capturedLength(0), 4);
}

TEST(Hashtags, TheTagNameDropsTagSigns)
{
    const QList<QRegularExpressionMatch> matches = identifyTags(QStringLiteral("#home ＃home ﹟home # 🙂"));
    ASSERT_EQ(matches.size(), 4);
    EXPECT_EQ(tagName(matches.at(0)), QStringLiteral("home"));
    EXPECT_EQ(tagName(matches.at(1)), QStringLiteral("home"));
    EXPECT_EQ(tagName(matches.at(2)), QStringLiteral("home"));
    EXPECT_EQ(tagName(matches.at(3)), QString());
}

TEST(Hashtags, TagsTakeThePaletteColourOfTheirBoardTag)
{
    const QList<const FakeTag*> tags {new FakeTag {QStringLiteral("home"), 1}, new FakeTag {QStringLiteral("home"), 3},
        new FakeTag {QStringLiteral("grey"), 6}, new FakeTag {QStringLiteral("high"), 7},
        new FakeTag {QStringLiteral("low"), -1}};
    AttributedString text(QStringLiteral("#home ﹟home #Home #grey #high #low #none"), normalAttributes());
    styleTags(text, tags);
    EXPECT_EQ(colourAt(text, 0), tagColourPalette().at(1)); // the first tag of the name counts
    EXPECT_EQ(colourAt(text, 6), tagColourPalette().at(1));
    EXPECT_EQ(colourAt(text, 12), plainGrey); // names compare case-sensitively
    EXPECT_EQ(colourAt(text, 18), tagColourPalette().at(6));
    EXPECT_EQ(colourAt(text, 24), plainGrey);
    EXPECT_EQ(colourAt(text, 30), plainGrey);
    EXPECT_EQ(colourAt(text, 35), plainGrey);
    EXPECT_EQ(colourAt(text, 5), normalTypingColour()); // text between tags is untouched
    EXPECT_EQ(fontAt(text, 5), normalAttributes().value(AttributeKey::font).value<QFont>());
    qDeleteAll(tags);
}

TEST(Hashtags, TagsInTitlesAndHeadersKeepTheLineFont)
{
    struct Case
    {
        const char* line;
        QVariantMap attributes;
        QFont expected;
    };
    const QFont boldBody = systemFontOfSize(12, QFont::Bold);
    QVariantMap numberStyle = normalAttributes();
    numberStyle.insert(AttributeKey::noteStyleName, 3);
    QVariantMap otherStyle = normalAttributes();
    otherStyle.insert(AttributeKey::noteStyleName, QStringLiteral("quote"));
    const QList<Case> cases {
        {"title", titleAttributes(), titleAttributes().value(AttributeKey::font).value<QFont>()},
        {"header", headerAttributes(), headerAttributes().value(AttributeKey::font).value<QFont>()},
        {"other name", otherStyle, normalAttributes().value(AttributeKey::font).value<QFont>()},
        {"body", normalAttributes(), boldBody},
        {"checklist", checkListAttributes(), boldBody},
        {"name not text", numberStyle, boldBody},
        {"no attributes", {}, boldBody},
    };
    for (const Case& c : cases) {
        AttributedString text(QStringLiteral("a #tag"), c.attributes);
        styleTags(text, QList<const FakeTag*> {});
        EXPECT_EQ(fontAt(text, 2), c.expected) << c.line;
        EXPECT_EQ(colourAt(text, 2), plainGrey) << c.line;
    }
}

// Tags of one colour look alike whatever their names, and share the one set of attributes that
// look makes: 500 names over 60,000 tags gave each name a set of its own, which styling many
// lines made and compared anew at each of their tags.
TEST(Hashtags, TagsOfOneColourShareTheirLook)
{
    const TagColourLookup colourOf = [](const QString& name) -> std::optional<int> {
        return name == QLatin1String("c") ? 5 : 2;
    };
    AttributedString text(QStringLiteral("#a x #b y #c"), normalAttributes());
    styleHashtagsByTheirLines(text, colourOf);
    QList<QVariantMap> looks;
    for (const int at : {0, 5, 10})
        looks.append(text.attributes(at));
    EXPECT_EQ(looks.at(0).value(AttributeKey::foregroundColor).value<QColor>(), tagColourPalette().at(2));
    EXPECT_TRUE(looks.at(1).isSharedWith(looks.at(0)));
    EXPECT_EQ(looks.at(2).value(AttributeKey::foregroundColor).value<QColor>(), tagColourPalette().at(5));
}

TEST(Hashtags, ALoneTagSignIsStyledAsATagWithAnEmptyName)
{
    const FakeTag unnamed {QString(), 4};
    AttributedString text(QStringLiteral("# x"), normalAttributes());
    styleTags(text, QList<const FakeTag*> {&unnamed});
    EXPECT_EQ(colourAt(text, 0), tagColourPalette().at(4));
    EXPECT_EQ(fontAt(text, 0), systemFontOfSize(12, QFont::Bold));
    EXPECT_EQ(colourAt(text, 2), normalTypingColour());
}

TEST(Hashtags, StylingLeavesFormerTagStylesAlone)
{
    AttributedString text(QStringLiteral("#tag"), normalAttributes());
    styleTags(text, QList<const FakeTag*> {});
    text.replaceCharacters(TextRange {0, 1}, QStringLiteral("x"));
    styleTags(text, QList<const FakeTag*> {});
    EXPECT_EQ(colourAt(text, 1), plainGrey);
    EXPECT_EQ(fontAt(text, 1), systemFontOfSize(12, QFont::Bold));
}

// Archives and foreign clipboards bring text that is not valid UTF-16. A lone surrogate is no word
// character: it ends a tag there, for the scanner, the expression and styling alike, and every one
// of them reads such text to its end.
TEST(Hashtags, TextThatIsNotValidUtf16IsReadToItsEndAndAlikeByEveryReader)
{
    const QChar high(char16_t(0xD800));
    const QChar low(char16_t(0xDC00));
    const QString pairHigh = QStringLiteral("𝒳").left(1);
    const QList<std::pair<QString, QStringList>> cases {
        {QStringLiteral("#") + high, {QString()}},
        {QStringLiteral("#a") + high, {QStringLiteral("a")}},
        {QStringLiteral("#日") + high + QStringLiteral("本 #b"), {QStringLiteral("日"), QStringLiteral("b")}},
        {QStringLiteral("#") + low + QStringLiteral("a #b"), {QString(), QStringLiteral("b")}},
        {high + QStringLiteral(" #a ") + low, {QStringLiteral("a")}},
        {QStringLiteral("#a") + pairHigh, {QStringLiteral("a")}},
        {QStringLiteral("#𝒳") + high + QStringLiteral("y #𝒳"), {QStringLiteral("𝒳")}},
        {QStringLiteral("#a") + QChar(u'\0') + QStringLiteral("b"), {QStringLiteral("a")}},
    };
    const TagColourLookup colourOf = [](const QString& name) -> std::optional<int> {
        return name == QLatin1String("b") ? std::optional(2) : std::nullopt;
    };
    for (const auto& [text, names] : cases) {
        const auto [matched, lastAt] = namesOfTheMatches(text);
        EXPECT_EQ(matched, names) << text.toStdString();
        EXPECT_EQ(tagNames(text), names) << text.toStdString();
        EXPECT_EQ(tagNamesLastAt(text), lastAt) << text.toStdString();
        // Styling a note line by line styles the very tags the expression matches, one by one.
        AttributedString eachMatch(text, normalAttributes());
        styleTags(eachMatch, colourOf);
        AttributedString byLines(text, normalAttributes());
        styleHashtagsByTheirLines(byLines, colourOf);
        EXPECT_EQ(byLines, eachMatch) << text.toStdString();
    }

    const FakeTag b {QStringLiteral("b"), 2};
    AttributedString styled(QStringLiteral("#a") + high + QStringLiteral(" #b"), normalAttributes());
    styleTags(styled, QList<const FakeTag*> {&b});
    EXPECT_EQ(colourAt(styled, 4), tagColourPalette().at(2));
    EXPECT_EQ(colourAt(styled, 2), normalTypingColour());
    EXPECT_EQ(renameHashtags(styled, QStringLiteral("a"), QStringLiteral("c")), 1);
    EXPECT_EQ(styled.string(), QStringLiteral("#c") + high + QStringLiteral(" #b"));

    // The row of odd code units: every line but the 90 that hold a lone low surrogate alone has its tag.
    const QString odd = TextShapes::S();
    EXPECT_EQ(identifyTags(odd).size(), 910);
    EXPECT_EQ(tagNames(odd), QStringList {QStringLiteral("big")});
    AttributedString oddNotes(odd, normalAttributes());
    EXPECT_EQ(renameHashtags(oddNotes, QStringLiteral("big"), QStringLiteral("small")), 910);
    EXPECT_EQ(oddNotes.string(), QString(odd).replace(QStringLiteral("#big"), QStringLiteral("#small")));
}
