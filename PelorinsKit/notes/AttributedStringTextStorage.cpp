#include "PelorinsKit/notes/AttributedStringTextStorage.h"

#include <algorithm>

AttributedStringTextStorage::AttributedStringTextStorage(AttributedString text)
    : m_text(std::move(text))
{
}

QString AttributedStringTextStorage::string() const
{
    return m_text.string();
}

int AttributedStringTextStorage::length() const
{
    return m_text.length();
}

AttributedString AttributedStringTextStorage::attributedSubstring(TextRange range) const
{
    return m_text.attributedSubstring(range);
}

QVariant AttributedStringTextStorage::attribute(const QString& key, int index) const
{
    return m_text.attribute(key, index);
}

void AttributedStringTextStorage::addAttributes(const QVariantMap& attributes, TextRange range)
{
    m_text.addAttributes(attributes, range);
}

void AttributedStringTextStorage::removeAttribute(const QString& key, TextRange range)
{
    m_text.removeAttribute(key, range);
}

void AttributedStringTextStorage::restyle(const QStringList& removed, const QVariantMap& added, TextRange range)
{
    // Removing and adding attribute by attribute split and merged every run of the range each
    // time: a long note's hundreds of thousands of runs, each merge moving the runs after it.
    QVariantMap edit;
    for (const QString& key : removed)
        edit.insert(key, QVariant());
    for (auto it = added.cbegin(); it != added.cend(); ++it)
        edit.insert(it.key(), it.value());
    m_text.addAttributes(QList<std::pair<TextRange, QVariantMap>> {{range, edit}});
}

void AttributedStringTextStorage::replaceCharacters(TextRange range, const AttributedString& text)
{
    m_text.replaceCharacters(range, text);
}

QList<TextRange> AttributedStringTextStorage::attachmentRanges(TextRange within) const
{
    // Most notes hold none: the text says so without a copy of its runs.
    const int start = std::clamp(within.location, 0, length());
    const int end = std::clamp(within.end(), start, length());
    if (!QStringView(m_text.string()).mid(start, end - start).contains(AttributedString::attachmentCharacter))
        return {};
    return NoteTextStorage::attachmentRanges(within);
}
