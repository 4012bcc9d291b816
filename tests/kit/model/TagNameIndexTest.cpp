/*
 * Checks TagNameIndex, which is read once from a chunked text. Given one replaced span and the tag
 * names of its new text alone, it answers what names the whole text would then have. Each case is
 * compared with tagNames run on the whole changed text.
 */
#include "PelorinsKit/model/TagNameIndex.h"
#include "PelorinsKit/model/Hashtags.h"

#include <gtest/gtest.h>

namespace {

// The names after replacing lines, from the index of the text before, are those of the text after,
// in the same order: whatever lines are replaced, and however the text is cut into pieces.
TEST(TagNameIndex, NamesAfterReplacingLinesAreThoseOfTheNewText)
{
    QString filler;
    // Three thousand filler lines, every seventh also naming "seven", put a long middle between
    // the first and the last lines.
    for (int i = 0; i < 3000; ++i)
        filler
            += QStringLiteral("filler line %1 %2#mid\n").arg(i).arg(i % 7 == 0 ? QStringLiteral("#seven ") : QString());
    const QString text = QStringLiteral("#a one #b\nplain\n#c and #a\n") + filler + QStringLiteral("#z #b\nend ＃wide");
    struct Case
    {
        const char* name;
        QString before;
        QString after;
    };
    const Case cases[] = {
        {"the first line, naming new tags", QStringLiteral("#a one #b\n"), QStringLiteral("#new #b x\n")},
        {"the first line, naming none", QStringLiteral("#a one #b\n"), QStringLiteral("none\n")},
        {"a line without tags", QStringLiteral("plain\n"), QStringLiteral("pl#ain\n")},
        {"lines joined", QStringLiteral("plain\n#c and #a\n"), QStringLiteral("plain#c and #a\n")},
        {"the last line", QStringLiteral("end ＃wide"), QStringLiteral("end")},
        {"the only line naming z", QStringLiteral("#z #b\n"), QStringLiteral("\n")},
        {"a line of the long middle", QStringLiteral("filler line 701 #mid\n"), QStringLiteral("#mid #first\n")},
        {"the last line naming seven", QStringLiteral("filler line 2996 #seven #mid\n"), QStringLiteral("#mid\n")},
        {"everything", text, QStringLiteral("#only")},
    };
    const TagNameIndex index = TagNameIndex::read(ChunkedAttributedString(AttributedString(text)));
    // The index covers exactly the length of the text it was read from.
    ASSERT_EQ(index.length(), text.size());
    // Replacing the empty span at 0 with no names gives the names of the text as it stands.
    EXPECT_EQ(index.namesAfterReplacing(0, 0, {}), tagNames(text));
    for (const Case& each : cases) {
        const int from = int(text.indexOf(each.before));
        ASSERT_GE(from, 0) << each.name;
        const QString changed = QString(text).replace(from, each.before.size(), each.after);
        EXPECT_EQ(
            index.namesAfterReplacing(from, from + int(each.before.size()), tagNames(each.after)), tagNames(changed))
            << each.name;
    }
}

} // namespace
