#include "Pelorins/card/ListItemCellView.h"

#include "Pelorins/card/CardAccessibleText.h"
#include "Pelorins/card/CardBoard.h"
#include "Pelorins/card/CardNotesUndo.h"
#include "Pelorins/card/CheckedButton.h"
#include "Pelorins/card/DateDisplayButton.h"
#include "Pelorins/card/DeferredSave.h"
#include "Pelorins/card/DueDateTextField.h"
#include "Pelorins/card/ListItemCellDelegate.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/common/AppConstants.h"
#include "Pelorins/common/ColourHelpers.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "PelorinsKit/model/NoteAttachments.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/NotesTextViewFormatHelper.h"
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
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>
#include <QThreadPool>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

const QRect ListItemCellView::hoverRectangle(0, 12, 40, 29);
const QString ListItemCellView::relayoutNotesTextViewAction = QStringLiteral("relayoutNotesTextView:");
const QString ListItemCellView::testAction = QStringLiteral("test:");
const QString ListItemCellView::typingActionName = QStringLiteral("Typing");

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
    , m_deferredSave(new DeferredSave([this] { saveTyping(); }, DeferredSave::defaultPauseMilliseconds,
          DeferredSave::defaultLongestWaitMilliseconds, this))
    , m_encodingNotes(new QFutureWatcher<ListItem::EncodedNotes>(this))
{
    connect(
        m_encodingNotes, &QFutureWatcher<ListItem::EncodedNotes>::finished, this, &ListItemCellView::saveEncodedNotes);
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
    commitNotes();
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
    connect(m_noteTextView, &NotesTextView::textChangedByUser, this, &ListItemCellView::textDidChange);
    connect(m_noteTextView, &NotesTextView::editingEnded, this, &ListItemCellView::textDidEndEditing);
    connect(m_noteTextView, &NotesTextView::selectionMoved, this, &ListItemCellView::textViewDidChangeSelection);
    // Any change of the text or its styles, until it is written.
    connect(m_noteTextView->document(), &QTextDocument::contentsChange, this, [this] {
        m_holdsWrittenNotes = false;
        m_holdsShownNotes = false;
    });
    updateChevronVisibility();
}

void ListItemCellView::setObjectValue(ListItem* item)
{
    // A cell reused while editing keeps what was typed in the card it showed.
    commitNotes();
    // A popover open for the card shown before must not date the next one.
    if (m_item != item && m_datePopover)
        m_datePopover->close();
    // Decoded notes are kept only for the cards on screen.
    if (m_item && m_item != item)
        m_item->releaseDecodedNotes();
    m_item = item;
    // What the editor draws over the notes is set once, with the card shown.
    m_noteTextView->holdingHighlights([this] { configure(); });
}

void ListItemCellView::showFiltered(ListItem* item)
{
    const bool unchanged = item && item == m_item && m_holdsShownNotes && !m_notesUnwritten
        && !m_noteTextView->isFirstResponder() && m_item->notesExpanded().value_or(false) == m_shownExpanded;
    const QByteArray stored = unchanged ? m_item->attributedNotesData() : QByteArray();
    if (!unchanged || stored.constData() != m_shownNotesFrom.constData() || stored.size() != m_shownNotesFrom.size()) {
        setObjectValue(item);
        return;
    }
    highlightSearchTerm();
}

void ListItemCellView::setDelegate(ListItemCellDelegate* delegate)
{
    m_delegate = delegate;
    watchUndoManager();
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
    // A new card, or the same one anew: nothing of what was shown before carries over, and what
    // was typed into it is in the card it shows again.
    commitNotes();
    closeTypingStep();
    m_noteTextView->dropRestOfNotes();
    m_writtenNotes = QByteArray();
    m_holdsShownNotes = false;
    m_shownAsStored = true;
    m_noteTextView->removeCheckButtons();
    m_noteTextView->dropHighlights();
    m_checkButton->setState(0);
    m_checkButton->setTickShown(false);
    if (!m_item) {
        m_noteTextView->showNotes({});
        m_lastRecorded = AttributedString();
        updateChevronVisibility();
        updateAccessibleCard();
        return;
    }

    // A card that never said shows collapsed, and its chevron says so: never the last card's.
    const bool expanded = m_item->notesExpanded().value_or(false);
    updateExpandButton(expanded);
    // Long notes not being edited show their first lines only, as many as reach past the card's
    // foot: editing puts in the rest, and only then are they read whole.
    std::optional<AttributedString> notes;
    bool notesWhole = true;
    if (m_noteTextView->isFirstResponder()) {
        notes = notesOfCard();
    } else if (std::optional<ListItem::ShownNotes> shown = m_item->shownNotes(true)) {
        // With their pictures, as notesOfCard() gives them.
        notes = std::move(shown->notes);
        notesWhole = shown->whole;
        restoreImageAttachments(*notes);
    }
    // Typing starts from the notes as the card holds them: whole ones are read when typing does.
    m_lastRecorded = !notes ? std::optional(AttributedString()) : notesWhole ? notes : std::nullopt;
    m_firstLinesOfLongNotes = !notesWhole;
    if (!notes) {
        m_noteTextView->showNotes({});
        // No notes are all of them.
        m_fullTextSet = true;
    } else {
        // A card that never said counts as collapsed, as its height does: a reused cell must not
        // keep the text of the card it showed before.
        // Notes of one line are their own first line, shown whole even while collapsed.
        const bool whole = expanded || !notes->string().contains(QChar(u'\n'));
        const AttributedString shown = whole ? *notes : m_item->firstAttributedLineAndReturn();
        m_noteTextView->showNotes(shown);
        m_fullTextSet = whole && notesWhole;
        m_noteTextView->layoutCheckButtons();
        // First lines lower than lines usually are may end above the card's foot: such notes
        // show whole.
        if (whole && !notesWhole && !m_noteTextView->holdsLinesBelowShown()) {
            if (std::optional<AttributedString> all = notesOfCard()) {
                m_noteTextView->showNotes(*all);
                m_lastRecorded = std::move(*all);
            }
            m_fullTextSet = true;
            m_noteTextView->layoutCheckButtons();
        }
        m_shownAsStored = !m_noteTextView->styleTags(TextRange {0, m_noteTextView->storage().length()});
        highlightSearchTerm();
    }
    m_shownNotesFrom = m_item->attributedNotesData();
    m_shownExpanded = expanded;
    m_holdsShownNotes = true;
    updateChevronVisibility();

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
    if (m_fullTextSet)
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
    commitNotes();
    const bool expanded = !m_item->notesExpanded().value_or(false);
    m_item->setNotesExpanded(expanded);
    updateChevronVisibility();
    updateExpandButton(expanded);
    if (expanded) {
        m_noteTextView->dropRestOfNotes();
        if (const std::optional<AttributedString> notes = notesOfCard())
            m_noteTextView->showNotes(*notes);
        m_fullTextSet = true;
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
    // A restart shows the card as the user left it, even after a crash.
    saveKeepingTypingStep();
}

void ListItemCellView::checkButtonTapped()
{
    CardBoard* kanbanView = board();
    commitNotes();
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
    saveKeepingTypingStep();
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

bool ListItemCellView::holdsWholeNotes() const
{
    return m_fullTextSet || m_noteTextView->isPuttingInRestOfNotes();
}

bool ListItemCellView::holdsShownNotes() const
{
    const QByteArray stored = m_item ? m_item->attributedNotesData() : QByteArray();
    return m_holdsShownNotes && stored.constData() == m_shownNotesFrom.constData()
        && stored.size() == m_shownNotesFrom.size();
}

std::optional<AttributedString> ListItemCellView::notesOfCard() const
{
    return m_item ? m_item->getAttributedNotes() : std::nullopt;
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

void ListItemCellView::writeNotesIntoCard()
{
    // An editor holding part of the notes (a collapsed card's first line, the first lines of long
    // ones) never writes that part over the whole; one putting the rest in writes it with them.
    const AttributedString notes = holdsWholeNotes() ? m_noteTextView->wholeNotes() : AttributedString();
    if (m_item && holdsWholeNotes()) {
        m_item->setAttributedNotesNewNote(notes);
        m_writtenNotes = m_item->attributedNotesData();
        m_holdsWrittenNotes = true;
    }
    m_notesUnwritten = false;
}

std::optional<qreal> ListItemCellView::laidOutNotesHeight(qreal width) const
{
    if (!m_item)
        return std::nullopt;
    // Notes the editor did not write may differ from what it shows: it styles hashtags that
    // notes written elsewhere carry unstyled. Notes shown as they are stored are the measure's.
    if (!m_notesUnwritten) {
        const QByteArray stored = m_item->attributedNotesData();
        const bool written = m_holdsWrittenNotes && stored.constData() == m_writtenNotes.constData()
            && stored.size() == m_writtenNotes.size();
        if (!written && !(m_shownAsStored && holdsShownNotes()))
            return std::nullopt;
    }
    const bool expanded = m_item->notesExpanded().value_or(false);
    // The first lines of long notes settle the height once they reach below what the card shows.
    if (expanded && !m_fullTextSet && !(m_firstLinesOfLongNotes && m_noteTextView->holdsLinesBelowShown()))
        return std::nullopt;
    return m_noteTextView->heightToFitLaidOut(width, !expanded);
}

void ListItemCellView::commitNotes()
{
    if (m_notesUnwritten)
        writeNotesIntoCard();
}

void ListItemCellView::commitNotesForSave()
{
    if (!m_savingEncodedNotes)
        commitNotes();
}

void ListItemCellView::commitPendingEdits()
{
    commitNotes();
}

void ListItemCellView::textDidChange()
{
    if (!m_item)
        return;
    ++m_notesGeneration;
    recordTyping();
    // The selection follows the line breaks put in before it, not one put in where it stands: text
    // typed after an attachment moves to the next line with the caret after it, and text typed
    // before one keeps the caret at its end. A cursor's anchor always moves on an insertion at
    // it, so each end is followed by a caret of its own.
    const auto follower = [this](int position) {
        QTextCursor end(m_noteTextView->document());
        end.setPosition(position);
        end.setKeepPositionOnInsert(true);
        return end;
    };
    const QTextCursor anchor = follower(m_noteTextView->textCursor().anchor());
    const QTextCursor position = follower(m_noteTextView->textCursor().position());
    // Only the lines changed can hold an attachment off its own line: the rest held none before.
    const TextRange changedLines
        = m_noteTextView->changedLines().value_or(TextRange {0, m_noteTextView->storage().length()});
    m_noteTextView->runProgrammaticChange([&] {
        if (NotesTextViewFormatHelper* formatter = m_noteTextView->notesTextViewFormatHelper())
            formatter->ensureAttachmensOnItsOwnLine(changedLines);
        QTextCursor selection(m_noteTextView->document());
        selection.setPosition(anchor.position());
        selection.setPosition(position.position(), QTextCursor::KeepAnchor);
        m_noteTextView->setTextCursor(selection);
    });
    m_noteTextView->layoutCheckButtons();
    // Links and tags can only be new in the lines the user changed; the rest is styled already.
    const TextRange changed = m_noteTextView->takeChangedLines().value_or(TextRange {});
    m_noteTextView->detectLinks(changed);
    updateChevronVisibility();
    m_noteTextView->updateCardTags(changed);
    m_noteTextView->styleTags(changed);
    if (m_noteTextView->takeTextChanged()) {
        if (m_noteTextView->isTypingHashTag())
            m_noteTextView->complete();
        else
            m_noteTextView->hideCompletions();
    }
    // Short notes reach the card at once. Long ones with the save that follows, or sooner when
    // anything else needs them: writing notes costs what the whole note costs.
    m_notesUnwritten = true;
    if (!m_noteTextView->isPuttingInRestOfNotes() && m_noteTextView->storage().length() <= notesWrittenAtOnce)
        writeNotesIntoCard();
    updateAccessibleCard();
    updateCellHeight(false);
    updateTagLook();
    m_deferredSave->changed();
}

void ListItemCellView::textDidEndEditing()
{
    closeTypingStep();
    // Only what was typed is written back. The editor's text differs from the stored notes by
    // more than the typing: it styles hashtags that notes imported or written elsewhere carry
    // unstyled, and writing it for a visit that changed nothing would change the card.
    commitNotes();
    m_noteTextView->setIsFirstResponder(false);
    m_noteTextView->updateEditingState();
    // Escape leaves the card selected, and an editor out of focus still paints its selection.
    dropTextSelection();
    saveNow();
}

void ListItemCellView::dropTextSelection()
{
    QTextCursor end(m_noteTextView->document());
    end.movePosition(QTextCursor::End);
    m_noteTextView->setTextCursor(end);
}

void ListItemCellView::saveNow()
{
    commitNotes();
    m_deferredSave->cancel();
    if (CardBoard* kanbanView = board())
        kanbanView->saveAction();
}

void ListItemCellView::saveTyping()
{
    // Encoding notes of megabytes for the store held the keys up for tens of milliseconds at
    // every save: they are encoded on another thread, and saved once they are.
    if (m_notesUnwritten && m_item && holdsWholeNotes()) {
        if (!m_encodingNotes->isRunning())
            encodeTypedNotes();
        return;
    }
    commitNotes();
    m_deferredSave->cancel();
    saveKeepingTypingStep();
}

void ListItemCellView::encodeTypedNotes()
{
    m_encodedCard = m_item;
    m_encodedOver = m_item->attributedNotesData();
    m_encodedGeneration = m_notesGeneration;
    // The notes handed over share the editor's pieces, put together on the thread with what is
    // left of the rest of long notes, its hashtags styled there: a key typed meanwhile copies only
    // the piece it changes.
    m_encodingNotes->setFuture(QtConcurrent::run(notesThread(), [notes = m_noteTextView->wholeNotesLater()]() mutable {
        const AttributedString own = std::exchange(notes, nullptr)();
        return ListItem::encodeNewNote(own);
    }));
}

QThreadPool* ListItemCellView::notesThread()
{
    // A thread of the card's own: the shared pool's threads are the painter's too, which waits
    // for them to fill large areas.
    if (!m_encodingThread) {
        m_encodingThread = std::make_unique<QThreadPool>();
        m_encodingThread->setMaxThreadCount(1);
    }
    return m_encodingThread.get();
}

void ListItemCellView::saveEncodedNotes()
{
    // Notes written meanwhile another way (undo, editing ended, another card shown) are newer.
    const QByteArray stored = m_item ? m_item->attributedNotesData() : QByteArray();
    if (m_notesUnwritten && m_item == m_encodedCard && stored.constData() == m_encodedOver.constData()
        && stored.size() == m_encodedOver.size()) {
        m_item->setEncodedNotes(m_encodingNotes->result());
        // Keys typed while the notes were encoded go with the next save.
        m_notesUnwritten = m_encodedGeneration != m_notesGeneration;
        if (!m_notesUnwritten) {
            m_writtenNotes = m_item->attributedNotesData();
            m_holdsWrittenNotes = true;
        }
        const QScopedValueRollback saving(m_savingEncodedNotes, true);
        saveKeepingTypingStep();
    }
    // A save due while they were encoded takes what is still unwritten now.
    if (m_notesUnwritten && !m_deferredSave->isPending())
        saveTyping();
}

void ListItemCellView::saveKeepingTypingStep()
{
    // Saving on the way ends no typing run: it stays one step to undo, and the notes it will start
    // the next step from are read when it ends. Read now, they would share the text being typed
    // into, and the next key would copy all of it.
    const QScopedValueRollback keeping(m_keepingTypingStep, true);
    if (CardBoard* kanbanView = board())
        kanbanView->saveAction();
}

void ListItemCellView::textViewDidChangeSelection(int oldPosition, bool byTyping)
{
    if (!byTyping)
        closeTypingStep();
    if (m_checkForExpantion && m_item && !m_item->notesExpanded().value_or(false)) {
        const int position = m_noteTextView->textCursor().position();
        const int lineBreak = int(m_noteTextView->string().indexOf(QChar(u'\n')));
        if (position != oldPosition && m_noteTextView->isFirstResponder() && lineBreak >= 0 && lineBreak < position) {
            m_item->setNotesExpanded(true);
            updateExpandButton(true);
            updateCellHeight(true);
            m_deferredSave->changed();
        }
    }
    m_checkForExpantion = true;
}

void ListItemCellView::recordTyping()
{
    if (m_recordingSuspended || m_typingStepOpen)
        return;
    m_registering = true;
    // Long notes the editor has not read yet are read if the step is undone.
    if (!m_lastRecorded && m_noteTextView->isPuttingInRestOfNotes() && !m_noteTextView->isRestRead())
        CardNotesUndo::registerStoredSnapshot(
            board(), m_item, m_item->attributedNotesData(), CardTags(m_item), typingActionName);
    else
        CardNotesUndo::registerSnapshot(board(), m_item,
            m_lastRecorded ? *m_lastRecorded : notesOfCard().value_or(AttributedString()), CardTags(m_item),
            typingActionName);
    m_registering = false;
    m_typingStepOpen = true;
}

void ListItemCellView::closeTypingStep()
{
    if (m_keepingTypingStep)
        return;
    // The next step starts from the notes as the last one left them. Held apart from the pieces
    // the editor types into, they cost the next key nothing.
    if (m_typingStepOpen)
        m_lastRecorded = m_noteTextView->wholeNotes();
    m_typingStepOpen = false;
}

void ListItemCellView::watchUndoManager()
{
    UndoManager* manager = undoManager();
    if (manager == m_watchedUndoManager)
        return;
    disconnect(m_undoChanged);
    m_watchedUndoManager = manager;
    if (!manager)
        return;
    // Anything else recorded, or undone, ends the typing step; a group closing changes nothing.
    m_undoChanged = connect(manager, &UndoManager::changed, this, [this] {
        if (m_registering || !m_typingStepOpen)
            return;
        if (!m_watchedUndoManager->canUndo() || m_watchedUndoManager->undoActionName() != typingActionName
            || m_watchedUndoManager->isUndoing() || m_watchedUndoManager->isRedoing())
            closeTypingStep();
    });
}

void ListItemCellView::runNamedStep(const QString& name, const std::function<void()>& change)
{
    // A change of notes shown in part (a box ticked below the first lines) is made to the whole.
    m_noteTextView->putInRestOfNotes();
    if (!m_fullTextSet && m_item && m_item->notesExpanded().value_or(false)) {
        if (const std::optional<AttributedString> notes = notesOfCard()) {
            m_noteTextView->showNotes(*notes);
            m_fullTextSet = true;
            m_lastRecorded = *notes;
        }
    }
    closeTypingStep();
    const AttributedString before = m_noteTextView->storage().attributedString();
    const CardTags tagsBefore(m_item);
    m_recordingSuspended = true;
    m_noteTextView->runProgrammaticChange(change);
    m_recordingSuspended = false;
    const AttributedString after = m_noteTextView->storage().attributedString();
    if (after == before || !m_item)
        return;
    m_registering = true;
    CardNotesUndo::registerSnapshot(board(), m_item, before, tagsBefore, name);
    m_registering = false;
    m_lastRecorded = after;
    writeNotesIntoCard();
    updateCellHeight(false);
    m_deferredSave->changed();
}

void ListItemCellView::restoreNotes(const AttributedString& notes)
{
    closeTypingStep();
    m_noteTextView->dropRestOfNotes();
    const int caret = m_noteTextView->textCursor().position();
    const QString before = m_noteTextView->string();
    // A list of completions belongs to the text typed before.
    m_noteTextView->hideCompletions();
    m_noteTextView->showNotes(notes);
    // Highlights found in the notes as they were would fall on other words, or past the end.
    highlightSearchTerm();
    m_fullTextSet = true;
    m_lastRecorded = notes;
    m_noteTextView->takeTextChanged();
    writeNotesIntoCard();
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
        m_deferredSave->changed();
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
        PaintBands::paintStretched(
            painter, frame, repainted, frameRadius, PaintBands::edgedFillLines,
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
