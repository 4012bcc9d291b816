// Typing into the notes editor: keys, input methods, the typing attributes, line breaks and focus.

#include "Pelorins/card/NotesTextView.h"

#include "Pelorins/card/ListItemCellView.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteStyleName.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/NotesTextViewFormatHelper.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QTextBlock>

QVariant NotesTextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const QVariant value = QTextEdit::inputMethodQuery(query);
    if (m_scale != 1.0 && value.typeId() == QMetaType::QRectF) {
        const QRectF rect = value.toRectF();
        return QRectF(rect.topLeft() * m_scale, rect.size() * m_scale);
    }
    return value;
}

bool NotesTextView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Undo and redo belong to the window's Edit menu, never to the document.
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
            event->ignore();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void NotesTextView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    m_isFirstResponder = true;
    updateEditingState();
    updateGeometry();
    // The search highlight is for reading; editing shows the plain text.
    setSearchHighlights({});
}

void NotesTextView::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    if (!m_isFirstResponder)
        return;
    m_selectionAtFocusOut = selectedRanges();
    // Qt has given the keyboard to the widget taking it by now. Another window may keep it (then
    // what was typed is saved); editing ends only when something else in this window takes it, or
    // on an Escape that reaches the editor.
    QWidget* now = QApplication::focusWidget();
    const bool toAnotherWindow = event->reason() == Qt::ActiveWindowFocusReason || (now && now->window() != window());
    if (toAnotherWindow && m_notes)
        m_notes->saveNow();
    if (toAnotherWindow || event->reason() == Qt::PopupFocusReason || event->reason() == Qt::MenuBarFocusReason
        || isLentTo(now))
        return;
    emit editingEnded();
}

bool NotesTextView::isLentTo(const QWidget* now) const
{
    return now && (now->inherits("QMenuBar") || now->window()->windowType() == Qt::Popup || now->window() != window());
}

void NotesTextView::typeWithTypingAttributes(const std::function<void()>& type, bool newline)
{
    const QTextCharFormat typing
        = TextDocumentTextStorage::charFormat(TextDocumentTextStorage::split(m_typingAttributes, false));
    const QTextCursor caret = textCursor();
    const bool emptyLine = caret.block().length() == 1;
    // A cursor follows the edits; the selection's start is kept as a number, with the line style
    // of its first character, which the line typed into keeps.
    const std::optional<int> selectionStart
        = caret.hasSelection() ? std::optional<int>(caret.selectionStart()) : std::nullopt;
    const QTextBlockFormat firstLine
        = selectionStart ? document()->findBlock(*selectionStart).blockFormat() : QTextBlockFormat();
    // The typing format is the caret's. Given to a selection it would restyle the selected text,
    // as every key would that types nothing: Control before a copy, Shift before a selection.
    if (!selectionStart)
        runProgrammaticChange([&] { setCurrentCharFormat(typing); });
    m_typing = true;
    m_changedWhileTyping = false;
    type();
    // What replaced a selection is typed text, in the typing format, on a line of the style the
    // selection started in: the text edit keeps the style of the selection's last line instead.
    if (m_changedWhileTyping && selectionStart) {
        runProgrammaticChange([&] {
            QTextCursor typed(document());
            typed.setPosition(*selectionStart);
            typed.setBlockFormat(firstLine);
            if (textCursor().position() > *selectionStart) {
                typed.setPosition(textCursor().position(), QTextCursor::KeepAnchor);
                typed.setCharFormat(typing);
            }
        });
    }
    // A line typed into while empty, or the new line a line break opens, takes the typing
    // attributes' line style.
    if (m_changedWhileTyping && (newline ? textCursor().block().length() == 1 : emptyLine))
        applyTypingLineAttributesToEmptyBlock();
    m_typing = false;
    if (m_changedWhileTyping) {
        m_changedWhileTyping = false;
        reportUserChange();
    }
}

void NotesTextView::tidyUserChange()
{
    // The selection follows the line breaks put in before it, not one put in where it stands: text
    // typed after an attachment moves to the next line with the caret after it, and text typed
    // before one keeps the caret at its end. A cursor's anchor always moves on an insertion at
    // it, so each end is followed by a caret of its own.
    const auto follower = [this](int position) {
        QTextCursor end(document());
        end.setPosition(position);
        end.setKeepPositionOnInsert(true);
        return end;
    };
    const QTextCursor anchor = follower(textCursor().anchor());
    const QTextCursor position = follower(textCursor().position());
    // Only the lines changed can hold an attachment off its own line: the rest held none before.
    const TextRange lines = changedLines().value_or(TextRange {0, m_storage.length()});
    runProgrammaticChange([&] {
        if (m_formatHelper)
            m_formatHelper->ensureAttachmensOnItsOwnLine(lines);
        QTextCursor selection(document());
        selection.setPosition(anchor.position());
        selection.setPosition(position.position(), QTextCursor::KeepAnchor);
        setTextCursor(selection);
    });
    layoutCheckButtons();
    // Links and tags can only be new in the lines the user changed; the rest is styled already.
    const TextRange changed = takeChangedLines().value_or(TextRange {});
    detectLinks(changed);
    updateCardTags(changed);
    styleTags(changed);
    if (takeTextChanged()) {
        if (isTypingHashTag())
            complete();
        else
            hideCompletions();
    }
}

void NotesTextView::applyTypingLineAttributesToEmptyBlock()
{
    const QVariantMap lines = TextDocumentTextStorage::split(m_typingAttributes, true);
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    runProgrammaticChange([&] {
        QTextCursor blockCursor(block);
        blockCursor.setBlockFormat(TextDocumentTextStorage::blockFormat(lines));
    });
}

void NotesTextView::insertNewline(QKeyEvent* event)
{
    const TextRange selection = selectedRanges().first();
    const int length = m_storage.length();
    const TextRange line = lineRange(selection.location);
    bool inChecklist = false;
    // The empty last line after a final line break is no line of the text.
    if (line.location < length) {
        const QVariantMap first = m_storage.attributedSubstring({line.location, 1}).attributes(0);
        inChecklist = m_typingAttributes.contains(AttributeKey::isChecklistChecked)
            || first.value(AttributeKey::isChecklistChecked).typeId() == QMetaType::Bool;
        // The line after a picture or a link card is body text.
        if (!inChecklist
            && (first.contains(AttributeKey::fileFolderUUID) || first.contains(AttributeKey::attachmentLinkData)))
            setTypingAttributes(normalAttributes());
    }
    const bool hasBreak = line.length > 0 && m_storage.substring(TextRange {line.end() - 1, 1}) == QLatin1String("\n");
    const int contentEnd = line.end() - (hasBreak ? 1 : 0);

    if (inChecklist && contentEnd == line.location) {
        // Return on an empty item ends the checklist: the line becomes a body line, and no line
        // is added.
        setTypingAttributes(normalAttributes());
        runProgrammaticChange([&] {
            if (line.length > 0) {
                m_storage.remove(knownAttributeNames(), line);
                m_storage.addAttributes(normalAttributes(), line);
            }
        });
        layoutCheckButtons();
        reportUserChange();
        return;
    }

    if (inChecklist) {
        const bool done = m_storage.attribute(AttributeKey::isChecklistChecked, line.location).toBool();
        const bool atTextEnd = selection.location == length;
        // Return after an item's text opens a new item; inside it, the item splits in two of
        // its state.
        const bool atLineEnd = selection.end() >= contentEnd;
        if (atTextEnd) {
            // The new last item gets a line break of its own, for its box.
            runProgrammaticChange([&] {
                m_storage.append(AttributedString(QStringLiteral("\n"), checkListAttributes()));
                setSelectedRanges({selection});
            });
        }
        if (atLineEnd)
            setTypingAttributes(checkListAttributes());
        typeWithTypingAttributes([&] { QTextEdit::keyPressEvent(event); }, true);
        const TextRange newLine = lineRange(textCursor().position());
        runProgrammaticChange([&] {
            QVariantMap item = checkListAttributes();
            item.insert(AttributeKey::isChecklistChecked, !atLineEnd && done);
            if (atLineEnd)
                m_storage.addAttributes(item, newLine);
            else
                m_storage.addAttributes(TextDocumentTextStorage::split(item, true), newLine);
        });
        setTypingAttributes(checkListAttributes());
        layoutCheckButtons();
        return;
    }

    // The line after a title or a header is body text.
    const QVariant style = m_typingAttributes.value(AttributeKey::noteStyleName);
    if (style.typeId() == QMetaType::QString && style.toString() != rawValue(NoteStyleName::body))
        setTypingAttributes(normalAttributes());
    typeWithTypingAttributes([&] { QTextEdit::keyPressEvent(event); }, true);
    layoutCheckButtons();
}

void NotesTextView::keyPressEvent(QKeyEvent* event)
{
    // Keys a check box of the notes did not take pass up here: notes without the keyboard show
    // no caret, and take no keys.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    // The completion list answers these keys itself, after offering them here.
    static const QList<int> completionKeys {
        Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Backtab};
    if (m_completer && m_completer->popup()->isVisible() && completionKeys.contains(event->key())) {
        event->ignore();
        return;
    }
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        event->ignore();
        return;
    }
    if (event->matches(QKeySequence::SelectAll) && isPuttingInRestOfNotes()) {
        selectAllOfNotes();
        return;
    }
    if (dropSelectionOfRestOfNotes(event))
        return;
    if (keyNeedsRestOfNotes(event)) {
        putInRestOfNotes();
    } else if (isPuttingInRestOfNotes() && changesSelectedText(event)) {
        readRestBeforeChange();
        takeSelectedRestOfNotesAway();
    }
    if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Copy)
        || event->matches(QKeySequence::Paste)) {
        perform(event->matches(QKeySequence::Cut)    ? cutAction
                : event->matches(QKeySequence::Copy) ? copyAction
                                                     : pasteAction,
            this);
        return;
    }
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        && event->modifiers().testFlag(Qt::ControlModifier)) {
        // Tab types a tab in notes; Ctrl+Tab moves the keyboard on, and Ctrl+Shift+Tab back.
        QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab && !event->modifiers().testFlag(Qt::ShiftModifier));
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Editing ends when the cell takes the focus; the cell then stores the text.
        if (m_parentCell)
            m_parentCell->setFocus(Qt::OtherFocusReason);
        else
            clearFocus();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        insertNewline(event);
        return;
    }
    // A card lays out only the lines around its caret, which Qt's own paging would run past.
    const bool nextPage = event->matches(QKeySequence::MoveToNextPage) || event->matches(QKeySequence::SelectNextPage);
    const bool previousPage
        = event->matches(QKeySequence::MoveToPreviousPage) || event->matches(QKeySequence::SelectPreviousPage);
    if (m_parentCell && (nextPage || previousPage)) {
        moveCaretByPage(
            nextPage, event->matches(QKeySequence::SelectNextPage) || event->matches(QKeySequence::SelectPreviousPage));
        return;
    }
    typeWithTypingAttributes([&] { QTextEdit::keyPressEvent(event); });
}

bool NotesTextView::keyNeedsRestOfNotes(const QKeyEvent* event) const
{
    // Escape, and a modifier pressed alone, act on no text.
    static const QList<int> modifierKeys {
        Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_AltGr, Qt::Key_Super_L, Qt::Key_Super_R};
    if (!isPuttingInRestOfNotes() || event->key() == Qt::Key_Escape || modifierKeys.contains(event->key()))
        return false;
    const bool cutOrCopy = event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Copy);
    if (m_selectsRest)
        return !cutOrCopy && !changesSelectedText(event);
    // A key that changes the text or copies it, with the selection in the lines held whole, acts on
    // them alone; a caret at the end of the text stands at the end of the notes. Every other key
    // (a move of the caret, a command) acts on the whole notes.
    return !(cutOrCopy || changesSelectedText(event)) || !selectionInLinesHeld();
}

bool NotesTextView::changesSelectedText(const QKeyEvent* event)
{
    static const QList<int> editingKeys {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab};
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (event->modifiers() & commands)
        return false;
    if (editingKeys.contains(event->key()))
        return true;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool NotesTextView::selectionInLinesHeld() const
{
    // The last line feed ends the line before the document's last.
    const QTextBlock last = document()->lastBlock();
    return last.previous().isValid() && textCursor().selectionEnd() <= last.position() - 1;
}

void NotesTextView::inputMethodEvent(QInputMethodEvent* event)
{
    if (!m_selectsRest && !selectionInLinesHeld())
        putInRestOfNotes();
    readRestBeforeChange();
    if (!event->commitString().isEmpty() || !event->preeditString().isEmpty())
        takeSelectedRestOfNotesAway();
    typeWithTypingAttributes([&] { QTextEdit::inputMethodEvent(event); });
}
