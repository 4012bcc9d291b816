// The notes editor's commands: the line styles, cut, copy and paste (or the column's), their
// menu states, and its context menu.

#include "Pelorins/card/NotesTextView.h"

#include "Pelorins/card/ListItemCellDelegate.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesFormatCopy.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NotesDocumentLayout.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/NotesTextViewFormatHelper.h"
#include "Platform/core/UndoManager.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSet>
#include <QTextBlock>

namespace {

const QString titleStyle = QStringLiteral("title");
const QString headerStyle = QStringLiteral("header");
const QString bodyStyle = QStringLiteral("body");

bool pasteboardHoldsCardsOrColumns()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && (data->hasFormat(NotesTextView::columnDataType) || data->hasFormat(NotesTextView::cardDataType));
}

// The dash that stands for a mixed menu state.
QIcon mixedStateIcon()
{
    QPixmap dash(16, 16);
    dash.fill(Qt::transparent);
    QPainter painter(&dash);
    painter.fillRect(QRectF(4, 7, 8, 2), QApplication::palette().color(QPalette::Text));
    return QIcon(dash);
}

} // namespace

// Restyling goes to formatManyLines first, and stops there when that call has already handled the
// change or when there is no format helper; otherwise the helper restyles the lines in place, as
// one named undo step when the view sits in a card cell, or as a programmatic change when it
// stands alone.
void NotesTextView::format(const QVariantMap& attributes)
{
    if (!m_formatHelper || formatManyLines(attributes, false))
        return;
    const auto restyle = [&] { m_formatHelper->format(attributes); };
    if (m_parentCell)
        m_parentCell->runNamedStep(NotesTextViewFormatHelper::styleChangeActionName, restyle);
    else
        runProgrammaticChange(restyle);
    takeUpRoomBelowEnd();
}

// Selections too big to restyle in place are formatted on a copy of the whole notes and put in as
// one step; returning false leaves format to restyle in place. It needs a parent cell and notes
// with a card that hold the whole notes, and returns false without any of these.
bool NotesTextView::formatManyLines(const QVariantMap& attributes, bool checklistCommand)
{
    if (!m_parentCell || !m_notes || !m_notes->card() || !m_notes->holdsWholeNotes())
        return false;
    // The lines as the selection touches them in the whole notes: Select All's covers the rest.
    const AttributedString whole = m_notes->wholeNotes();
    // While m_selectsRest is set, the selection is taken as every character of the whole notes,
    // not only the part the storage holds.
    const QList<TextRange> selection
        = m_selectsRest ? QList<TextRange> {TextRange {0, whole.length()}} : selectedRanges();
    // The lambda keeps its own copy of tagColours as it is now; a name with no colour gives
    // nullopt.
    const TagColourLookup colourOf = [colours = tagColours()](const QString& name) -> std::optional<int> {
        const auto found = colours.constFind(name);
        return found == colours.cend() ? std::nullopt : std::optional<int>(*found);
    };
    // The first laid-out block and shown line are saved before any change, so showLinesAfterFormat
    // can bring the view back to them.
    const std::pair linesShown {m_layout->firstLaidOutBlock(), m_layout->firstShownLine()};
    NotesFormatCopy copy(whole, selection, m_typingAttributes, colourOf);
    NotesTextViewFormatHelper helper(copy);
    const QList<TextRange> lines = helper.getLinesInSelection();
    // Summed in 64 bits, so many long lines together cannot overflow the total.
    qint64 length = 0;
    for (const TextRange& line : lines)
        length += line.length;
    // In place only while both limits hold: a selection under formattedInPlaceLength characters
    // but over formattedInPlaceLines lines still goes through the copy.
    if (length <= formattedInPlaceLength && lines.size() <= formattedInPlaceLines)
        return false;
    // The lines are found once: only a line feed put in for the checklist's box moves them.
    const int lengthBefore = copy.attributedString().length();
    // ensureTrailingNewline can add a line feed; the length is compared after it, and a change
    // passes nullopt so the helper finds the lines again instead of using the stale ones.
    if (checklistCommand && !m_typingAttributes.contains(AttributeKey::isChecklistChecked))
        helper.ensureTrailingNewline();
    helper.format(attributes,
        copy.attributedString().length() == lengthBefore ? std::optional(lines) : std::nullopt);
    // The step records the notes before and after, so an undo brings back the whole notes as they
    // were.
    m_parentCell->putInStep(NotesTextViewFormatHelper::styleChangeActionName, whole, copy.attributedString());
    // The selection as it was, Select All's covering the rest going in; the typing attributes as
    // the style left them.
    const QList<TextRange> kept = copy.selectedRanges();
    // One range spanning the whole formatted copy is read as Select All and restored through
    // selectAllOfNotes, which sets m_selectsRest again.
    if (kept.size() == 1 && kept.first() == TextRange {0, copy.attributedString().length()}) {
        selectAllOfNotes();
    } else {
        // A kept range can end past what the storage holds; the rest of the notes goes in first,
        // so no selection reaches past the text.
        const bool pastHeld = std::any_of(kept.cbegin(), kept.cend(),
            [this](const TextRange& range) { return range.end() > m_storage.length(); });
        if (pastHeld)
            putInRestOfNotes();
        setSelectedRanges(kept);
    }
    setTypingAttributes(copy.typingAttributes());
    m_linesBeforeFormat = linesShown;
    showLinesAfterFormat();
    return true;
}

// Brings the view back to the lines saved before a format, once, and only while the editor is
// still first responder.
void NotesTextView::showLinesAfterFormat()
{
    // Editing ended meanwhile: the card shows its first lines again.
    if (!m_isFirstResponder)
        m_linesBeforeFormat.reset();
    if (!m_linesBeforeFormat)
        return;
    const auto [block, line] = *m_linesBeforeFormat;
    // A saved block beyond the document, while the rest of the notes is still going in, is kept
    // for a later call instead of being clamped now.
    if (block >= document()->blockCount() && isPuttingInRestOfNotes())
        return;
    m_linesBeforeFormat.reset();
    // Clamped to the last block: a saved block 40 in a 12-block document lays out from block 11.
    layOutLinesFrom(std::min(block, document()->blockCount() - 1), line);
    takeUpRoomBelowEnd();
}

void NotesTextView::takeUpRoomBelowEnd()
{
    // A paragraph shown from a line it no longer reaches shows nothing at all.
    if (m_isFirstResponder && m_parentCell && showsRoomBelowEnd())
        layOutLinesAround(textCursor());
}

void NotesTextView::formatSelectionAsTitle()
{
    format(titleAttributes());
}

void NotesTextView::formatSelectionAsHeader()
{
    format(headerAttributes());
}

void NotesTextView::formatSelectionAsBody()
{
    format(normalAttributes());
}

bool NotesTextView::respondsTo(const QString& action) const
{
    static const QStringList actions {formatAsTitleAction, formatAsHeaderAction, formatAsBodyAction, cutAction,
        copyAction, pasteAction, makeChecklistAction, addAttachmentAction};
    // The debug actions answer as well, and perform runs them through its own table.
    return actions.contains(action) || debugActions.contains(action);
}

void NotesTextView::perform(const QString& action, QObject* sender)
{
    // A cut or a copy of lines held, or of all the notes, needs none of the rest put in.
    const bool cutOrCopy = action == cutAction || action == copyAction;
    if (!cutOrCopy || !(m_selectsRest || selectionInLinesHeld()))
        putInRestOfNotes();
    // Each entry maps debugActions by position, 0 through 9, to one test method; an action not in
    // the table gives a null member pointer, so the chain below runs.
    static const QHash<QString, void (NotesTextView::*)()> debug {
        {debugActions.at(0), &NotesTextView::showCurrentTypingAttributes},
        {debugActions.at(1), &NotesTextView::getAllAttributesInSelection},
        {debugActions.at(2), &NotesTextView::replaceLinksWithAttachment},
        {debugActions.at(3), &NotesTextView::testCustomAttachment},
        {debugActions.at(4), &NotesTextView::testImageAttachment},
        {debugActions.at(5), &NotesTextView::testWriteOutImage},
        {debugActions.at(6), &NotesTextView::testFindAllChecklists},
        {debugActions.at(7), &NotesTextView::testFindAllAttachments},
        {debugActions.at(8), &NotesTextView::printTagsInCurrentCard},
        {debugActions.at(9), &NotesTextView::testIdentifyTags}};
    if (const auto run = debug.value(action))
        (this->*run)();
    else if (action == formatAsTitleAction)
        formatSelectionAsTitle();
    else if (action == formatAsHeaderAction)
        formatSelectionAsHeader();
    else if (action == formatAsBodyAction)
        formatSelectionAsBody();
    else if (action == makeChecklistAction)
        makeChecklist();
    else if (action == addAttachmentAction)
        addAttachment();
    else if (action == cutAction || action == copyAction) {
        // With nothing selected the command is for the column's selected cards.
        if (m_selectsRest)
            copyWholeNotes(action == cutAction);
        else if (!textCursor().hasSelection())
            routeToColumn(action, sender);
        else if (action == cutAction) {
            // A cut of held lines skipped putInRestOfNotes above; readRestBeforeChange still comes
            // before cut changes the text.
            readRestBeforeChange();
            cut();
        }
        else
            copy();
    } else if (action == pasteAction) {
        // Cards or columns on the clipboard are pasted by the column, not as text into the notes.
        if (pasteboardHoldsCardsOrColumns())
            routeToColumn(action, sender);
        else
            paste();
    }
}

// Nothing happens outside a card cell, or when the delegate is not an ActionResponder or does not
// respond to the action.
void NotesTextView::routeToColumn(const QString& action, QObject* sender)
{
    if (!m_parentCell)
        return;
    // The column copies and moves cards with their notes as typed.
    m_parentCell->commitNotes();
    if (auto* column = dynamic_cast<ActionResponder*>(m_parentCell->delegate()); column && column->respondsTo(action))
        column->perform(action, sender);
}

// Menu items are told apart by objectName for the three line styles. An item is checked when its
// style is the only one in the selected lines. It gets the dash icon and mixedState when its style
// is there with others: a selection over a title and a body line leaves Title unchecked with the
// dash.
bool NotesTextView::validate(const QString& action, QAction* item) const
{
    const QString identifier = item ? item->objectName() : QString();
    const QHash<QString, QString> styleOfIdentifier {{formatAsTitleIdentifier, titleStyle},
        {formatAsHeaderIdentifier, headerStyle}, {formatAsBodyIdentifier, bodyStyle}};
    if (item && styleOfIdentifier.contains(identifier) && m_formatHelper) {
        const QStringList styles = selectedLineStyles();
        const QString own = styleOfIdentifier.value(identifier);
        const bool holds = styles.contains(own);
        item->setCheckable(true);
        item->setChecked(holds && styles.size() == 1);
        item->setIcon(holds && styles.size() > 1 ? mixedStateIcon() : QIcon());
        item->setProperty("mixedState", holds && styles.size() > 1);
        return true;
    }
    // Cut and copy are always enabled; with no selection perform hands them to the column.
    if (action == cutAction || action == copyAction)
        return true;
    if (action == pasteAction)
        return pasteboardHoldsCardsOrColumns() || canPaste();
    return true;
}

// The styles come back in the order first met, without duplicates, and only the three known names
// count.
QStringList NotesTextView::selectedLineStyles() const
{
    // The menus are validated at every key with a modifier: the lines are read off their line
    // formats, each format once. Reading every selected line's attributes held a Copy after
    // Select All in long notes up for seconds.
    const QTextCursor cursor = textCursor();
    const QTextBlock last = document()->findBlock(cursor.selectionEnd());
    QSet<int> formats;
    QStringList styles;
    // The loop runs from the block holding the selection start and stops after the block holding
    // its end.
    for (QTextBlock block = document()->findBlock(cursor.selectionStart()); block.isValid();
         block = block.next()) {
        // The empty last line after a final line break is no line of the text.
        if (block.position() < m_storage.length() && !formats.contains(block.blockFormatIndex())) {
            formats.insert(block.blockFormatIndex());
            const QVariant style = block.blockFormat()
                                       .property(TextDocumentTextStorage::lineAttributesProperty)
                                       .toMap()
                                       .value(AttributeKey::noteStyleName);
            // A value of the wrong type says nothing about the line.
            const QString name = style.typeId() == QMetaType::QString ? style.toString() : QString();
            if ((name == titleStyle || name == headerStyle || name == bodyStyle) && !styles.contains(name))
                styles.append(name);
        }
        if (block == last)
            break;
    }
    return styles;
}

// The card is selected before the menu opens, so its card actions and the undo manager belong to
// it.
void NotesTextView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_parentCell)
        m_parentCell->selectForMenu();
    QMenu menu(this);
    UndoManager* undo = m_parentCell ? m_parentCell->undoManager() : nullptr;
    QAction* undoItem = menu.addAction(undo ? undo->undoMenuItemTitle() : local(QStringLiteral("Undo")));
    // Without an undo manager both items stay disabled, so the lambdas never call through a null
    // pointer.
    undoItem->setEnabled(undo && undo->canUndo());
    connect(undoItem, &QAction::triggered, this, [undo] { undo->undo(); });
    QAction* redoItem = menu.addAction(undo ? undo->redoMenuItemTitle() : local(QStringLiteral("Redo")));
    redoItem->setEnabled(undo && undo->canRedo());
    connect(redoItem, &QAction::triggered, this, [undo] { undo->redo(); });
    menu.addSeparator();
    const QList<std::pair<QString, QString>> commands {{local(QStringLiteral("Cut")), cutAction},
        {local(QStringLiteral("Copy")), copyAction}, {local(QStringLiteral("Paste")), pasteAction}};
    for (const auto& [title, action] : commands) {
        QAction* item = menu.addAction(title);
        // These items have no objectName, so validate only reports whether they are enabled.
        item->setEnabled(validate(action, item));
        connect(item, &QAction::triggered, this, [this, action] { perform(action, this); });
    }
    menu.addSeparator();
    const QList<std::pair<QString, QString>> styles {{local(QStringLiteral("Title")), formatAsTitleIdentifier},
        {local(QStringLiteral("Header")), formatAsHeaderIdentifier},
        {local(QStringLiteral("Body")), formatAsBodyIdentifier}};
    const QHash<QString, QString> actionOf {{formatAsTitleIdentifier, formatAsTitleAction},
        {formatAsHeaderIdentifier, formatAsHeaderAction}, {formatAsBodyIdentifier, formatAsBodyAction}};
    for (const auto& [title, identifier] : styles) {
        QAction* item = menu.addAction(title);
        // The name is set before validate, which picks the style branch by objectName to set the
        // check and mixed state; its return value is ignored, so the style items stay enabled.
        item->setObjectName(identifier);
        validate(actionOf.value(identifier), item);
        const QString action = actionOf.value(identifier);
        connect(item, &QAction::triggered, this, [this, action] { perform(action, this); });
    }
    if (m_parentCell) {
        menu.addSeparator();
        m_parentCell->addCardActions(menu);
    }
    // exec blocks until the menu closes, so the menu and its actions, held on the stack, outlive
    // every triggered handler.
    menu.exec(event->globalPos());
}
