// The card cell and the card it shows: the card and its notes shown, and what the user does to
// them (clicks, keys, the chevron, the done box), forwarded to the card's EditedNotes. Its parts and
// their drawing are in ListItemCellViewDrawing.cpp, what assistive technology reads of it in
// ListItemCellViewAccessibility.cpp, its actions in ListItemCellViewActions.cpp.

#include "Pelorins/card/ListItemCellView.h"

#include "Pelorins/card/CardBoard.h"
#include "Pelorins/card/CheckedButton.h"
#include "Pelorins/card/DateDisplayButton.h"
#include "Pelorins/card/DueDateTextField.h"
#include "Pelorins/card/ListItemCellDelegate.h"
#include "Pelorins/card/NotesTextView.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/UndoManager.h"
#include "Platform/widgets/AccessibleNames.h"
#include "Platform/widgets/Popover.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTextDocument>

const QString ListItemCellView::relayoutNotesTextViewAction = QStringLiteral("relayoutNotesTextView:");
const QString ListItemCellView::testAction = QStringLiteral("test:");

namespace {

// Where the caret goes once `before` became `after`: after the span that changed, as typing it
// would have left it; where it stood when only styles changed.
int caretAfterChange(const QString& before, const QString& after, int caret)
{
    if (before == after)
        return std::min(caret, int(after.size()));
    const QStringView was(before);
    const QStringView is(after);
    // Most steps take out or put back one run of text ending or starting at the caret; matched
    // there, a run of repeated letters cannot shift the caret off what was typed.
    const int grown = int(is.size() - was.size());
    const int start = grown < 0 ? caret + grown : caret;
    if (start >= 0 && caret <= was.size() && is.left(start) == was.left(start)
        && is.mid(start + std::max(grown, 0)) == was.mid(grown < 0 ? caret : start))
        return caret + grown;
    const qsizetype shorter = std::min(was.size(), is.size());
    qsizetype prefix = 0;
    while (prefix < shorter && was[prefix] == is[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && was[was.size() - 1 - suffix] == is[is.size() - 1 - suffix])
        ++suffix;
    return int(is.size() - suffix);
}

} // namespace

ListItemCellView::~ListItemCellView()
{
    // The popover reports to this cell: it goes with it.
    delete m_datePopover;
    // Whatever was typed reaches the card even when the cell goes while editing.
    m_notes.commit();
}

void ListItemCellView::setupNotesView()
{
    m_noteTextView->setup();
    // A press on notes not being edited may start a drag of the card: the column decides, and a
    // plain click then starts editing (clicked()), as Return or typing on the chosen card do.
    m_noteTextView->setFocusPolicy(Qt::NoFocus);
    m_noteTextView->setAccessibleName(local(QStringLiteral("Notes")));
    m_noteTextView->setParentListItemCellView(this);
    m_noteTextView->setNotesDelegate(this);
    m_noteTextView->setEditedNotes(&m_notes);
    // Long notes that showed their first lines and turned out unreadable past them show none.
    connect(&m_notes, &EditedNotes::shownNotesUnreadable, this, [this] {
        setObjectValue(m_item);
        updateCellHeight(false);
    });
    connect(m_noteTextView, &NotesTextView::textChangedByUser, this, &ListItemCellView::textDidChange);
    connect(m_noteTextView, &NotesTextView::editingEnded, this, &ListItemCellView::textDidEndEditing);
    connect(m_noteTextView, &NotesTextView::selectionMoved, this, &ListItemCellView::textViewDidChangeSelection);
    updateChevronVisibility();
}

void ListItemCellView::setObjectValue(ListItem* item)
{
    // A cell reused while editing keeps what was typed in the card it showed.
    m_notes.commit();
    // A popover open for the card shown before must not date the next one.
    if (m_item != item && m_datePopover)
        m_datePopover->close();
    m_item = item;
    // What the editor draws over the notes is set once, with the card shown.
    m_noteTextView->holdingHighlights([this] { configure(); });
}

void ListItemCellView::showFiltered(ListItem* item)
{
    if (!item || item != m_item || m_noteTextView->isFirstResponder()
        || !m_notes.showsStoredNotes(m_item->notesExpanded().value_or(false))) {
        setObjectValue(item);
        return;
    }
    highlightSearchTerm();
}

void ListItemCellView::setDelegate(ListItemCellDelegate* delegate)
{
    m_delegate = delegate;
    m_notes.watchUndoManager();
}

CardBoard* ListItemCellView::board() const
{
    return m_delegate ? m_delegate->delegate() : nullptr;
}

QDateTime ListItemCellView::now() const
{
    CardBoard* kanbanView = board();
    return kanbanView ? kanbanView->now() : QDateTime::currentDateTimeUtc();
}

UndoManager* ListItemCellView::undoManager() const
{
    CardBoard* kanbanView = board();
    return kanbanView ? kanbanView->undoManager() : nullptr;
}

void ListItemCellView::configure()
{
    m_checkButton->setState(0);
    m_checkButton->setTickShown(false);
    // A card that never said shows collapsed, and its chevron says so: never the last card's.
    if (m_item)
        updateExpandButton(m_item->notesExpanded().value_or(false));
    // A new card, or the same one anew: nothing of what was shown before carries over, and what
    // was typed into it is in the card it showed.
    const bool notesShown = m_notes.show(m_item);
    if (notesShown)
        highlightSearchTerm();
    updateChevronVisibility();
    if (!m_item) {
        updateAccessibleCard();
        return;
    }

    showFlag(m_item->priority().value_or(false));

    m_done = m_item->done();
    m_checkButton->setState(m_done ? 1 : 0);
    m_notesOpacity = m_done ? 0.3 : 1.0;
    m_doneDateField->setVisible(m_done);
    AccessibleNames::setToolTip(
        m_checkButton, m_done ? local(QStringLiteral("Unmark Done")) : local(QStringLiteral("Mark Done")));

    m_showDateButton->setDateValue(m_item->dueDate());
    m_showDateButton->updateDateDisplay(now());
    // Also says the card afresh.
    updateDueDateColour();

    // Without a done date the field is emptied: a reused cell never shows another card's time.
    m_doneDateField->setDateValue(m_item->doneDate());
    m_doneDateField->updateDisplay();
    layOut();
    update();
}

void ListItemCellView::highlightSearchTerm()
{
    CardBoard* kanbanView = board();
    const std::optional<QString> term = kanbanView ? kanbanView->searchTerm() : std::nullopt;
    QList<TextRange> found;
    // The highlights are for reading; editing shows the plain text.
    if (term && !term->isEmpty() && !m_noteTextView->isFirstResponder()) {
        const QString text = m_noteTextView->string();
        for (qsizetype at = text.indexOf(*term, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(*term, at + term->size(), Qt::CaseInsensitive))
            found.append(TextRange {int(at), int(term->size())});
    }
    m_noteTextView->setSearchHighlights(found);
}

void ListItemCellView::updateCellHeight(bool skipLayout)
{
    if (!m_item || !m_delegate)
        return;
    m_noteTextView->updateGeometry();
    m_delegate->itemHeightChanged(m_item, skipLayout);
}

void ListItemCellView::noteButtonTapped()
{
    if (!m_item)
        return;
    // Expanding puts the card's notes into the editor: with what was typed in them.
    m_notes.commit();
    const bool expanded = !m_item->notesExpanded().value_or(false);
    m_item->setNotesExpanded(expanded);
    updateChevronVisibility();
    updateExpandButton(expanded);
    if (expanded) {
        if (m_notes.expand()) {
            m_noteTextView->layoutCheckButtons();
            m_noteTextView->styleTags();
        }
        highlightSearchTerm();
    } else {
        // The text stays whole; a caret below the first line goes to its end.
        QTextCursor cursor = m_noteTextView->textCursor();
        const int lineBreak = int(m_noteTextView->string().indexOf(QChar(u'\n')));
        if (lineBreak >= 0 && lineBreak < cursor.selectionStart()) {
            cursor.setPosition(lineBreak);
            m_noteTextView->setTextCursor(cursor);
        }
    }
    updateCellHeight(true);
    // A restart shows the card as the user left it, even after a crash.
    m_notes.saveKeepingTypingStep();
}

void ListItemCellView::checkButtonTapped()
{
    CardBoard* kanbanView = board();
    m_notes.commit();
    if (m_item && kanbanView)
        kanbanView->flipDoneStatesOf({m_item});
}

void ListItemCellView::flagButtonTapped()
{
    if (!m_item)
        return;
    const bool flagged = !m_item->priority().value_or(false);
    showFlag(flagged);
    m_item->setPriority(flagged);
    updateAccessibleCard();
    m_notes.saveKeepingTypingStep();
}

void ListItemCellView::clicked(const QPoint& point)
{
    if (m_noteTextView->isFirstResponder())
        return;
    // Elsewhere on the card, the keys typed next reach the card.
    if (m_noteTextView->geometry().contains(point))
        m_noteTextView->beginEditingAt(m_noteTextView->viewport()->mapFrom(this, point));
    else
        setFocus(Qt::MouseFocusReason);
}

void ListItemCellView::keyPressEvent(QKeyEvent* event)
{
    // Return, or typing, on the chosen card edits it, the caret at the end of its notes; keys its
    // done box or due date did not take are not the card's.
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool typed = !event->text().isEmpty() && event->text().at(0).isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!m_item || !hasFocus() || !(typed || (returnKey && event->modifiers() == Qt::NoModifier))) {
        QWidget::keyPressEvent(event);
        return;
    }
    m_noteTextView->setFocus(Qt::OtherFocusReason);
    dropTextSelection();
    if (typed)
        QCoreApplication::sendEvent(m_noteTextView, event);
}

void ListItemCellView::mouseEntered()
{
    if (m_checkButton->state() == 0)
        m_checkButton->setTickShown(true);
}

void ListItemCellView::mouseExited()
{
    if (m_checkButton->state() == 0 && !m_checkButton->buttonClicked())
        m_checkButton->setTickShown(false);
}

bool ListItemCellView::eventFilter(QObject* watched, QEvent* event)
{
    // Only a cell in a column previews the tick.
    if (watched == m_checkButton && m_delegate) {
        if (event->type() == QEvent::Enter)
            mouseEntered();
        else if (event->type() == QEvent::Leave)
            mouseExited();
    }
    return QWidget::eventFilter(watched, event);
}

void ListItemCellView::test()
{
    ConsoleLog::write(QStringLiteral("mouse down fired"));
}

QVariantMap ListItemCellView::shouldChangeTypingAttributes(const QVariantMap& proposed) const
{
    QVariantMap attributes = proposed;
    attributes.insert(AttributeKey::foregroundColor, normalTypingColour());
    const QString style = attributes.value(AttributeKey::noteStyleName).toString();
    if (style != QStringLiteral("header") && style != QStringLiteral("title")) {
        const QVariantMap normal = normalAttributes();
        if (normal.contains(AttributeKey::font))
            attributes.insert(AttributeKey::font, normal.value(AttributeKey::font));
        else
            attributes.remove(AttributeKey::font);
    }
    return attributes;
}

QList<Tag*> ListItemCellView::existingTags() const
{
    Kanban* kanban = cardsKanban();
    return kanban ? kanban->tags() : QList<Tag*>();
}

Kanban* ListItemCellView::cardsKanban() const
{
    return m_item ? m_item->board() : nullptr;
}

std::optional<qreal> ListItemCellView::laidOutNotesHeight(qreal width) const
{
    if (!m_item || !m_notes.holdsNotesAsMeasured())
        return std::nullopt;
    const bool expanded = m_item->notesExpanded().value_or(false);
    // The first lines of long notes settle the height once they reach below what the card shows.
    if (expanded && !m_notes.holdsAllNotes()
        && !(m_notes.showsFirstLinesOfLongNotes() && m_noteTextView->holdsLinesBelowShown()))
        return std::nullopt;
    return m_noteTextView->heightToFitLaidOut(width, !expanded);
}

void ListItemCellView::commitPendingEdits()
{
    m_notes.commit();
}

void ListItemCellView::textDidChange()
{
    if (!m_item)
        return;
    m_notes.typed([this] { m_noteTextView->tidyUserChange(); });
    updateChevronVisibility();
    updateAccessibleCard();
    updateCellHeight(false);
    updateTagLook();
}

void ListItemCellView::textDidEndEditing()
{
    m_notes.endEditing();
    m_noteTextView->setIsFirstResponder(false);
    m_noteTextView->updateEditingState();
    // Escape leaves the card selected, and an editor out of focus still paints its selection.
    dropTextSelection();
    m_notes.saveNow();
}

void ListItemCellView::dropTextSelection()
{
    QTextCursor end(m_noteTextView->document());
    end.movePosition(QTextCursor::End);
    m_noteTextView->setTextCursor(end);
}

void ListItemCellView::textViewDidChangeSelection(int oldPosition, bool byTyping)
{
    if (!byTyping)
        m_notes.closeTypingStep();
    if (m_checkForExpantion && m_item && !m_item->notesExpanded().value_or(false)) {
        const int position = m_noteTextView->textCursor().position();
        const int lineBreak = int(m_noteTextView->string().indexOf(QChar(u'\n')));
        if (position != oldPosition && m_noteTextView->isFirstResponder() && lineBreak >= 0 && lineBreak < position) {
            m_item->setNotesExpanded(true);
            updateExpandButton(true);
            updateCellHeight(true);
            m_notes.requestSave();
        }
    }
    m_checkForExpantion = true;
}

void ListItemCellView::runNamedStep(const QString& name, const std::function<void()>& change)
{
    if (m_notes.runStep(name, change))
        updateCellHeight(false);
}

void ListItemCellView::typeAsStep(const QString& name, const std::function<void()>& type)
{
    m_notes.closeTypingStep();
    type();
    if (!m_notes.isTypingStepOpen())
        return;
    if (UndoManager* undo = undoManager())
        undo->setActionName(name);
    m_notes.closeTypingStep();
}

void ListItemCellView::putInStep(const QString& name, const AttributedString& before, const AttributedString& after)
{
    m_noteTextView->hideCompletions();
    if (!m_notes.putInStep(name, before, after))
        return;
    highlightSearchTerm();
    m_noteTextView->takeTextChanged();
    followNotesPutIn();
}

void ListItemCellView::restoreNotes(const AttributedString& notes)
{
    // Ending the typing step reads the whole notes, which may put them into the editor: the caret
    // is read after.
    m_notes.closeTypingStep();
    const int caret = m_noteTextView->textCursor().position();
    const QString before = m_noteTextView->string();
    // A list of completions belongs to the text typed before.
    m_noteTextView->hideCompletions();
    m_notes.restore(notes);
    // Highlights found in the notes as they were would fall on other words, or past the end.
    highlightSearchTerm();
    m_noteTextView->takeTextChanged();
    // Long notes go back in pieces: a caret at their end rides the end of the text as the pieces go
    // in, and types as the end of the notes does; anywhere else in them it needs the rest in.
    const int placed = caretAfterChange(before, notes.string(), caret);
    const bool atEndOfRest = m_notes.isRestGoingIn() && placed >= notes.length();
    if (m_notes.isRestGoingIn() && !atEndOfRest && placed >= m_noteTextView->storage().length())
        m_notes.putInRest();
    m_noteTextView->placeCaretAfterChange(placed);
    if (atEndOfRest)
        m_noteTextView->takeTypingAttributesOf(notes.attributes(notes.length() - 1));
    followNotesPutIn();
}

void ListItemCellView::followNotesPutIn()
{
    m_noteTextView->layoutCheckButtons();
    m_noteTextView->updateCardTags();
    m_noteTextView->styleTags();
    updateChevronVisibility();
    updateAccessibleCard();
    updateCellHeight(false);
    if (m_noteTextView->isFirstResponder())
        m_notes.requestSave();
}
