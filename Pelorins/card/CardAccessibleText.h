#pragma once

#include "PelorinsKit/notes/AttributedString.h"

#include <QString>
#include <optional>

class ListItem;
class QDateTime;

// What a screen reader says of a card: its name is its title line, its description its state
// ("done", "flagged", "due …", "overdue"), its text its notes. Link and picture cards have no
// letters of their own: an attachment reads as the link card shows it, or as the picture's file.
struct CardAccessibleText
{
    QString name;
    QString description;
    QString text;

    // `dueText` is the due badge's text as shown, empty without a due date; `overdue` whether
    // the badge shows the card overdue.
    static CardAccessibleText of(const ListItem& card, const QString& dueText, bool overdue);
    // The same with the card's notes as given: as its editor holds them.
    static CardAccessibleText of(
        const ListItem& card, const std::optional<AttributedString>& notes, const QString& dueText, bool overdue);
    // The name and description alone, the name read from the first line of the notes given.
    static CardAccessibleText named(
        const ListItem& card, const AttributedString& notes, const QString& dueText, bool overdue);
    // The notes in words: each attachment character becomes what its attachment shows.
    static QString readableNotes(const AttributedString& notes);
    // What a cell showing `card` at `now` would say, its due text and overdue state as its badge
    // shows them, apart: so a list of thousands of cards is read. The name reads only the card's
    // first lines, the state none of its notes; the text reads them all and keeps none.
    static QString nameOf(const ListItem& card);
    static QString stateOf(const ListItem& card, const QDateTime& now);
    static QString textOf(const ListItem& card);

    friend bool operator==(const CardAccessibleText&, const CardAccessibleText&) = default;
};
