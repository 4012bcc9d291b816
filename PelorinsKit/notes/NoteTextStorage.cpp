/*
 * Default operations that every NoteTextStorage gets, built on its pure virtual members.
 */
#include "PelorinsKit/notes/NoteTextStorage.h"

#include "PelorinsKit/notes/AttributeKey.h"

#include <algorithm>

void NoteTextStorage::remove(const QStringList& attributes, TextRange range)
{
    for (const QString& key : attributes)
        removeAttribute(key, range);
}

void NoteTextStorage::restyle(const QStringList& removed, const QVariantMap& added, TextRange range)
{
    // Built on the virtual members, so a storage that overrides those gets its own behaviour here.
    remove(removed, range);
    addAttributes(added, range);
}

QList<TextRange> NoteTextStorage::attachmentRanges(TextRange within) const
{
    QList<TextRange> ranges;
    const AttributedString part = attributedSubstring(within);
    // The substring counts from the clamped start, which maps its positions back to the text:
    // within {10, 5}, an attachment at 2 of the part becomes location 12.
    const int start = std::clamp(within.location, 0, length());
    part.enumerateAttribute(AttributeKey::attachment, TextRange {0, part.length()},
        [&ranges, start](const QVariant& value, TextRange range) {
            if (value.isValid())
                ranges.append(TextRange {start + range.location, range.length});
        });
    return ranges;
}
