/*
 * Holds a copy of an editor's notes, selection and typing attributes for its formatter; styleTags
 * restyles hashtags on a working copy, then stores it back whole.
 */
#include "Pelorins/card/NotesFormatCopy.h"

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
    AttributedString text = m_storage.attributedString();
    styleHashtagsByTheirLines(text, m_colourOfTag);
    m_storage.setAttributedString(text);
}
