#pragma once

#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/notes/AttributedStringTextStorage.h"
#include "PelorinsKit/notes/NotesTextViewFormatHelperDelegate.h"

// The whole notes of an editor as its formatter styles them away from the editor's document: the
// text, selection and typing attributes as the editor has them, the hashtags styled as the
// editor styles them. A style over thousands of lines is worked out here in one pass over the
// text, where the document took a change of its own for each stretch of it, and the editor then
// takes the notes in as undo puts them back.
class NotesFormatCopy : public NotesTextViewFormatHelperDelegate
{
public:
    NotesFormatCopy(const AttributedString& notes, const QList<TextRange>& selection, const QVariantMap& typingAttributes,
        TagColourLookup colourOfTag);

    const AttributedString& attributedString() const { return m_storage.attributedString(); }

    NoteTextStorage* textStorage() const override { return &m_storage; }
    QString string() const override { return m_storage.string(); }
    UndoManager* undoManager() const override { return nullptr; }
    QList<TextRange> selectedRanges() const override { return m_selection; }
    void setSelectedRanges(const QList<TextRange>& ranges) override { m_selection = ranges; }
    QVariantMap typingAttributes() const override { return m_typingAttributes; }
    void setTypingAttributes(const QVariantMap& attributes) override { m_typingAttributes = attributes; }
    void styleTags() override;
    // The card is measured and its boxes placed once the editor holds the notes.
    void updateCellHeight() override { }
    void layoutCheckButtons() override { }

private:
    mutable AttributedStringTextStorage m_storage;
    QList<TextRange> m_selection;
    QVariantMap m_typingAttributes;
    TagColourLookup m_colourOfTag;
};
