/*
 * Stores a text as Latin-1 bytes when every UTF-16 unit fits in one byte, else as the QString
 * itself, and records separately whether it was null.
 */
#include "PelorinsKit/notes/CompactText.h"

#include <algorithm>

CompactText::CompactText(const QString& text)
    : m_null(text.isNull())
{
    // Any unit above 0xff, surrogates included, makes the text wide.
    m_wide = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0xff; });
    if (m_wide)
        m_utf16 = text;
    else
        m_latin1 = text.toLatin1();
}

QString CompactText::toString() const
{
    if (m_null)
        return QString();
    if (m_wide)
        return m_utf16;
    // An empty text is not the null one.
    return m_latin1.isEmpty() ? QString(QLatin1String("")) : QString::fromLatin1(m_latin1);
}

bool CompactText::isSameAs(const CompactText& other) const
{
    if (m_null != other.m_null || m_wide != other.m_wide)
        return false;
    // Compares where the characters live and how many there are, not the characters themselves:
    // equal texts held in separate memory answer false.
    return m_wide ? m_utf16.constData() == other.m_utf16.constData() && m_utf16.size() == other.m_utf16.size()
                  : m_latin1.constData() == other.m_latin1.constData() && m_latin1.size() == other.m_latin1.size();
}
