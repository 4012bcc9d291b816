#include "Pelorins/card/ListItemCellView.h"

#include "Pelorins/card/CardAccessibleText.h"
#include "Pelorins/card/CardBoard.h"
#include "Pelorins/card/CheckedButton.h"
#include "Pelorins/card/DateDisplayButton.h"
#include "Pelorins/card/DueDateTextField.h"
#include "Pelorins/card/ListItemCellDelegate.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/common/AppConstants.h"
#include "Pelorins/common/ColourHelpers.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/TextMeasures.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/PaintBands.h"
#include "Platform/core/UndoManager.h"
#include "Platform/widgets/AccessibleNames.h"
#include "Platform/widgets/FocusFrame.h"
#include "Platform/widgets/KeyboardFocus.h"
#include "Platform/widgets/Popover.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

const QRect ListItemCellView::hoverRectangle(0, 12, 40, 29);
const QString ListItemCellView::relayoutNotesTextViewAction = QStringLiteral("relayoutNotesTextView:");
const QString ListItemCellView::testAction = QStringLiteral("test:");

namespace {

// Full-size places of the card's parts; the bottom row is measured from the card's bottom.
constexpr qreal panelInsetX = 4;
constexpr qreal panelInsetY = 3;
constexpr qreal panelRadius = 12;
constexpr int notesLeft = 8;
constexpr int topRowY = 12;
constexpr int bottomRowHeight = ListItemCellView::fixedHeight - ListItemCellView::notesTop;

bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

// The named card fills of an open and of a done card, each with a variant for dark palettes.
QColor sharedColourTransparentWhite(const QPalette& palette)
{
    return isDark(palette) ? QColor(58, 58, 60, 220) : QColor(255, 255, 255, 204);
}

QColor sharedColourTransparentWhiteDone(const QPalette& palette)
{
    return isDark(palette) ? QColor(58, 58, 60, 90) : QColor(255, 255, 255, 61);
}

QPixmap flagPixmap(bool on, const QColor& ink)
{
    QPixmap pixmap(36, 36);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath flag;
    flag.moveTo(5, 3);
    flag.lineTo(14, 3);
    flag.lineTo(11.5, 7);
    flag.lineTo(14, 11);
    flag.lineTo(5, 11);
    flag.closeSubpath();
    painter.setPen(QPen(on ? QColor(255, 59, 48) : ink, 1.2));
    painter.setBrush(on ? QColor(255, 59, 48) : QColor(Qt::transparent));
    painter.drawPath(flag);
    painter.drawLine(QPointF(5, 3), QPointF(5, 16));
    return pixmap;
}

// The full-size icon of the card's small buttons; the chevron's arrow is drawn in it too.
constexpr int toolIconSize = 16;

// The expand chevron as an icon, so that it shrinks with a zoomed card as the other icons do: a
// tool button's own arrow keeps one size whatever the button's.
QPixmap chevronPixmap(bool up, QColor ink)
{
    QPixmap pixmap(2 * toolIconSize, 2 * toolIconSize);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    ink.setAlpha(160);
    painter.setBrush(ink);
    const qreal middle = toolIconSize / 2.0;
    const qreal halfWidth = 4;
    const qreal halfHeight = up ? -2.25 : 2.25;
    painter.drawPolygon(QPolygonF({QPointF(middle - halfWidth, middle - halfHeight),
        QPointF(middle + halfWidth, middle - halfHeight), QPointF(middle, middle + halfHeight)}));
    return pixmap;
}

QToolButton* makeToolButton(QWidget* parent, const QString& text, const QString& toolTip)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setText(text);
    AccessibleNames::setToolTip(button, toolTip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(toolIconSize, toolIconSize));
    return button;
}

QFont fontAtScale(const QFont& fullSize, qreal scale)
{
    QFont font(fullSize);
    font.setPixelSize(std::max(1, qRound(QFontInfo(fullSize).pixelSize() * scale)));
    return font;
}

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

ListItemCellView::ListItemCellView(QWidget* parent)
    : QWidget(parent)
    , m_noteTextView(new NotesTextView(this))
    , m_checkButton(new CheckedButton(this))
    , m_showDateButton(new DateDisplayButton(this))
    , m_doneDateField(new DueDateTextField(this))
    , m_noteButton(makeToolButton(this, QString(), QString()))
    , m_flagButton(makeToolButton(this, QString(), local(QStringLiteral("Flag"))))
    , m_editingBar(new QWidget(this))
    , m_styleButton(makeToolButton(m_editingBar, QStringLiteral("Aa"), local(QStringLiteral("Text Style"))))
    , m_checklistButton(makeToolButton(m_editingBar, QStringLiteral("☑"), local(QStringLiteral("Checklist"))))
    , m_attachmentButton(makeToolButton(m_editingBar, QStringLiteral("+"), local(QStringLiteral("Add Attachment"))))
    , m_notes(*m_noteTextView, [this] { return board(); })
{
    // The keyboard reaches a card only when the card is chosen (selected, or Tab into its column)
    // and comes back to it when editing ends by Escape; it goes round the card's own stops (the
    // card, its done box, its due date) before it leaves, and nothing of a card is a Tab stop of
    // the window, which would hand it to a card nobody chose. A right click leaves it where it is.
    setFocusPolicy(Qt::NoFocus);
    m_showDateButton->setFocusPolicy(Qt::NoFocus);
    AccessibleNames::setToolTip(m_checkButton, local(QStringLiteral("Mark Done")));
    m_checkButton->installEventFilter(this);
    m_showDateButton->installEventFilter(this);
    connect(m_checkButton, &CheckedButton::checkButtonTapped, this, &ListItemCellView::checkButtonTapped);
    m_noteButton->setIcon(chevronPixmap(false, palette().color(QPalette::WindowText)));
    connect(m_noteButton, &QToolButton::clicked, this, &ListItemCellView::noteButtonTapped);
    m_flagButton->setCheckable(true);
    connect(m_flagButton, &QToolButton::clicked, this, &ListItemCellView::flagButtonTapped);
    connect(m_showDateButton, &DateDisplayButton::clicked, this, &ListItemCellView::showPicker);
    auto* styles = new QMenu(m_styleButton);
    styles->addAction(local(QStringLiteral("Title")), m_noteTextView, &NotesTextView::formatSelectionAsTitle);
    styles->addAction(local(QStringLiteral("Header")), m_noteTextView, &NotesTextView::formatSelectionAsHeader);
    styles->addAction(local(QStringLiteral("Body")), m_noteTextView, &NotesTextView::formatSelectionAsBody);
    m_styleButton->setMenu(styles);
    m_styleButton->setPopupMode(QToolButton::InstantPopup);
    connect(m_checklistButton, &QToolButton::clicked, m_noteTextView, &NotesTextView::makeChecklist);
    connect(m_attachmentButton, &QToolButton::clicked, m_noteTextView, &NotesTextView::addAttachment);
    // A click on a button that edits the notes leaves the focus with the notes: the click finds
    // that their bar passes the focus to them, which hold it already, and stops there; without it
    // the focus went to the cell, and editing ended. The buttons take no focus themselves, so
    // that only the notes read as focused.
    m_editingBar->setFocusProxy(m_noteTextView);
    m_doneDateField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setupNotesView();
    setEditingButtonsVisible(false);
    m_doneDateField->hide();
    layOut();
}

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

void ListItemCellView::setScale(qreal scale)
{
    if (scale == m_scale || !(scale > 0))
        return;
    m_scale = scale;
    m_showDateButton->setScale(scale);
    m_noteTextView->setScale(scale);
    // Every control of the card is drawn at the zoom, as its text is, so none covers another.
    const QSize iconSize = QSizeF(toolIconSize * scale, toolIconSize * scale).toSize();
    for (QToolButton* button : {m_noteButton, m_flagButton, m_styleButton, m_checklistButton, m_attachmentButton}) {
        button->setIconSize(iconSize);
        button->setFont(fontAtScale(font(), scale));
    }
    m_doneDateField->setFont(fontAtScale(font(), scale));
    layOut();
    update();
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

void ListItemCellView::updateTagLook()
{
    // Hashtags stand out from whatever shows behind the card's text.
    const QColor behind = m_delegate ? m_delegate->colourBehindItems() : palette().color(QPalette::Window);
    m_noteTextView->setTextBackground(composited(backdropColour(), behind));
    // A done card's notes fade; its hashtags stay whole, so that they can still be read.
    m_noteTextView->setFaded(m_notesOpacity,
        m_notesOpacity < 1.0 && !m_noteTextView->size().isEmpty() ? m_noteTextView->hashtagRegion() : QRegion());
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

void ListItemCellView::updateChevronVisibility()
{
    // Every line feed of the notes ends a line of the editor's document.
    m_noteButton->setVisible(m_noteTextView->document()->blockCount() > 1);
}

void ListItemCellView::updateSelectionAppearance()
{
    if (!isSelected()) {
        m_noteTextView->highlightAttachmentCells(m_noteTextView->selectedCellRange().value_or(TextRange {}));
        dropTextSelection();
    }
    QAccessible::State selection;
    selection.selected = true;
    announceState(selection);
    update();
}

void ListItemCellView::updateDueDateColour()
{
    if (!m_item)
        return;
    if (!m_item->done() && !m_showDateButton->dateValue())
        m_showDateButton->setBackgroundColour(sharedColourTransparentWhite(palette()));
    else
        m_showDateButton->setBackgroundColour(DateDisplayButton::badgeColour(*m_item, now(), userDefaults()));
    // Overdue follows the clock.
    updateAccessibleCard();
}

void ListItemCellView::updateAccessibleCard()
{
    // The notes as shown: what is typed may not be in the card yet. The name is their first line,
    // which the editor holds at least.
    const QTextBlock firstLine = m_noteTextView->document()->firstBlock();
    const CardAccessibleText said = !m_item
        ? CardAccessibleText {}
        : CardAccessibleText::named(*m_item,
            m_noteTextView->storage().attributedSubstring(TextRange {0, firstLine.length()}), dueText(),
            !m_done && m_item->isOverdue(now()));
    setAccessibleName(said.name);
    setAccessibleDescription(said.description);
    // The text is the whole notes, read and told only while assistive technology listens: reading
    // long notes whole costs what they are long, and text held from the editor would make its
    // next keystroke copy the whole notes. Unread, they are read when asked for.
    if (!QAccessible::isActive()) {
        m_accessibleNotes.reset();
        return;
    }
    const QString text = m_item ? currentAccessibleNotes() : QString();
    if (text == m_accessibleNotes)
        return;
    // Nothing was told of notes left unread.
    QAccessibleTextUpdateEvent changed(this, 0, m_accessibleNotes.value_or(QString()), text);
    m_accessibleNotes = text;
    QAccessible::updateAccessibility(&changed);
}

QString ListItemCellView::currentAccessibleNotes() const
{
    // The editor holding the whole notes holds them as typed; otherwise the card has them.
    if (m_notes.holdsAllNotes())
        return CardAccessibleText::readableNotes(m_noteTextView->storage().attributedString());
    return wholeAccessibleNotes();
}

QString ListItemCellView::dueText() const
{
    // The due badge's text as shown, empty without a due date.
    return m_item && m_showDateButton->dateValue() ? m_showDateButton->text() : QString();
}

QString ListItemCellView::wholeAccessibleNotes() const
{
    if (!m_item)
        return QString();
    return CardAccessibleText::of(*m_item, dueText(), !m_done && m_item->isOverdue(now())).text;
}

QString ListItemCellView::accessibleNotes() const
{
    if (!m_accessibleNotes)
        m_accessibleNotes = m_item ? currentAccessibleNotes() : QString();
    return *m_accessibleNotes;
}

void ListItemCellView::announceState(QAccessible::State changed)
{
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void ListItemCellView::updateDueDate()
{
    if (!m_item)
        return;
    // The words change with the colour: a deadline passed reads "Today" as it turns red.
    m_showDateButton->updateDateDisplay(now());
    updateDueDateColour();
    layOut();
}

void ListItemCellView::updateCellHeight(bool skipLayout)
{
    if (!m_item || !m_delegate)
        return;
    m_noteTextView->updateGeometry();
    m_delegate->itemHeightChanged(m_item, skipLayout);
}

void ListItemCellView::updateExpandButton(bool expanded)
{
    m_noteButton->setIcon(chevronPixmap(expanded, palette().color(QPalette::WindowText)));
    AccessibleNames::setToolTip(
        m_noteButton, expanded ? local(QStringLiteral("Collapse")) : local(QStringLiteral("Expand")));
    QAccessible::State expansion;
    expansion.expanded = true;
    expansion.collapsed = true;
    announceState(expansion);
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
        m_notes.expand();
        m_noteTextView->layoutCheckButtons();
        m_noteTextView->styleTags();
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
}

void ListItemCellView::showFlag(bool flagged)
{
    m_flagButton->setChecked(flagged);
    m_flagButton->setIcon(flagPixmap(flagged, palette().color(QPalette::Text)));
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

bool ListItemCellView::focusNextPrevChild(bool next)
{
    if (KeyboardFocus::isLeavingUnchosen())
        return QWidget::focusNextPrevChild(next);
    QList<QWidget*> stops {this, m_checkButton, m_showDateButton};
    stops.removeIf([](const QWidget* stop) { return !stop->isVisible(); });
    // The notes count as the card.
    const int at = std::max(0, int(stops.indexOf(QApplication::focusWidget())));
    const int to = at + (next ? 1 : -1);
    if (to < 0 || to >= stops.size())
        return QWidget::focusNextPrevChild(next);
    stops.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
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
    // The card frames the button that has the keyboard.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    // Only a cell in a column previews the tick.
    if (watched == m_checkButton && m_delegate) {
        if (event->type() == QEvent::Enter)
            mouseEntered();
        else if (event->type() == QEvent::Leave)
            mouseExited();
    }
    return QWidget::eventFilter(watched, event);
}

void ListItemCellView::relayoutNotesTextView()
{
    ConsoleLog::write(QStringLiteral("relayout called"));
    // Bounded: the editor either reaches the top or stays where two passes put it.
    for (int pass = 0; pass < 2 && m_noteTextView->y() != qRound(notesTop * m_scale); ++pass) {
        m_notesTopOffset = 1;
        layOut();
        m_notesTopOffset = 0;
        layOut();
    }
}

void ListItemCellView::test()
{
    ConsoleLog::write(QStringLiteral("mouse down fired"));
}

void ListItemCellView::setEditingButtonsVisible(bool visible)
{
    for (QToolButton* button : editingButtons())
        button->setVisible(visible);
    m_editingBar->setVisible(visible);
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
        }
    }
    m_checkForExpantion = true;
}

void ListItemCellView::runNamedStep(const QString& name, const std::function<void()>& change)
{
    if (m_notes.runStep(name, change))
        updateCellHeight(false);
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
    QTextCursor cursor(m_noteTextView->document());
    cursor.setPosition(caretAfterChange(before, notes.string(), caret));
    m_noteTextView->runProgrammaticChange([&] { m_noteTextView->setTextCursor(cursor); });
    m_noteTextView->layoutCheckButtons();
    m_noteTextView->updateCardTags();
    m_noteTextView->styleTags();
    updateChevronVisibility();
    updateAccessibleCard();
    updateCellHeight(false);
    if (m_noteTextView->isFirstResponder())
        m_notes.requestSave();
}

QColor ListItemCellView::backdropColour() const
{
    return m_done ? sharedColourTransparentWhiteDone(palette()) : sharedColourTransparentWhite(palette());
}

void ListItemCellView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void ListItemCellView::layOut()
{
    const qreal m = m_scale;
    const int width = qRound(this->width() / m);
    const int height = qRound(this->height() / m);
    const auto place = [m](QWidget* widget, qreal x, qreal y, qreal w, qreal h) {
        widget->setGeometry(QRectF(x * m, y * m, w * m, h * m).toRect());
    };
    // The box stays round: one side, whatever the rounding of its corners.
    const int box = qRound(CheckedButton::defaultWidth * m);
    m_checkButton->setGeometry(qRound(14 * m), qRound((topRowY + 4) * m), box, box);
    place(m_flagButton, width - 36, topRowY + 2, 22, 22);
    const QSize badge = m_showDateButton->sizeHint() / m;
    place(m_showDateButton, width - 40 - badge.width(), topRowY + 4 + (18 - badge.height()) / 2.0, badge.width(),
        badge.height());
    // The notes keep their full-size layout; the editor draws them at the zoom.
    m_noteTextView->setGeometry(qRound(notesLeft * m), qRound(notesTop * m) + m_notesTopOffset, qRound(notesWidth * m),
        std::max(0, qRound((height - fixedHeight) * m)));
    const int bottom = height - bottomRowHeight;
    place(m_editingBar, 14, bottom + 9, 28 * editingButtons().size() - 4, 22);
    int x = 0;
    for (QToolButton* button : editingButtons()) {
        button->setGeometry(QRectF(x * m, 0, 24 * m, 22 * m).toRect());
        x += 28;
    }
    place(m_doneDateField, width - 150, bottom + 11, 104, 18);
    place(m_noteButton, width - 36, bottom + 10, 20, 20);
    updateTagLook();
}

void ListItemCellView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(m_scale, m_scale);
    const QSizeF size = QSizeF(width(), height()) / m_scale;
    const QRectF panel(panelInsetX, panelInsetY, size.width() - 2 * panelInsetX, size.height() - 2 * panelInsetY);
    painter.setBrush(backdropColour());
    painter.setPen(Qt::NoPen);
    const QRectF repainted = QRectF(event->rect()).adjusted(-1, -1, 1, 1);
    const QRectF shown = QRectF(repainted.topLeft() / m_scale, repainted.size() / m_scale);
    PaintBands::paintStretched(
        painter, panel, shown, panelRadius, PaintBands::edgedFillLines,
        [&](const QRectF& cut) { painter.drawRoundedRect(cut, panelRadius, panelRadius); },
        [&](const QRectF& middle) { painter.drawRect(middle); });
    // The frame keeps its width at every zoom, its blue ring just outside the card's edge.
    const QRectF frame = QRectF(panel.topLeft() * m_scale, panel.size() * m_scale).adjusted(-2, -2, 2, 2);
    const qreal frameRadius = panelRadius * m_scale + 2;
    if (isSelected() && FocusFrame::reaches(frame, frameRadius, event->rect())) {
        painter.resetTransform();
        PaintBands::paintStretched(painter, frame, repainted, frameRadius, PaintBands::edgedFillLines,
            [&](const QRectF& cut) { FocusFrame::paint(painter, cut, frameRadius); },
            [&](const QRectF& sides) { FocusFrame::paintSides(painter, sides); });
    }
    // A button reached by the keyboard is framed around its edge; the notes show their caret.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && focus->parentWidget() == this && focus != m_noteTextView
        && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.resetTransform();
        const qreal margin = FocusFrame::width;
        FocusFrame::paint(
            painter, QRectF(focus->geometry()).adjusted(-margin, -margin, margin, margin), FocusFrame::buttonRadius);
    }
}
