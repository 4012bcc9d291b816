#include "PelorinsKit/board/NotesSearch.h"

#include "PelorinsKit/notes/CompactText.h"

#include <cstring>
#include <type_traits>

NotesSearch::NotesSearch(const QString& term)
    : m_term(term)
    , m_matcher(term, Qt::CaseInsensitive)
{
    // The text compares unit by unit under the simple folding of each character.
    const char32_t first = m_term.isEmpty() ? 0 : QChar::toCaseFolded(m_term.front().unicode());
    if (!m_term.isEmpty() && first < 128)
        m_firstCharacters = &foldingTo().at(first);
    if (m_term.size() > 1 && !m_term.at(1).isSurrogate())
        m_second = QChar::toCaseFolded(m_term.at(1).unicode());
    for (QChar unit : std::as_const(m_term))
        m_foldedTerm.append(QChar::toCaseFolded(unit.unicode()));
    if (m_firstCharacters)
        for (QChar first : *m_firstCharacters)
            if (first.unicode() < 256)
                m_latin1FirstCharacters.append(char(first.unicode()));
}

template <typename View> bool NotesSearch::isIn(View text) const
{
    if (!m_firstCharacters) {
        // Finding text in Latin-1 regardless of case misses some foldings ("\u00B5" for "\u039C"):
        // such a search, rare, reads the text in full.
        if constexpr (std::is_same_v<View, QStringView>)
            return m_matcher.indexIn(text) >= 0;
        else
            return m_matcher.indexIn(QString(text)) >= 0;
    }
    if constexpr (std::is_same_v<View, QLatin1StringView>) {
        return isInLatin1(text);
    } else {
        const qsizetype length = m_term.size();
        const qsizetype last = text.size() - length;
        for (QChar first : *m_firstCharacters) {
            for (qsizetype at = text.indexOf(first); at >= 0 && at <= last; at = text.indexOf(first, at + 1)) {
                if (m_second && QChar::toCaseFolded(QChar(text[at + 1]).unicode()) != *m_second)
                    continue;
                if (text.sliced(at, length).compare(m_term, Qt::CaseInsensitive) == 0)
                    return true;
            }
        }
        return false;
    }
}

bool NotesSearch::isInLatin1(QLatin1StringView text) const
{
    // Each byte's simple folding, as QString compares regardless of case.
    static const std::array<char32_t, 256> folded = [] {
        std::array<char32_t, 256> table {};
        for (char32_t unit = 0; unit < 256; ++unit)
            table.at(unit) = QChar::toCaseFolded(unit);
        return table;
    }();
    const qsizetype length = m_foldedTerm.size();
    const auto* const bytes = reinterpret_cast<const uchar*>(text.data());
    const qsizetype size = text.size();
    for (const char first : std::as_const(m_latin1FirstCharacters)) {
        for (qsizetype at = 0; at + length <= size;) {
            const void* found = std::memchr(bytes + at, first, size_t(size - length + 1 - at));
            if (!found)
                break;
            at = static_cast<const uchar*>(found) - bytes;
            qsizetype i = 1;
            while (i < length && folded[bytes[at + i]] == m_foldedTerm.at(i))
                ++i;
            if (i == length)
                return true;
            ++at;
        }
    }
    return false;
}

bool NotesSearch::isIn(const CompactText& text) const
{
    return text.visit([this](auto view) { return isIn(view); });
}

const std::array<QList<QChar>, 128>& NotesSearch::foldingTo()
{
    static const std::array<QList<QChar>, 128> table = [] {
        std::array<QList<QChar>, 128> folding;
        for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
            const char32_t folded = QChar::toCaseFolded(unit);
            if (folded < 128)
                folding.at(folded).append(QChar(char16_t(unit)));
        }
        return folding;
    }();
    return table;
}
