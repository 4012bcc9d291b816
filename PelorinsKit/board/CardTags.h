#pragma once

#include <QList>

class Kanban;
class ListItem;
class Tag;

// The tags a card carries, as an undo step of its notes found them. Put back, they are the very
// Tag objects, each with its name, colour and place among its board's tags: a change since may
// have deleted one (the last hashtag of it went, or its last card), and a new tag in its place
// would lose the colour the user gave it, its place, its other cards and every step holding it.
class CardTags
{
public:
    CardTags() = default;
    explicit CardTags(const ListItem* card);

    // Brings back those a change since deleted, on their board (or the board rebuilt under its
    // identifier); a live tag of the same name there stands in for a deleted one.
    QList<Tag*> bringBack() const;
    // The card carries exactly these again, brought back; a tag it no longer carries that no
    // card carries or names any more leaves the board, as it would after typing.
    void restore(ListItem* card) const;

private:
    struct Entry
    {
        Tag* tag = nullptr;
        Kanban* kanban = nullptr;
        int position = 0;
    };
    QList<Entry> m_tags;
};
