#pragma once

#include "PelorinsKit/board/CardTags.h"
#include "PelorinsKit/notes/AttributedString.h"

#include <QByteArray>
#include <QString>

class ListItem;
class CardBoard;

// Undo of a card's notes on the window's undo manager: a step holds the card, its notes and its
// tags as they were, filed under the board, and puts them back through whichever cell shows the
// card when it runs, or straight into the card when none does. The tags are the very ones the
// card carried, brought back if the change deleted them.
namespace CardNotesUndo {

void registerSnapshot(
    CardBoard* board, ListItem* card, const AttributedString& notes, const CardTags& tags, const QString& name);
// The same for the notes the card stores as these bytes, read only when the step runs: reading
// long notes at once would hold up the key that opens the step.
void registerStoredSnapshot(
    CardBoard* board, ListItem* card, const QByteArray& stored, const CardTags& tags, const QString& name);

}
