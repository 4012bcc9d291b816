#pragma once

#include "PelorinsKit/notes/AttributedString.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <functional>
#include <optional>

// Hash tags in notes: a tag sign ("#", "＃" or "﹟") followed by the word characters of any
// script, possibly none.
const QRegularExpression& hashtagExpression();

// The hash tags of the text, in text order.
QList<QRegularExpressionMatch> identifyTags(const QString& text);

// The name a hash tag (a match of hashtagExpression()) refers to: its text without tag signs and
// full stops.
QString tagName(const QRegularExpressionMatch& match);

// The names of the hash tags of the text, each once, in the order they first appear: the names of
// identifyTags() without a match made for each tag, which a note of 100,000 tags cannot wait for.
QStringList tagNames(QStringView text);

// Where each name of the hash tags of the text is last written: the position of that tag's sign.
QHash<QString, int> tagNamesLastAt(QStringView text);

// Whether `name` is exactly the name of one hash tag: not empty, word characters only.
bool isTagName(const QString& name);

// Gives every hash tag named exactly `from` the name `to`, each keeping the sign it is written
// with; tags that only begin with `from` ("#homework" for "home") keep theirs. Answers how many
// tags were renamed.
int renameHashtags(AttributedString& text, const QString& from, const QString& to);

// The palette colour of a tag's colour number; plain grey outside the palette.
QColor tagColour(int colourNumber);

// Answers the colour number of the tag named exactly so, or none when no such tag exists.
using TagColourLookup = std::function<std::optional<int>(const QString& name)>;

// Colours every hash tag with its tag's colour (plain grey when there is no such tag), and makes it bold unless it sits
// in a title or header line. Text outside the tags is left alone.
void styleTags(AttributedString& text, const TagColourLookup& colourOfTag);

// The attributes styling gives a hash tag of that name on a line of that note style name.
QVariantMap hashtagAttributes(const QString& name, const TagColourLookup& colourOfTag, const QVariant& lineStyleName);

// Styles the hash tags of the text as they would be on lines of the note style name `lineStyleAt`
// gives for their positions; answers the names of those starting within `names`, in text order.
QStringList styleHashtagsOnLines(AttributedString& text, const std::function<QVariant(int position)>& lineStyleAt,
    const TagColourLookup& colourOfTag, TextRange names);

// Styles the hash tags of the text as on the lines they stand on, by the note style name the
// text's own runs give each line.
void styleHashtagsByTheirLines(AttributedString& text, const TagColourLookup& colourOfTag);

// The same with the board's tags (anything with name() and colour()); the first tag of the
// name counts.
template <typename TagPointer> void styleTags(AttributedString& text, const QList<TagPointer>& existingTags)
{
    styleTags(text, [&existingTags](const QString& name) -> std::optional<int> {
        for (const TagPointer& tag : existingTags) {
            if (tag->name() == name)
                return int(tag->colour());
        }
        return std::nullopt;
    });
}
