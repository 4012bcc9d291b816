#include "Pelorins/card/NotesFormatCopy.h"

#include "PelorinsKit/notes/AttributeKey.h"

NotesFormatCopy::NotesFormatCopy(const AttributedString& notes, const QList<TextRange>& selection,
    const QVariantMap& typingAttributes, TagColourLookup colourOfTag)
    : m_storage(notes)
    , m_selection(selection)
    , m_typingAttributes(typingAttributes)
    , m_colourOfTag(std::move(colourOfTag))
{
}

void NotesFormatCopy::styleTags()
{
    // Each hashtag as on its line: the note style name the line carries, read off its runs in
    // text order as the tags are met.
    AttributedString text = m_storage.attributedString();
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
        m_colourOfTag, TextRange {});
    m_storage.setAttributedString(text);
}
