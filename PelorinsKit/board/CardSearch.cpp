#include "PelorinsKit/board/CardSearch.h"

#include "PelorinsKit/model/ListItem.h"

void CardSearch::setTerm(const QString& term)
{
    if (m_search && m_search->term() == term)
        return;
    // A longer term misses wherever the last one did; only cards asked about under it are kept.
    if (m_search && term.contains(m_search->term(), Qt::CaseInsensitive))
        m_misses.removeIf([this](const auto& miss) { return miss.value().asked != m_keystroke; });
    else
        m_misses.clear();
    // Room for as many misses as cards were asked about: a keystroke that first leaves most cards
    // out grew the table a step at a time, a tenth of its filtering.
    m_misses.reserve(m_asked);
    m_asked = 0;
    m_search.emplace(term);
    ++m_keystroke;
}

bool CardSearch::matches(const ListItem* card)
{
    if (!m_search)
        return true;
    ++m_asked;
    const CompactText text = card->plainNotesText();
    if (text.isNull())
        return true;
    const auto known = m_misses.find(card);
    if (known != m_misses.end() && known->text.isSameAs(text)) {
        known->asked = m_keystroke;
        return false;
    }
    const bool found = m_search->isIn(text);
    if (found) {
        if (known != m_misses.end())
            m_misses.erase(known);
    } else if (known != m_misses.end()) {
        *known = Miss {text, m_keystroke};
    } else {
        m_misses.insert(card, Miss {text, m_keystroke});
    }
    return found;
}

void CardSearch::clear()
{
    m_search.reset();
    m_misses.clear();
    m_asked = 0;
}
