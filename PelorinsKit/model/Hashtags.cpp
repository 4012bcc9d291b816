#include "PelorinsKit/model/Hashtags.h"

#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/LoneSurrogates.h"
#include "PelorinsKit/notes/NoteStyleName.h"
#include "PelorinsKit/notes/NoteTextConventions.h"

#include <algorithm>
#include <cstring>

namespace {

// The colour of a tag that names no tag of the board: a plain half grey, not the palette's grey.
const QColor unknownTagColour(128, 128, 128);

} // namespace

// Word characters as the platform's expressions know them, so "#café" and "#日本" are whole tags.
const QRegularExpression& hashtagExpression()
{
    static const QRegularExpression expression(
        QStringLiteral("(#|＃|﹟)([\\p{L}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}]*)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

QList<QRegularExpressionMatch> identifyTags(const QString& text)
{
    QList<QRegularExpressionMatch> matches;
    for (QRegularExpressionMatchIterator it = globalMatchOfAnyText(hashtagExpression(), text); it.hasNext();)
        matches.append(it.next());
    return matches;
}

QString tagName(const QRegularExpressionMatch& match)
{
    // The word after the sign holds neither a sign nor a full stop: it is the name as it stands.
    // Tags are named on every keystroke, and many times over in a long note.
    return match.captured(2);
}

namespace {

// Visits each hash tag of the text with its name and the position of its sign, in text order: the
// tags of identifyTags() without a match made for each, which a note of 100,000 tags cannot wait
// for.
template <typename Visit> void forEachTag(QStringView text, const Visit& visit)
{
    // Most notes hold no full-width sign: the C library finds their "#" bytes, and each candidate is
    // checked for the whole character.
    const bool wideSigns = text.contains(QChar(u'\uFF03')) || text.contains(QChar(u'\uFE5F'));
    const auto nextSign = [text, wideSigns](qsizetype from) -> qsizetype {
        const auto* bytes = reinterpret_cast<const char*>(text.data());
        while (!wideSigns && from < text.size()) {
            const void* found = std::memchr(bytes + from * 2, '#', std::size_t(text.size() - from) * 2);
            if (!found)
                return -1;
            const qsizetype at = (static_cast<const char*>(found) - bytes) / 2;
            if (text[at] == u'#')
                return at;
            from = at + 1;
        }
        for (qsizetype i = from; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c == u'#' || (c >= u'\uFE5F' && (c == u'\uFE5F' || c == u'\uFF03')))
                return i;
        }
        return -1;
    };
    const auto isAsciiWord = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    };
    for (qsizetype sign = nextSign(0); sign >= 0;) {
        qsizetype end = sign + 1;
        while (end < text.size() && isAsciiWord(text[end].unicode()))
            ++end;
        QStringView name = text.mid(sign + 1, end - sign - 1);
        // Beyond ASCII the expression's own tables say what a word character is, up to the next ASCII
        // character that is none, where the tag ends at the latest: the expression reads its whole
        // subject first.
        if (end < text.size() && text[end].unicode() >= 0x80) {
            qsizetype stop = end;
            while (stop < text.size() && (text[stop].unicode() >= 0x80 || isAsciiWord(text[stop].unicode())))
                ++stop;
            const QRegularExpressionMatch match
                = anchoredMatchOfAnyText(hashtagExpression(), text.mid(sign, stop - sign));
            // The sign alone is a tag: the scan always moves on past it.
            end = sign + std::max(match.capturedEnd(0), qsizetype(1));
            name = text.mid(sign + 1, end - sign - 1);
        }
        visit(name, sign);
        sign = nextSign(end);
    }
}

} // namespace

QStringList tagNames(QStringView text)
{
    QStringList names;
    forEachTag(text, [&names](QStringView name, qsizetype) {
        // A note's tags mostly repeat the one before.
        if ((names.isEmpty() || QStringView(names.constLast()) != name) && !names.contains(name))
            names.append(name.toString());
    });
    return names;
}

QHash<QString, int> tagNamesLastAt(QStringView text)
{
    QHash<QString, int> named;
    // A note's tags mostly repeat the one before: its entry is moved on without a lookup.
    QHash<QString, int>::iterator last = named.end();
    forEachTag(text, [&](QStringView name, qsizetype sign) {
        if (last == named.end() || QStringView(last.key()) != name)
            last = named.insert(name.toString(), 0);
        *last = int(sign);
    });
    return named;
}

bool isTagName(const QString& name)
{
    if (name.isEmpty())
        return false;
    const QRegularExpressionMatch match = anchoredMatchOfAnyText(hashtagExpression(), QString(QLatin1Char('#') + name));
    return match.hasMatch() && match.capturedLength(0) == name.size() + 1;
}

int renameHashtags(AttributedString& text, const QString& from, const QString& to)
{
    // Most notes never name the tag; the plain search spares them the scan.
    if (!text.string().contains(from))
        return 0;
    QList<int> names;
    forEachTag(text.string(), [&](QStringView name, qsizetype sign) {
        if (name == from)
            names.append(int(sign) + 1);
    });
    if (names.isEmpty())
        return 0;
    // Written anew in one pass over the runs: a replacement in place moves all the text after it,
    // and a tag of 110,000 hash tags in one card moved 2 MB as many times. Each new name takes
    // the attributes of the name it replaces.
    text = text.replacingAll(names, int(from.size()), to);
    return int(names.size());
}

QColor tagColour(int colourNumber)
{
    if (colourNumber >= 0 && colourNumber < tagColourPalette().size())
        return tagColourPalette().at(colourNumber);
    return unknownTagColour;
}

QVariantMap hashtagAttributes(const QString& name, const TagColourLookup& colourOfTag, const QVariant& lineStyleName)
{
    const std::optional<int> colourNumber = colourOfTag(name);
    QVariantMap attributes {
        {AttributeKey::foregroundColor, colourNumber ? tagColour(*colourNumber) : unknownTagColour}};
    // A tag in a title or header keeps the line's font; elsewhere it stands out in bold.
    if (lineStyleName.typeId() != QMetaType::QString || lineStyleName.toString() == rawValue(NoteStyleName::body))
        attributes.insert(AttributeKey::font, systemFontOfSize(12, QFont::Bold));
    return attributes;
}

void styleTags(AttributedString& text, const TagColourLookup& colourOfTag)
{
    const QList<QRegularExpressionMatch> matches = identifyTags(text.string());
    for (const QRegularExpressionMatch& match : matches) {
        const TextRange range {int(match.capturedStart(0)), int(match.capturedLength(0))};
        text.addAttributes(
            hashtagAttributes(tagName(match), colourOfTag, text.attribute(AttributeKey::noteStyleName, range.location)),
            range);
    }
}

QStringList styleHashtagsOnLines(AttributedString& text, const std::function<QVariant(int position)>& lineStyleAt,
    const TagColourLookup& colourOfTag, TextRange names)
{
    QStringList named;
    // Most tags of a note look alike: the same name on lines of the same style, mostly the very
    // look of the tag before.
    QHash<std::pair<QString, QString>, QVariantMap> looks;
    QList<QVariantMap> distinctLooks;
    QString lastName;
    QVariant lastStyle;
    QVariantMap lastLook;
    bool looked = false;
    QList<std::pair<TextRange, QVariantMap>> edits;
    // The tags as the scanner finds them, which are the expression's: a match made for each cost
    // more than styling it.
    forEachTag(text.string(), [&](QStringView name, qsizetype sign) {
        const int position = int(sign);
        const QVariant style = lineStyleAt(position);
        if (!looked || name != lastName || style != lastStyle) {
            lastName = name.toString();
            lastStyle = style;
            const std::pair<QString, QString> kind {
                lastName, style.typeId() == QMetaType::QString ? QLatin1Char('=') + style.toString() : QString()};
            auto look = looks.find(kind);
            if (look == looks.end()) {
                // Tags of one colour look alike whatever their names: they share one set of
                // attributes, and so do the runs styling them makes.
                QVariantMap made = hashtagAttributes(lastName, colourOfTag, style);
                const auto alike = std::find(distinctLooks.cbegin(), distinctLooks.cend(), made);
                if (alike != distinctLooks.cend())
                    made = *alike;
                else
                    distinctLooks.append(made);
                look = looks.insert(kind, made);
            }
            lastLook = *look;
            looked = true;
        }
        edits.append({TextRange {position, int(name.size()) + 1}, lastLook});
        if (names.contains(position) && !named.contains(name))
            named.append(name.toString());
    });
    text.addAttributes(edits);
    return named;
}

void styleHashtagsByTheirLines(AttributedString& text, const TagColourLookup& colourOfTag)
{
    // The style names are read off the runs in text order, as the tags are met.
    QList<std::pair<TextRange, QVariant>> lineStyles;
    text.enumerateAttribute(AttributeKey::noteStyleName, TextRange {0, text.length()},
        [&](const QVariant& value, TextRange range) { lineStyles.append({range, value}); });
    qsizetype line = 0;
    styleHashtagsOnLines(
        text,
        [&](int position) {
            while (line + 1 < lineStyles.size() && lineStyles.at(line).first.end() <= position)
                ++line;
            return lineStyles.isEmpty() ? QVariant() : lineStyles.at(line).second;
        },
        colourOfTag, TextRange {});
}
