#pragma once

#include "Pelorins/card/DatePickerDelegate.h"
#include "Pelorins/card/EditedNotes.h"
#include "Pelorins/card/ListItemCellViewPresentedInContext.h"
#include "Pelorins/card/NotesTextViewDelegate.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/notes/AttributedString.h"
#include "Platform/widgets/ActionResponder.h"
#include "Platform/widgets/Popover.h"

#include <QAccessible>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class CardBoard;
class CheckedButton;
class DateDisplayButton;
class DatePickerViewController;
class DeferredSave;
class DueDateTextField;
class Kanban;
class ListItemCellDelegate;
class NotesTextView;
class QMenu;
class QToolButton;
class UndoManager;

// One card shown and edited in place in a column: its done box, its notes (the first line while
// collapsed, all of them when expanded or edited), the expand chevron, the flag, the due-date
// badge and the done time, and while the notes are edited the style, checklist and attachment
// buttons. The column hands it a card (setObjectValue), and is its delegate.
//
// Its notes, from being shown to being saved, are an EditedNotes it forwards the user's events to:
// typing writes them into the card at once and saves once it pauses (EditedNotes), and at
// least every two seconds while it goes on; ending editing saves at once. Every change of the notes
// is one step on the window's undo manager, held by the card: typing makes one "Typing" step until
// the caret moves otherwise, the focus leaves, the cell shows another card or something else is
// recorded.
class ListItemCellView : public QWidget, public NotesTextViewDelegate, public DatePickerDelegate, public ActionResponder
{
    Q_OBJECT

public:
    // Full-size geometry: the fixed part of a card's height, and the notes' top and width.
    static constexpr int fixedHeight = 78;
    static constexpr int notesTop = 38;
    static constexpr int notesWidth = 284;
    // Repair and debugging actions of the Debug menu.
    static const QString relayoutNotesTextViewAction;
    static const QString testAction;
    // The undo names of typing and of a due-date change.
    static inline const QString& typingActionName = EditedNotes::typingActionName;
    static const QString changeDueDateActionName;
    // The card's actions, routed by name and offered by its context menu.
    static const QString addCardAboveAction;
    static const QString addCardBelowAction;
    static const QString deleteCardAction;
    static const QString getItemHistoryAction;
    // Link schemes handed to the desktop: those a link card draws.
    static const QStringList openableLinkSchemes;
    // The check box's hover area.
    static const QRect hoverRectangle;

    explicit ListItemCellView(QWidget* parent = nullptr);
    ~ListItemCellView() override;

    ListItem* objectValue() const override { return m_item; }
    // Shows the card: configure().
    void setObjectValue(ListItem* item);
    // Shows the card again once the board's search or tag filter changed, which changes no card:
    // notes the editor holds as the card stores them stay in place, and only the search
    // highlights follow; anything else shows the card as setObjectValue() does.
    void showFiltered(ListItem* item);
    ListItemCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(ListItemCellDelegate* delegate);
    std::optional<ListItemCellViewPresentedInContext> presentedContext() const { return m_presentedContext; }
    void setPresentedContext(ListItemCellViewPresentedInContext context) { m_presentedContext = context; }
    bool isSelected() const { return m_isSelected.value_or(false); }
    void setSelected(bool selected) { m_isSelected = selected; }
    // The column's zoom.
    void setScale(qreal scale);

    void configure();
    void updateSelectionAppearance();
    void updateDueDateColour();
    // The due-date badge's words and colour by the board's clock now, as its minutely check asks.
    void updateDueDate();
    // Hashtags drawn readable on what is behind the card, and whole on a faded done card.
    void updateTagLook();
    void updateCellHeight(bool skipLayout);
    void updateExpandButton(bool expanded);
    void noteButtonTapped();
    void checkButtonTapped();
    // Toggles the card's flag; not undoable.
    void flagButtonTapped();
    // A new card at the card's place, or after it.
    void addCardAbove();
    void addCardBelow();
    // Deletes the column's selected cards.
    void deleteCard();
    // Prints the card's history to the console.
    void getItemHistory();
    // The card's actions, in context-menu order.
    void addCardActions(QMenu& menu);
    // A menu acts on the card under the pointer: Delete removes the selected cards, so the card
    // becomes the selection first unless it is part of it.
    void selectForMenu();

    // Opens the due-date popover under the badge, preset with the card's due date or the next
    // default deadline.
    void showPicker();
    DatePickerViewController* datePicker() const;
    // Sets the card's due date as one "Change Due Date" step, whose undo shows the date in
    // whatever cell shows the card then; `poster` posts the due-soon change.
    static void changeDueDate(
        CardBoard* board, ListItem* card, const std::optional<QDateTime>& date, const void* poster);

    // DatePickerDelegate
    void datePickedWithDate(const std::optional<QDateTime>& date) override;
    std::optional<QString> listItemURLString() const override;
    CalendarStore* eventStore() const override;
    ReminderCenter* reminderCenter() const override;
    UserDefaults& userDefaults() const override;
    void requestDeferredSave() override;

    // Link cards in the notes, at `position` of the text: a click selects one, a double click
    // opens it.
    void clickedOnLink(int position);
    void doubleClickedOnLink(int position);
    // Shows the event of the user's calendars in a dialog.
    void openCalendarEvent(const QString& externalIdentifier, const QString& calendarTitle);
    // The column saw a click at `point` (in the cell) that dragged nothing: on the notes of a
    // card not being edited, editing starts there as if the notes had been clicked; elsewhere
    // the card takes the keyboard.
    void clicked(const QPoint& point);
    // The pointer came over the done box, or left it: the tick preview.
    void mouseEntered();
    void mouseExited();
    // Nudges the notes editor back to the top of its container; at most two passes.
    void relayoutNotesTextView();
    void test();

    NotesTextView* noteTextView() const override { return m_noteTextView; }
    CheckedButton* checkButton() const { return m_checkButton; }
    DateDisplayButton* showDateButton() const { return m_showDateButton; }
    DueDateTextField* doneDateField() const { return m_doneDateField; }
    QToolButton* noteButton() const { return m_noteButton; }
    QToolButton* flagButton() const { return m_flagButton; }
    QList<QToolButton*> editingButtons() const { return {m_styleButton, m_checklistButton, m_attachmentButton}; }
    // The card's fill as drawn now.
    QColor backdropColour() const;
    qreal notesOpacity() const { return m_notesOpacity; }
    // The notes as a screen reader reads them; the cell's name and description follow the card.
    QString accessibleNotes() const;

    // The card's notes as they are edited, from being shown to being saved.
    EditedNotes& editedNotes() { return m_notes; }
    // Whether the editor holds all of the card's notes.
    bool fullTextSet() const { return m_notes.holdsAllNotes(); }
    bool checkForExpantion() const { return m_checkForExpantion; }
    void setCheckForExpantion(bool check) { m_checkForExpantion = check; }
    void setEditingButtonsVisible(bool visible);
    // Typing attributes proposed at the caret, in the colour and font notes are typed in.
    QVariantMap shouldChangeTypingAttributes(const QVariantMap& proposed) const;

    // The window's undo manager, through the column and the board; null without them.
    UndoManager* undoManager() const;
    // Runs a change of the notes as one named step: recorded only when the notes changed, and
    // ending the typing step.
    void runNamedStep(const QString& name, const std::function<void()>& change);
    // The same for a change worked out apart from the editor, from `before`, the whole notes as
    // they were, to `after`: put in as undo puts notes back, long ones in pieces.
    void putInStep(const QString& name, const AttributedString& before, const AttributedString& after);
    // Text typed in one go as a named step of its own (a paste): what was typed before it stays a
    // step apart, and typing after it opens another.
    void typeAsStep(const QString& name, const std::function<void()>& type);
    // Writes what was typed into the card, when it has not reached it yet.
    void commitNotes() { m_notes.commit(); }
    bool hasUnwrittenNotes() const { return m_notes.hasUnwrittenNotes(); }
    // The height the column's measure gives the card's notes at `width`, as it measures them
    // (all of them, or the first line of a collapsed card), read off the editor's lines: none
    // unless the editor holds those notes as the card has them, or as they are about to reach it.
    std::optional<qreal> laidOutNotesHeight(qreal width) const;
    // Notes of up to this many characters are written into the card at every change.
    static constexpr int notesWrittenAtOnce = EditedNotes::writtenAtOnce;
    const DeferredSave* deferredSave() const { return m_notes.deferredSave(); }
    bool isTypingStepOpen() const { return m_notes.isTypingStepOpen(); }
    // Puts recorded notes back, as undo and redo do: into the editor and the card, recording
    // nothing.
    void restoreNotes(const AttributedString& notes);

    // The board the card is on: its stage's, or, for a done card, its done column's.
    Kanban* cardsKanban() const;
    // NotesTextViewDelegate
    QList<Tag*> existingTags() const override;
    // A new tag of the card's board named `name`, coloured like the unused tag it grows from, or
    // in the first colour no tag of the board has; null without a card.
    Tag* createTag(const QString& name);
    // Completions of the hash tag being typed: the empty string, then every used tag of the
    // board that begins with it (ignoring case), each followed by a space; empty when none.
    QStringList completions() const;

    // ActionResponder
    bool respondsTo(const QString& action) const override;
    void perform(const QString& action, QObject* sender) override;
    void commitPendingEdits() override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CardBoard* board() const;
    // The board's clock, so that badges follow the board's timers.
    QDateTime now() const;
    void setupNotesView();
    void layOut();
    void updateChevronVisibility();
    // After notes were put back or in whole: the boxes, the card's tags and their styles, the
    // chevron and the height follow them.
    void followNotesPutIn();
    void highlightSearchTerm();
    void textDidChange();
    void textDidEndEditing();
    // An empty selection at the end of the text: a card not being edited shows none.
    void dropTextSelection();
    void textViewDidChangeSelection(int oldPosition, bool byTyping);
    void showFlag(bool flagged);
    // Names the card for assistive technology, and tells it when the notes read otherwise.
    void updateAccessibleCard();
    QString dueText() const;
    // The card's notes in words, read whole from the card.
    QString wholeAccessibleNotes() const;
    // The same as shown: from the editor while it holds them whole.
    QString currentAccessibleNotes() const;
    void announceState(QAccessible::State changed);
    void openLinkWithBookmark(int position, QVariantMap link, const QByteArray& bookmark);

    ListItem* m_item = nullptr;
    ListItemCellDelegate* m_delegate = nullptr;
    std::optional<ListItemCellViewPresentedInContext> m_presentedContext;
    std::optional<bool> m_isSelected;
    qreal m_scale = 1.0;
    // Whether a move of the caret below the first line expands a collapsed card: not the one
    // editing makes as it begins.
    bool m_checkForExpantion = true;
    qreal m_notesOpacity = 1.0;
    bool m_done = false;
    // The notes in words as last told or read; none while they are unread since they changed.
    mutable std::optional<QString> m_accessibleNotes;

    NotesTextView* m_noteTextView = nullptr;
    CheckedButton* m_checkButton = nullptr;
    DateDisplayButton* m_showDateButton = nullptr;
    DueDateTextField* m_doneDateField = nullptr;
    QToolButton* m_noteButton = nullptr;
    QToolButton* m_flagButton = nullptr;
    // Holds the buttons that edit the notes; see the constructor.
    QWidget* m_editingBar = nullptr;
    QToolButton* m_styleButton = nullptr;
    QToolButton* m_checklistButton = nullptr;
    QToolButton* m_attachmentButton = nullptr;
    int m_notesTopOffset = 0;
    // The card's notes, made with the editor that holds their text.
    EditedNotes m_notes;
    QPointer<Popover> m_datePopover;
};
