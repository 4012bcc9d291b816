// The card cell's actions: its context menu, adding and deleting cards, its history, and the
// link cards of its notes.

#include "Pelorins/card/CalendarEventDialog.h"
#include "Pelorins/card/CalendarEventLink.h"
#include "Pelorins/card/CardBoard.h"
#include "Pelorins/card/DateDisplayButton.h"
#include "Pelorins/card/DatePickerViewController.h"
#include "Pelorins/card/ListItemCellDelegate.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "PelorinsKit/board/LiveObjects.h"
#include "PelorinsKit/model/DateHelpers.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/ListItemHistory.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "PelorinsKit/model/NotificationName.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/RichTextCodec.h"
#include "PelorinsKit/notes/TextAttachment.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/NotificationCenter.h"
#include "Platform/core/UndoManager.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "Platform/services/CalendarStore.h"
#include "Platform/services/FileBookmark.h"
#include "Platform/widgets/Popover.h"

#include <QContextMenuEvent>
#include <QMenu>

// Handles the card cell's actions. Named actions from the context menu go through perform, which
// first commits the typed notes; adding and deleting cards is passed to the delegate using the
// card's index path. Double-clicking a link attachment decodes its stored dictionary and opens a
// calendar event, a bookmarked file or a plain URL, and a stale bookmark is renewed in the notes.
// It also makes tags, with colours borrowed or picked from a seven-entry palette, and offers
// hashtag completions. It runs the due-date popover, whose chosen date becomes an undoable change
// on the board; services that need the board fall back to null or standard defaults without one.
const QString ListItemCellView::changeDueDateActionName = QStringLiteral("Change Due Date");
const QString ListItemCellView::addCardAboveAction = QStringLiteral("addCardAbove:");
const QString ListItemCellView::addCardBelowAction = QStringLiteral("addCardBelow:");
const QString ListItemCellView::deleteCardAction = QStringLiteral("deleteCard:");
const QString ListItemCellView::getItemHistoryAction = QStringLiteral("getItemHistory:");
// Checked against the lowercased scheme in doubleClickedOnLink; a scheme not listed is logged and
// its link stays closed.
const QStringList ListItemCellView::openableLinkSchemes {QStringLiteral("file"), QStringLiteral("message"),
    QStringLiteral("calendar"), QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
    QStringLiteral("ssh")};

namespace {

// Keys of the dictionary decoded from a link attachment's contents; the bookmark and URL entries
// are written back when a stale bookmark is renewed.
const QString urlKey = QStringLiteral("URL");
const QString bookmarkKey = QStringLiteral("secureScopeBookmark");
const QString calendarDataKey = QStringLiteral("calendarData");
const QString calendarTitleKey = QStringLiteral("calendarTitle");

// No action, or a value outside the three cases, logs as "unknown".
QString actionCaseName(std::optional<ListItemAction> action)
{
    if (!action)
        return QStringLiteral("unknown");
    switch (*action) {
    case ListItemAction::created:
        return QStringLiteral("created");
    case ListItemAction::moved:
        return QStringLiteral("moved");
    case ListItemAction::markedDone:
        return QStringLiteral("markedDone");
    }
    return QStringLiteral("unknown");
}

// A date as the console has always shown it: "2024-01-05 10:00:00 +0000".
QString standardDescription(const QDateTime& date)
{
    // Converting to UTC first keeps the fixed " +0000" suffix true; 11:00 at UTC+1 prints as
    // "10:00:00 +0000".
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

} // namespace

// These are the names perform dispatches; any other name is reported as not handled here.
bool ListItemCellView::respondsTo(const QString& action) const
{
    static const QStringList actions {relayoutNotesTextViewAction, testAction, addCardAboveAction, addCardBelowAction,
        deleteCardAction, getItemHistoryAction, NotesTextView::makeChecklistAction, NotesTextView::addAttachmentAction};
    return actions.contains(action);
}

// The sender is ignored; an unknown name still commits the notes and then does nothing.
void ListItemCellView::perform(const QString& action, QObject*)
{
    // The card's actions hand it to the column and the board: with what was typed.
    m_notes.commit();
    if (action == relayoutNotesTextViewAction)
        relayoutNotesTextView();
    else if (action == testAction)
        test();
    else if (action == addCardAboveAction)
        addCardAbove();
    else if (action == addCardBelowAction)
        addCardBelow();
    else if (action == deleteCardAction)
        deleteCard();
    else if (action == getItemHistoryAction)
        getItemHistory();
    else if (action == NotesTextView::makeChecklistAction)
        m_noteTextView->makeChecklist();
    else if (action == NotesTextView::addAttachmentAction)
        m_noteTextView->addAttachment();
}

void ListItemCellView::addCardAbove()
{
    // Without a delegate or a card there is no column to add to; a path the delegate cannot find
    // adds nothing either.
    if (!m_delegate || !m_item)
        return;
    // The new card takes this card's index, so this card moves down one.
    if (const std::optional<IndexPath> path = m_delegate->indexPathFor(m_item))
        m_delegate->addNewItem(*path);
}

void ListItemCellView::addCardBelow()
{
    if (!m_delegate || !m_item)
        return;
    // A card at item 2 gets its new neighbour at item 3, in the same section.
    if (const std::optional<IndexPath> path = m_delegate->indexPathFor(m_item))
        m_delegate->addNewItem(IndexPath {path->section, path->item + 1});
}

void ListItemCellView::deleteCard()
{
    // This acts on the delegate's whole selection; the context menu makes sure this card is
    // selected first, through selectForMenu.
    if (m_delegate)
        m_delegate->deleteSelectedItems();
}

void ListItemCellView::getItemHistory()
{
    if (!m_item)
        return;
    ConsoleLog::write(QStringLiteral("Item history:"));
    // Entries with a null column identifier are skipped; each other entry writes one line with its
    // action, UTC date and column.
    for (const ListItemHistory* entry : m_item->history()) {
        const QString column = entry->kanbanColumnUniqueIdentifier();
        if (column.isNull())
            continue;
        ConsoleLog::write(QStringLiteral("history entry action, ") + actionCaseName(entry->action())
            + QStringLiteral(", date ") + standardDescription(entry->date()) + QStringLiteral(", columnUUID: ")
            + column);
    }
}

void ListItemCellView::addCardActions(QMenu& menu)
{
    // Each item's object name is its action string, and triggering it calls perform with that same
    // name.
    const QList<std::pair<QString, QString>> items {{local(QStringLiteral("Add Card Above")), addCardAboveAction},
        {local(QStringLiteral("Add Card Below")), addCardBelowAction},
        {local(QStringLiteral("Delete")), deleteCardAction},
        {local(QStringLiteral("Item History")), getItemHistoryAction},
        {local(QStringLiteral("Make Checklist")), NotesTextView::makeChecklistAction},
        {local(QStringLiteral("Attach File…")), NotesTextView::addAttachmentAction}};
    // Done cards take no new card beside them, as the Board menu says too.
    const std::optional<IndexPath> path = m_item && m_delegate ? m_delegate->indexPathFor(m_item) : std::nullopt;
    // Adding needs a path the delegate knows and accepts; delete, history, checklist and
    // attachment items need only a card.
    const bool addable = path && m_delegate->canAddNewItem(*path);
    for (const auto& [title, action] : items) {
        QAction* item = menu.addAction(title);
        item->setObjectName(action);
        const bool adding = action == addCardAboveAction || action == addCardBelowAction;
        // With no card, every item is disabled.
        item->setEnabled(m_item != nullptr && (!adding || addable));
        // The action string is captured by value, so the connection does not depend on the local
        // list.
        connect(item, &QAction::triggered, this, [this, action] { perform(action, this); });
    }
}

void ListItemCellView::selectForMenu()
{
    // An already selected card is left as it is, so right-clicking one card of a selection leaves
    // that selection as it was.
    if (m_item && m_delegate && !isSelected())
        m_delegate->selectItem(m_item);
}

void ListItemCellView::contextMenuEvent(QContextMenuEvent* event)
{
    // A cell without a card shows no menu.
    if (!m_item)
        return;
    selectForMenu();
    QMenu menu(this);
    addCardActions(menu);
    // exec returns only when the menu closes, so the menu on the stack lives exactly as long as it
    // is shown.
    menu.exec(event->globalPos());
}

void ListItemCellView::clickedOnLink(int position)
{
    // A single click only selects the one character that holds the attachment.
    m_noteTextView->setSelectedRanges({{position, 1}});
}

void ListItemCellView::doubleClickedOnLink(int position)
{
    // Anything but an attachment whose non-empty contents decode to a map with a QUrl under the
    // URL key is ignored without a message.
    const QVariant stored = m_noteTextView->storage().attribute(AttributeKey::attachment, position);
    if (!stored.canConvert<TextAttachment>())
        return;
    const TextAttachment attachment = stored.value<TextAttachment>();
    const std::optional<QVariantMap> decoded
        = attachment.contents.isEmpty() ? std::nullopt : RichTextCodec::decodeDictionary(attachment.contents);
    if (!decoded || decoded->value(urlKey).typeId() != QMetaType::QUrl)
        return;
    const QVariantMap& link = *decoded;
    const QUrl url = link.value(urlKey).toUrl();
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    // Lowercasing lets "HTTPS" match the https entry.
    const QString scheme = url.scheme().toLower();
    // Links arrive in pasted and imported notes: only the kinds a link card stands for are opened.
    if (!openableLinkSchemes.contains(scheme)) {
        ConsoleLog::write(QStringLiteral("scheme ") + scheme);
        return;
    }
    // A calendar link opens only when its calendar data is a map holding a string title; the event
    // is looked up by the uid taken from the URL.
    if (scheme == QStringLiteral("calendar")) {
        const QVariant calendarData = link.value(calendarDataKey);
        const QVariant title = calendarData.toMap().value(calendarTitleKey);
        if (calendarData.typeId() == QMetaType::QVariantMap && title.typeId() == QMetaType::QString)
            openCalendarEvent(CalendarEventLink::uid(url), title.toString());
        return;
    }
    const QVariant bookmark = link.value(bookmarkKey);
    // For every other scheme, a bookmark stored as bytes is used in preference to the URL.
    if (bookmark.typeId() == QMetaType::QByteArray) {
        openLinkWithBookmark(position, link, bookmark.toByteArray());
        return;
    }
    // Links with neither calendar data nor a bookmark open their URL directly.
    m_noteTextView->openUrl(url);
    ConsoleLog::write(QStringLiteral("Old link attachmeent cell double clicked"));
}

// The link is taken by value so that a renewed bookmark can be written into this copy before it is
// encoded again.
void ListItemCellView::openLinkWithBookmark(int position, QVariantMap link, const QByteArray& bookmark)
{
    bool stale = false;
    QString error;
    // Staleness and an error text come back through the out-parameters; if resolution fails,
    // nothing is opened.
    const std::optional<QString> path = FileBookmark::resolve(bookmark, link.value(urlKey).toUrl(), &stale, &error);
    if (!path) {
        ConsoleLog::write(QStringLiteral("Error decoding secure bookmark ") + error);
        return;
    }
    // Access begins before the file is opened and ends at the close of the method, whether or not
    // the bookmark was stale.
    FileBookmark::startAccessingSecurityScopedResource(*path);
    m_noteTextView->openUrl(QUrl::fromLocalFile(*path));
    if (stale) {
        // A stale bookmark is replaced by a fresh one for the resolved path, and the URL is set to
        // that path so the two agree.
        const std::optional<QByteArray> renewed = FileBookmark::make(*path, &error);
        if (!renewed) {
            ConsoleLog::write(QStringLiteral("Could not re-bookmark data ") + error);
        } else {
            link.insert(bookmarkKey, *renewed);
            link.insert(urlKey, QUrl::fromLocalFile(*path));
            // The attachment is read again from storage at the position and only its contents are
            // replaced, so its other fields stay.
            TextAttachment attachment
                = m_noteTextView->storage().attribute(AttributeKey::attachment, position).value<TextAttachment>();
            attachment.contents = RichTextCodec::encodeDictionary(link);
            m_noteTextView->runProgrammaticChange([&] {
                // The attachment and its link-data attribute are both rewritten over the
                // one-character range, so they carry the same link.
                m_noteTextView->storage().addAttributes({{AttributeKey::attachment, QVariant::fromValue(attachment)},
                                                            {AttributeKey::attachmentLinkData, link}},
                    {position, 1});
            });
            m_notes.changedWithoutStep();
        }
    }
    FileBookmark::stopAccessingSecurityScopedResource(*path);
}

void ListItemCellView::openCalendarEvent(const QString& externalIdentifier, const QString& calendarTitle)
{
    ConsoleLog::write(QStringLiteral("open calendar"));
    CardBoard* kanbanView = board();
    // With no board or no event store the failure is only logged.
    CalendarStore* calendars = kanbanView ? kanbanView->eventStore() : nullptr;
    if (!calendars) {
        ConsoleLog::write(QStringLiteral("error: no calendars are set up"));
        return;
    }
    const std::optional<CalendarEvent> event = calendars->event(externalIdentifier);
    if (!event) {
        ConsoleLog::write(QStringLiteral("error: the event ") + externalIdentifier + QStringLiteral(" of calendar ")
            + calendarTitle + QStringLiteral(" was not found"));
        return;
    }
    // The dialog is parented to the window, deletes itself on close, and open returns at once
    // instead of waiting for it.
    auto* dialog = new CalendarEventDialog(*event, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

Tag* ListItemCellView::createTag(const QString& name)
{
    // A card without a context, or no card at all, gets no tag and null is returned.
    ManagedObjectContext* context = m_item ? m_item->managedObjectContext() : nullptr;
    if (!context)
        return nullptr;
    // Tags are read before the insert, so the new tag is never compared with itself.
    const QList<Tag*> existing = existingTags();
    auto* tag = context->insertNewObject<Tag>(QStringLiteral("Tag"));
    if (!tag)
        return nullptr;
    tag->setName(name);
    if (Kanban* kanban = cardsKanban())
        tag->setKanban(kanban);
    // While a tag is typed letter by letter, the tag of the shorter text falls out of use and
    // the longer one keeps its colour.
    for (const Tag* grownFrom : existing) {
        // An unused "wo" tag followed by a typed "wor": "wor" contains "wo", so the new tag takes
        // the colour of the first such match.
        if (!grownFrom->hasItems() && (grownFrom->name().contains(name) || name.contains(grownFrom->name()))) {
            tag->setColour(grownFrom->colour());
            return tag;
        }
    }
    // Otherwise the first of colours 0 to 6 that no existing tag uses is taken; if all seven are
    // in use, no colour is set here.
    constexpr int paletteSize = 7;
    for (int colour = 0; colour < paletteSize; ++colour) {
        const bool taken = std::any_of(
            existing.cbegin(), existing.cend(), [colour](const Tag* other) { return other->colour() == colour; });
        if (!taken) {
            tag->setColour(colour);
            return tag;
        }
    }
    return tag;
}

QStringList ListItemCellView::completions() const
{
    const std::optional<QString> partial = m_noteTextView->partialHashTag();
    // Without a partial hashtag there are no completions.
    if (!partial)
        return {};
    QStringList names;
    for (const Tag* tag : existingTags()) {
        const QString name = tag->name();
        // Skips unnamed tags, tags without cards, and a tag exactly equal to what is typed.
        if (name.isEmpty() || name == *partial || !tag->hasItems())
            continue;
        // The match is a case-insensitive prefix: "Wo" matches "work", and an empty partial
        // matches every remaining tag.
        if (!partial->isEmpty() && !name.toLower().startsWith(partial->toLower()))
            continue;
        names.append(name + QLatin1Char(' '));
    }
    if (names.isEmpty())
        return {};
    std::sort(names.begin(), names.end());
    // After sorting, an empty entry is put first; an empty result is returned without it.
    names.prepend(QString());
    return names;
}

void ListItemCellView::showPicker()
{
    // The previous popover is deleted first, so this cell has at most one picker open.
    delete m_datePopover;
    auto* popover = new Popover(this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto* picker = new DatePickerViewController;
    if (m_item)
        picker->setDate(m_item->dueDate() ? *m_item->dueDate() : DateHelpers::nearestDeadline(now(), userDefaults()));
    picker->setDelegate(this);
    picker->setContainingPopover(popover);
    popover->setContentWidget(picker);
    m_datePopover = popover;
    popover->showRelativeTo(m_showDateButton);
}

DatePickerViewController* ListItemCellView::datePicker() const
{
    // Null when no popover is open or when its content is not a date picker.
    return m_datePopover ? qobject_cast<DatePickerViewController*>(m_datePopover->contentWidget()) : nullptr;
}

void ListItemCellView::datePickedWithDate(const std::optional<QDateTime>& date)
{
    // The badge gets its new date before the layout, which measures its text.
    m_showDateButton->setDateValue(date);
    m_showDateButton->updateDateDisplay(now());
    // The badge is as wide as its text.
    layOut();
    if (m_item) {
        // Through the board the change is undoable and announced; without a board the date is set
        // on the card directly, with no undo step.
        if (CardBoard* kanbanView = board())
            changeDueDate(kanbanView, m_item, date, this);
        else
            m_item->setDueDate(date);
    }
    updateDueDateColour();
    m_notes.requestSave();
}

void ListItemCellView::changeDueDate(
    CardBoard* board, ListItem* card, const std::optional<QDateTime>& date, const void* poster)
{
    // Captured before the change so that undo can restore it.
    const std::optional<QDateTime> previous = card->dueDate();
    // The popover reports the date it opens with: a date the card has already is no change.
    if (card->isDeleted() || previous == date)
        return;
    if (UndoManager* undo = board->undoManager()) {
        // The step holds the card, never a cell: columns show other cards in their cells. The card
        // is on the board shown, where a card made anew since under its identifier is found.
        undo->registerUndo(board->undoOwner(), [board, kanban = board->kanban(), card, previous] {
            // A card no longer found on the board makes the undo do nothing.
            ListItem* live = LiveObjects::card(kanban, card);
            if (!live)
                return;
            ListItemCellView* shown = board->cellShowing(live);
            // The cell now showing the card, or null, is the poster of the notification.
            changeDueDate(board, live, previous, shown);
            // A visible cell's badge returns to the previous date, with the same layout and colour
            // update as a pick.
            if (shown) {
                shown->m_showDateButton->setDateValue(previous);
                shown->m_showDateButton->updateDateDisplay(shown->now());
                shown->layOut();
                shown->updateDueDateColour();
            }
            board->saveAction();
        });
        undo->setActionName(changeDueDateActionName);
    }
    // The date is set only after the undo step is registered.
    card->setDueDate(date);
    // Due-soon and overdue counts change with the date.
    board->notificationCenter().post(NotificationName::dueSoonDefinitionChanged, poster);
}

std::optional<QString> ListItemCellView::listItemURLString() const
{
    return m_item ? std::optional<QString>(m_item->itemURLString()) : std::nullopt;
}

ReminderCenter* ListItemCellView::reminderCenter() const
{
    CardBoard* kanbanView = board();
    return kanbanView ? kanbanView->reminderCenter() : nullptr;
}

UserDefaults& ListItemCellView::userDefaults() const
{
    CardBoard* kanbanView = board();
    // Without a board the standard defaults are used.
    return kanbanView ? kanbanView->userDefaults() : UserDefaults::standard();
}

void ListItemCellView::requestDeferredSave()
{
    m_notes.requestSave();
}

CalendarStore* ListItemCellView::eventStore() const
{
    CardBoard* kanbanView = board();
    return kanbanView ? kanbanView->eventStore() : nullptr;
}
