#pragma once

#include "PelorinsKit/board/NotesSearch.h"
#include "PelorinsKit/notes/CompactText.h"

#include <QHash>
#include <QString>
#include <optional>

class ListItem;

// Which cards hold the search text, kept from one keystroke to the next: a card without "ca"
// holds no "car", and one with "car" holds "ca", so that typing on reads again only the cards
// that matched, and a backspace only those that did not. Within a keystroke every card is read
// once, however often its list is filtered. A verdict holds while the card's text stays the
// same; the texts of cards no longer searched are let go at the next keystroke.
class CardSearch
{
public:
    // Searches for `term` from now on.
    void setTerm(const QString& term);
    // Whether the card's notes hold the term; notes that cannot be read hold everything.
    bool matches(const ListItem* card);
    // Forgets the term and every verdict.
    void clear();

private:
    struct Verdict
    {
        CompactText text;
        bool found = false;
        // The keystroke that last asked.
        quint32 asked = 0;
    };

    std::optional<NotesSearch> m_search;
    QHash<const ListItem*, Verdict> m_verdicts;
    quint32 m_keystroke = 0;
};
