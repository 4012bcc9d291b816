#pragma once

#include "PelorinsKit/notes/TextRange.h"

#include <QHash>
#include <QString>
#include <functional>

class AttributedString;
class TextDocumentTextStorage;

// What an edited card's notes (EditedNotes) ask of the editor that holds their text: the notes
// editor of the card cell, or a stand-in.
class EditedNotesEditor
{
public:
    virtual ~EditedNotesEditor() = default;

    // The text, edited in place.
    virtual TextDocumentTextStorage& storage() = 0;
    // Whether the user edits the notes.
    virtual bool isFirstResponder() const = 0;
    // Runs a change of the text made by the program, which the editor reports to no one.
    virtual void runProgrammaticChange(const std::function<void()>& change) = 0;
    // Puts a card's notes in as they are, no edit of them.
    virtual void showNotes(const AttributedString& notes) = 0;

    // The notes held are about to give way to a card's notes shown anew: what is drawn over them
    // (check boxes, highlights) goes.
    virtual void notesLeaving() = 0;
    // Places the check boxes of the checklist lines again, after notes were put in.
    virtual void layoutCheckButtons() = 0;
    // Whether the text held has lines starting below what the card shows, laid out.
    virtual bool holdsLinesBelowShown() const = 0;
    // Styles the hash tags of the whole text; of these lines only.
    virtual void styleTags() = 0;
    virtual void styleTags(TextRange lines) = 0;
    // The board's tag colours by name.
    virtual QHash<QString, int> tagColours() const = 0;

    // The rest of long notes: a piece of it goes in at the end of the text, with its hashtags
    // styled, the caret and selection staying where they are.
    virtual void insertPieceOfRest(const AttributedString& piece) = 0;
    // The notes the rest comes from are read; all of the rest is in; the rest stopped going in
    // (with all of it in, or not).
    virtual void restRead() = 0;
    virtual void restIn() = 0;
    virtual void restDropped() = 0;
};
