#include "PelorinsKit/board/CardSearch.h"

#include "PelorinsKit/model/ListItem.h"

void CardSearch::setTerm(const QString& term)
{
    if (m_search && m_search->term() == term)
        return;
    // Only the verdicts the new term cannot change are kept, and only of cards asked about
    // under the last term.
    const bool narrower = m_search && term.contains(m_search->term(), Qt::CaseInsensitive);
    const bool wider = m_search && m_search->term().contains(term, Qt::CaseInsensitive);
    for (auto it = m_verdicts.begin(); it != m_verdicts.end();) {
        const bool holds = it->asked == m_keystroke && ((narrower && !it->found) || (wider && it->found));
        it = holds ? std::next(it) : m_verdicts.erase(it);
    }
    m_search.emplace(term);
    ++m_keystroke;
}

bool CardSearch::matches(const ListItem* card)
{
    if (!m_search)
        return true;
    const CompactText text = card->plainNotesText();
    if (text.isNull())
        return true;
    Verdict& verdict = m_verdicts[card];
    if (!verdict.text.isSameAs(text)) {
        verdict.text = text;
        verdict.found = m_search->isIn(text);
    }
    verdict.asked = m_keystroke;
    return verdict.found;
}

void CardSearch::clear()
{
    m_search.reset();
    m_verdicts.clear();
}
