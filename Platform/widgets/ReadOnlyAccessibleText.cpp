/*
 * Answers assistive technology's text queries from readableText alone: no caret or selection, one
 * attribute run over the whole text, and ranges cut to the text.
 */
#include "Platform/widgets/ReadOnlyAccessibleText.h"

#include <algorithm>

void ReadOnlyAccessibleText::selection(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

QString ReadOnlyAccessibleText::text(int startOffset, int endOffset) const
{
    const QString all = readableText();
    startOffset = std::clamp(startOffset, 0, int(all.size()));
    // A negative end reads to the end. With 10 characters, text(3, -1) gives characters 3 to 10,
    // and text(12, 20) gives nothing.
    endOffset = endOffset < 0 ? int(all.size()) : std::clamp(endOffset, startOffset, int(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
}

int ReadOnlyAccessibleText::characterCount() const
{
    return int(readableText().size());
}

QString ReadOnlyAccessibleText::attributes(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}
