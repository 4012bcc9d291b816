#include "PelorinsKit/board/NotesSearch.h"

#include "PelorinsKit/notes/CompactText.h"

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
