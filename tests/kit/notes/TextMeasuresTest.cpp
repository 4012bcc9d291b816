#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/ParagraphStyle.h"
#include "PelorinsKit/notes/TextMeasures.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

namespace {

AttributedString bodyText(const QString& text)
{
    return AttributedString(text, normalAttributes());
}

AttributedString picture(int width, int height)
{
    const TextAttachment::FileWrapper file{QStringLiteral("p.png"), pngOf(width, height, Qt::red)};
    return AttributedString::withAttachment(TextAttachment{QStringLiteral("public.png"), QByteArray(), file});
}

} // namespace

TEST(TextMeasures, ShortTextsNeverMeasureBelowThirty)
{
    EXPECT_EQ(heightToFit(AttributedString(), 300), 30);
    EXPECT_EQ(heightToFit(bodyText(QStringLiteral("a")), 300), 30);
    // Widths too narrow for a character still measure, and never below the minimum.
    EXPECT_GE(heightToFit(bodyText(QStringLiteral("abc")), 0), 30);
    EXPECT_GE(heightToFit(bodyText(QStringLiteral("abc")), -50), 30);
}

TEST(TextMeasures, MoreLinesAndNarrowerWidthsNeedMoreHeight)
{
    const qreal one = heightToFit(bodyText(QStringLiteral("line\nline\nline")), 300);
    const qreal two = heightToFit(bodyText(QStringLiteral("line\nline\nline\nline\nline\nline")), 300);
    EXPECT_GT(one, 30);
    EXPECT_GT(two, one);

    const AttributedString paragraph = bodyText(QString(QStringLiteral("word ")).repeated(60));
    EXPECT_GT(heightToFit(paragraph, 150), heightToFit(paragraph, 600));

    // A line feed at the end opens a further, empty line.
    EXPECT_GT(heightToFit(bodyText(QStringLiteral("a\nb\nc\n")), 300),
              heightToFit(bodyText(QStringLiteral("a\nb\nc")), 300));
}

TEST(TextMeasures, TitlesAreTallerThanBodyLines)
{
    const QString lines = QStringLiteral("a\nb\nc\nd");
    EXPECT_GT(heightToFit(AttributedString(lines, titleAttributes()), 300), heightToFit(bodyText(lines), 300));
}

TEST(TextMeasures, TallTextIsMeasuredOnlyAsFarAsTheContainerHolds)
{
    const qreal height = heightToFit(bodyText(QString(QStringLiteral("line\n")).repeated(400)), 300);
    EXPECT_LE(height, 2010);
    EXPECT_GT(height, 1900);
}

TEST(TextMeasures, AttachmentsTakeTheirSize)
{
    const AttributedString link =
        AttributedString::withAttachment(TextAttachment{AttributeKey::link, QByteArray(), std::nullopt});
    const qreal linkHeight = heightToFit(link, 400);
    EXPECT_GE(linkHeight, 50);
    EXPECT_LT(linkHeight, 60);

    EXPECT_GE(heightToFit(picture(100, 200), 400), 210);
    // A wide picture scales down to the width (380 after padding), keeping its proportions.
    const qreal wide = heightToFit(picture(760, 400), 400);
    EXPECT_GE(wide, 210);
    EXPECT_LT(wide, 220);
    // A picture taller than the container is scaled down into it, not left out.
    EXPECT_GE(heightToFit(picture(10, 5000), 400), 2000);
}

// The first lines of a text measure as the whole text once they reach below what a card shows,
// whichever line is the first below; before that they give no height. Lines may be ended by
// "\r\n", of which the first lines keep the "\r".
TEST(TextMeasures, FirstLinesReachingBelowTheFootMeasureAsTheWholeText)
{
    ParagraphStyle tiny;
    tiny.lineHeightMultiple = 0.01;
    QVariantMap tinyLines = normalAttributes();
    tinyLines.insert(AttributeKey::paragraphStyle, QVariant::fromValue(tiny));
    struct Case
    {
        const char* name;
        QString terminator;
        QVariantMap body;
        bool reaches;
    };
    const QList<Case> cases {
        {"line feeds", QStringLiteral("\n"), normalAttributes(), true},
        {"returns and line feeds", QStringLiteral("\r\n"), normalAttributes(), true},
        {"lines a hundredth high", QStringLiteral("\n"), tinyLines, false},
    };
    for (const Case& each : cases) {
        // Titles, body lines that wrap or not, and a picture.
        AttributedString text;
        QList<int> lineEnds;
        for (int i = 0; i < 300; ++i) {
            if (i == 5)
                text.append(picture(40, 90));
            else if (i % 7 == 0)
                text.append(AttributedString(QStringLiteral("Title %1").arg(i), titleAttributes()));
            else
                text.append(AttributedString(QStringLiteral("body line %1 ").arg(i).repeated(1 + i % 3), each.body));
            lineEnds.append(text.length());
            text.append(AttributedString(each.terminator, each.body));
        }
        const qreal whole = heightToFit(text, 300);
        int reaching = 0;
        for (int lines = 1; lines <= lineEnds.size() && reaching < 5; ++lines) {
            // Up to the line feed that ends the line.
            const int end = lineEnds.at(lines - 1) + int(each.terminator.size()) - 1;
            const std::optional<qreal> first = heightToFitStart(text.attributedSubstring(TextRange {0, end}), 300);
            if (!first)
                continue;
            EXPECT_EQ(*first, whole) << each.name << ", " << lines << " lines";
            EXPECT_GT(lines, 20) << each.name;
            ++reaching;
        }
        EXPECT_EQ(reaching > 0, each.reaches) << each.name;
    }
}
