#pragma once

#include "PelorinsKit/notes/AttributedString.h"

#include <QList>
#include <QString>
#include <optional>

// One row of the table: a shape of text a card's notes can hold (tests/support/TextShapes.h), as
// it reaches a card. Every shape but C arrives by a paste of its plain text into a new card; C's
// checklist lines come only from Format › Checklist or an archive, so its card holds them as an
// archive brings them.
struct NotesShape
{
    QString name;
    // What a paste brings.
    QString text;
    // The notes of a shape no paste brings, as the card stores them.
    std::optional<AttributedString> stored;
    // A tag the notes name, renamed, merged and recoloured; none for notes without hashtags.
    QString tag;
    // The tag it is merged into: another tag of the board.
    QString mergedInto;

    bool pasteReaches() const { return !stored; }

    static QList<NotesShape> all();
};
