#include "Pelorins/card/CardNotesUndo.h"

#include "Pelorins/card/CardBoard.h"
#include "Pelorins/card/ListItemCellView.h"
#include "PelorinsKit/board/LiveObjects.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/NoteAttachments.h"
#include "PelorinsKit/notes/RichTextCodec.h"
#include "Platform/core/UndoManager.h"

namespace {

// Files the step under the board; `kanban` is the card's board, where the card is found again
// when it has been remade.
void fileSnapshot(CardBoard* board, Kanban* kanban, ListItem* card, const std::function<AttributedString()>& notesOf,
    const CardTags& tags, const QString& name)
{
    UndoManager* undoManager = board ? board->undoManager() : nullptr;
    if (!undoManager || !card)
        return;
    undoManager->registerUndo(board->undoOwner(), [board, kanban, card, notesOf, tags, name] {
        // A card whose adding was undone and redone since is the new card with its identifier;
        // one deleted for good (with its board, from the sidebar) is left alone.
        ListItem* live = LiveObjects::card(kanban, card);
        if (!live)
            return;
        // The notes as the editor holds them, with what is typed and not yet written, and the
        // rest of long notes not in yet; a card holding part of its notes (a collapsed card's
        // first line) has the whole in the card.
        ListItemCellView* cell = board->cellShowing(live);
        const AttributedString current = cell && cell->editedNotes().holdsWholeNotes()
            ? cell->editedNotes().wholeNotes()
            : live->getAttributedNotes().value_or(AttributedString());
        fileSnapshot(
            board, kanban, live, [current] { return current; }, CardTags(live), name);
        const AttributedString notes = notesOf();
        // The tags first: the hashtags of the notes find them on the board, never making new ones.
        tags.bringBack();
        if (cell) {
            cell->restoreNotes(notes);
        } else {
            live->setAttributedNotesNewNote(notes);
            QHash<ListItem*, qreal> heights = board->itemHeightCache();
            if (heights.remove(live))
                board->setItemHeightCache(heights);
        }
        tags.restore(live);
    });
    undoManager->setActionName(name);
}

} // namespace

namespace CardNotesUndo {

void registerSnapshot(
    CardBoard* board, ListItem* card, const AttributedString& notes, const CardTags& tags, const QString& name)
{
    // The card is on the board shown as its notes change.
    fileSnapshot(
        board, board ? board->kanban() : nullptr, card, [notes] { return notes; }, tags, name);
}

void registerStoredSnapshot(
    CardBoard* board, ListItem* card, const QByteArray& stored, const CardTags& tags, const QString& name)
{
    fileSnapshot(
        board, board ? board->kanban() : nullptr, card,
        [stored] {
            std::optional<AttributedString> notes = RichTextCodec::decode(stored);
            if (!notes)
                return AttributedString();
            restoreImageAttachments(*notes);
            return *notes;
        },
        tags, name);
}

}
