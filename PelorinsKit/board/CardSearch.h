#pragma once

#include "PelorinsKit/board/NotesSearch.h"
#include "PelorinsKit/notes/CompactText.h"

#include <QHash>
#include <QString>
#include <optional>

class ListItem;

// Which cards do not hold the search text, kept from one keystroke to the next: a card without
// "ca" holds no "car", so that typing on reads again only the cards that matched, and within a
// keystroke a card is read in full once however often its list is filtered. Only misses are
// kept: a match is mostly found near the start of the notes, a miss reads them all, and a first
// keystroke matching most cards keeps next to nothing. A miss holds while the card's text stays
// the same; those of cards no longer searched go at the next keystroke.
class CardSearch
{
public:
    // Searches for `term` from now on.
    void setTerm(const QString& term);
    // Whether the card's notes hold the term; notes that cannot be read hold everything.
    bool matches(const ListItem* card);
    // Forgets the term and every miss.
    void clear();

private:
    struct Miss
    {
        CompactText text;
        // The keystroke that last asked.
        quint32 asked = 0;
    };

    std::optional<NotesSearch> m_search;
    QHash<const ListItem*, Miss> m_misses;
    quint32 m_keystroke = 0;
    // How often the term was asked about so far.
    qsizetype m_asked = 0;
};
