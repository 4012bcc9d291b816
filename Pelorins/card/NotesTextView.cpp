#include "Pelorins/card/NotesTextView.h"

#include "Pelorins/card/ListItemCellDelegate.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/common/AppConstants.h"
#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/LoneSurrogates.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/NotesDocumentLayout.h"
#include "PelorinsKit/notes/NotesTextViewFormatHelper.h"
#include "PelorinsKit/notes/TextAttachmentObject.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDesktopServices>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextFrame>
#include <QThreadPool>

const QString NotesTextView::formatAsTitleAction = QStringLiteral("formatSelectionAsTitle:");
const QString NotesTextView::formatAsHeaderAction = QStringLiteral("formatSelectionAsHeader:");
const QString NotesTextView::formatAsBodyAction = QStringLiteral("formatSelectionAsBody:");
const QString NotesTextView::cutAction = QStringLiteral("cut:");
const QString NotesTextView::copyAction = QStringLiteral("copy:");
const QString NotesTextView::pasteAction = QStringLiteral("paste:");
const QString NotesTextView::formatAsTitleIdentifier = QStringLiteral("formatAsTitle");
const QString NotesTextView::formatAsHeaderIdentifier = QStringLiteral("formatAsHeader");
const QString NotesTextView::formatAsBodyIdentifier = QStringLiteral("formatAsBody");
const QString NotesTextView::cutIdentifier = QStringLiteral("MenuItemCut");
const QString NotesTextView::copyIdentifier = QStringLiteral("MenuItemCopy");
const QString NotesTextView::pasteIdentifier = QStringLiteral("MenuItemPaste");
const QString NotesTextView::makeChecklistAction = QStringLiteral("makeChecklist:");
const QString NotesTextView::addAttachmentAction = QStringLiteral("addAttachment:");
const QString NotesTextView::makeChecklistIdentifier = QStringLiteral("formatAsChecklist");
const QString NotesTextView::toggleChecklistActionName = QStringLiteral("Toggle Checklist");
const QString NotesTextView::addAttachmentActionName = QStringLiteral("Add Attachment");
const QString NotesTextView::pasteTextActionName = QStringLiteral("Paste Text");
const QString NotesTextView::attributedStringType = QStringLiteral("application/x-pelorins-attributed-string");
const QString NotesTextView::columnDataType = columnDataPasteboardType;
const QString NotesTextView::cardDataType = cardDataPasteboardType;

namespace {

const QRegularExpression& webAddressExpression()
{
    static const QRegularExpression expression(QStringLiteral("\\b(?:https?://|www\\.)[^\\s<>\"]+[^\\s<>\".,;:!?)\\]]"),
        QRegularExpression::CaseInsensitiveOption);
    return expression;
}

// The editor lays its lines out only as far as it shows them; its caret keeps the width the
// editor gave it.
NotesDocumentLayout* laidOutAsNotes(QTextDocument* document)
{
    const QVariant caretWidth = document->documentLayout()->property("cursorWidth");
    auto* layout = new NotesDocumentLayout(document);
    document->setDocumentLayout(layout);
    layout->setProperty("cursorWidth", caretWidth);
    return layout;
}

} // namespace

NotesTextView::NotesTextView(QWidget* parent)
    : QTextEdit(parent)
    , m_layout(laidOutAsNotes(document()))
    , m_storage(document())
    , m_urlOpener([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    // A card coming into view while the list scrolls shows at once; its pictures follow, and
    // only this editor is drawn again as they do.
    if (TextAttachmentObject* attachments = attachmentObject()) {
        attachments->setDecodesOffThread(true);
        connect(attachments, &TextAttachmentObject::picturesArrived, viewport(), qOverload<>(&QWidget::update));
    }
}

NotesTextView::~NotesTextView()
{
    // The widget gives up the keyboard as it goes, after this part of it is gone.
    disconnect(m_keyboardLanded);
}

void NotesTextView::setUpDocument(QTextDocument& document)
{
    document.setUndoRedoEnabled(false);
    document.setDocumentMargin(0);
    document.setDefaultFont(systemFontOfSize(12, QFont::Normal));
    QTextFrameFormat root = document.rootFrame()->frameFormat();
    root.setLeftMargin(lineFragmentPadding);
    root.setRightMargin(lineFragmentPadding);
    root.setTopMargin(verticalInset);
    root.setBottomMargin(verticalInset);
    document.rootFrame()->setFrameFormat(root);
}

void NotesTextView::setParentListItemCellView(ListItemCellView* cell)
{
    m_parentCell = cell;
    m_layout->setLaidOutHeight(shownHeight());
}

void NotesTextView::setup()
{
    m_formatHelper = std::make_unique<NotesTextViewFormatHelper>(*this);
    m_storage.setLinesChangedHandler([this](TextRange lines, const QString& before) {
        // Notes put in whole take no names from an edit (showNotes() forgets them): finding every
        // hashtag of long notes going cost undo a tenth of a second.
        if (m_showingNotes) {
            m_textChanged = true;
            return;
        }
        // Lines whose characters stayed (a style changed) take no name away.
        if (m_storage.substring(lines) == before)
            return;
        m_textChanged = true;
        for (const QRegularExpressionMatch& match : identifyTags(before))
            m_namesChangedAway.insert(tagName(match));
    });
    setUpDocument(*document());
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::ArrowCursor);
    setTypingAttributes(normalAttributes());
    // The host sizes the editor to its text; keeping the caret in view must never scroll it:
    // sideways past something wider than the lines (a picture, a link card), which would cut
    // every line at the left edge, nor down in a zoomed editor, shorter than its full-size text.
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [bar](int value) {
            if (value != 0)
                bar->setValue(0);
        });

    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        const int old = m_lastCaret;
        m_lastCaret = textCursor().position();
        if (m_puttingInPiece)
            return;
        m_caretAtEndOfRest = false;
        const bool byTyping = m_typing && m_changedWhileTyping;
        followCaret();
        emit selectionMoved(old, byTyping || inProgrammaticChange());
        keepCaretShown();
    });
    // A selection that grows from the caret (Select All with the caret at the end) moves no caret.
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        if (m_puttingInPiece)
            return;
        m_selectsRest = false;
        followCaret();
        if (!m_typing)
            updateAttachmentSelection();
        followSelection();
    });
    // Editing that lent the keyboard ends once the keyboard lands anywhere else in this window: a
    // click elsewhere while the menu bar has it, or an item that moves it.
    m_keyboardLanded = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (m_isFirstResponder && now && now != this && !isLentTo(now))
            emit editingEnded();
    });
    connect(document(), &QTextDocument::contentsChange, this, [this](int from, int removed, int added) {
        m_tagSelections.reset();
        followTagsDrawnOver(from, removed, added);
        // The first lines, measured as the lines laid out left them, changed: above the first
        // block laid out, or within the text they showed when it is shown from a line down it. A
        // link typed on gives the whole of it its new address, which breaks no line otherwise.
        const auto changesFirstLines = [this](int at) {
            return at < document()->findBlockByNumber(m_layout->firstLaidOutBlock()).position()
                || (m_layout->firstShownLine() > 0 && at < m_shownLengthAtTop);
        };
        if (linesScrolled() && changesFirstLines(from)
            && changesFirstLines(m_layout->firstPositionBreakingOtherwise(from)))
            m_measuredAtTop.reset();
        followChange(from, removed, added);
        hideLinesBelowShown(from, added);
        keepShapesOfChangedLines(from, added);
        if (inProgrammaticChange() || (removed == 0 && added == 0))
            return;
        if (m_typing)
            m_changedWhileTyping = true;
        else
            m_userChangePending = true;
    });
    // Reported once the document is done with the change: edits made in answer to it while it
    // is still telling of it would be told to no one.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (std::exchange(m_userChangePending, false))
            reportUserChange();
    });
}

void NotesTextView::followSelection()
{
    // Qt repaints a selection that changed around its ends, which it finds where no line is laid
    // out when they lie past the lines shown: a selection reaching past them is drawn anew whole.
    const QTextCursor caret = textCursor();
    const TextRange selection {caret.selectionStart(), caret.selectionEnd() - caret.selectionStart()};
    const TextRange shown = shownRange();
    const auto pastShown = [&shown](TextRange range) {
        return range.length > 0 && (range.location < shown.location || range.end() > shown.end());
    };
    if (pastShown(std::exchange(m_drawnSelection, selection)) || pastShown(selection))
        viewport()->update();
    // A selection let go of with the caret where it was (Right at the end of Select All's) leaves
    // the caret at a line that may not be shown, and no move of it says so.
    if (!caret.hasSelection() && !lineShown(caret))
        keepCaretShown();
}

void NotesTextView::followChange(int from, int removed, int added)
{
    // The names read ahead hold for the text outside the lines the user changes, as long as
    // nothing else changes it.
    if (m_tagNamesRead.isValid() && inProgrammaticChange() && (removed != 0 || added != 0)
        && (!m_changed || from < m_changed->location || from + removed > m_changed->end()))
        m_tagNamesStale = true;
    // What the user changed keeps its place through every change; a change of the user's joins it.
    if (m_changed) {
        const int shift = added - removed;
        const int start = m_changed->location;
        const int end = m_changed->end();
        const int movedStart = start <= from ? start : (start >= from + removed ? start + shift : from);
        const int movedEnd = end < from ? end : (end >= from + removed ? end + shift : from + added);
        m_changed = TextRange {movedStart, std::max(0, movedEnd - movedStart)};
    }
    if (inProgrammaticChange() || (removed == 0 && added == 0))
        return;
    if (!m_changed) {
        m_changed = TextRange {from, added};
        return;
    }
    const int start = std::min(m_changed->location, from);
    const int end = std::max(m_changed->end(), from + added);
    m_changed = TextRange {start, end - start};
}

std::optional<TextRange> NotesTextView::changedLines() const
{
    if (!m_changed)
        return std::nullopt;
    const int length = m_storage.length();
    const QTextBlock first = document()->findBlock(std::clamp(m_changed->location, 0, length));
    const QTextBlock last = document()->findBlock(std::clamp(m_changed->end(), 0, length));
    const int start = first.position();
    const int end = std::min(last.position() + last.length(), length);
    return TextRange {start, std::max(0, end - start)};
}

std::optional<TextRange> NotesTextView::takeChangedLines()
{
    const std::optional<TextRange> lines = changedLines();
    m_changed.reset();
    return lines;
}

void NotesTextView::reportUserChange()
{
    emit textChangedByUser();
    m_linesStyledAsPut.reset();
}

std::optional<NotesTextView::LinesStyledAsPut> NotesTextView::linesStyledAsPut() const
{
    if (m_linesStyledAsPut && m_linesStyledAsPut->length == m_storage.length())
        return m_linesStyledAsPut;
    return std::nullopt;
}

void NotesTextView::runProgrammaticChange(const std::function<void()>& change)
{
    ++m_programmaticDepth;
    change();
    --m_programmaticDepth;
}

void NotesTextView::showNotes(const AttributedString& notes)
{
    // No name is taken away by notes shown anew: the names of the notes shown before are not
    // looked for.
    {
        const QScopedValueRollback showing(m_showingNotes, true);
        runProgrammaticChange([&] { m_storage.setAttributedString(notes); });
    }
    m_namesChangedAway.clear();
}

void NotesTextView::updateEditingState()
{
    m_cardTagsFollowText = false;
    if (m_isFirstResponder && m_parentCell) {
        ListItem* card = m_parentCell->objectValue();
        // Notes shown in part take in the rest; the caret moves it makes expand nothing.
        if (m_notes && m_notes->holdsPartOfNotes()) {
            m_parentCell->setCheckForExpantion(false);
            m_notes->beginEditing();
        }
        if (m_parentCell->delegate() && card) {
            m_parentCell->delegate()->selectItem(card);
            if (m_storage.length() == 0)
                setTypingAttributes(titleAttributes());
        }
    }
    // The lines of a long paragraph are found on while it is edited, for a caret put far down it.
    m_layout->setFindsLinesAhead(m_isFirstResponder);
    // The card shows its first lines again once editing ends.
    if (!m_isFirstResponder)
        layOutLinesFrom(0);
    if (m_parentCell)
        m_parentCell->setEditingButtonsVisible(m_isFirstResponder);
    readTagNamesAhead();
}

void NotesTextView::notesLeaving()
{
    m_linesBeforeFormat.reset();
    removeCheckButtons();
    dropHighlights();
}

void NotesTextView::detectLinks()
{
    detectLinks(TextRange {0, m_storage.length()});
}

void NotesTextView::detectLinks(TextRange lines)
{
    // Addresses never go past the end of a line: the lines are all there is to read.
    const int from = std::clamp(lines.location, 0, m_storage.length());
    const QString text = m_storage.substring(TextRange {from, std::clamp(lines.length, 0, m_storage.length() - from)});
    QRegularExpressionMatchIterator matches = globalMatchOfAnyText(webAddressExpression(), text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const TextRange range {from + int(match.capturedStart()), int(match.capturedLength())};
        QString address = match.captured();
        if (address.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
            address.prepend(QStringLiteral("https://"));
        // An address typed on keeps growing: its link follows it.
        const QVariant first = m_storage.attribute(AttributeKey::link, range.location);
        const QVariant last = m_storage.attribute(AttributeKey::link, range.end() - 1);
        if (first.toUrl() == QUrl(address) && last.toUrl() == QUrl(address))
            continue;
        runProgrammaticChange([&] { m_storage.addAttributes({{AttributeKey::link, QUrl(address)}}, range); });
    }
}

void NotesTextView::runStep(const QString& name, const std::function<void()>& change)
{
    putInRestOfNotes();
    if (m_parentCell)
        m_parentCell->runNamedStep(name, change);
    else
        runProgrammaticChange(change);
}

TextRange NotesTextView::lineRange(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    const bool last = !block.next().isValid();
    return TextRange {block.position(), last ? block.length() - 1 : block.length()};
}

void NotesTextView::followCaret()
{
    // Keys that only move the caret or the selection are not typing.
    if ((m_typing && m_changedWhileTyping) || inProgrammaticChange())
        return;
    takeTypingAttributesAtCaret();
}

void NotesTextView::takeTypingAttributesAtCaret()
{
    takeTypingAttributesOf(attributesAtCaret());
}

void NotesTextView::takeTypingAttributesOf(const QVariantMap& attributes)
{
    if (!attributes.isEmpty())
        m_typingAttributes = m_parentCell ? m_parentCell->shouldChangeTypingAttributes(attributes) : attributes;
}

void NotesTextView::placeCaretAfterChange(int position)
{
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(position, 0, m_storage.length()));
    runProgrammaticChange([&] { setTextCursor(cursor); });
    // Text typed next is of the line the caret is put on, as after a click there; empty notes
    // start with a title, as when their editing begins.
    if (m_storage.length() == 0 && m_isFirstResponder)
        setTypingAttributes(titleAttributes());
    else
        takeTypingAttributesAtCaret();
}

QVariantMap NotesTextView::attributesAtCaret() const
{
    const QTextCursor cursor = textCursor();
    const int length = m_storage.length();
    if (length == 0)
        return {};
    int position = cursor.hasSelection() ? cursor.selectionStart() : cursor.position();
    // Typing over a selection takes the style of its first character. At a caret, at the start of
    // a line the line's own first character types on; elsewhere the one before.
    const bool lineStart = position == cursor.document()->findBlock(position).position();
    if (!cursor.hasSelection() && !(lineStart && position < length) && position > 0)
        --position;
    position = std::clamp(position, 0, length - 1);
    return m_storage.attributedSubstring({position, 1}).attributes(0);
}

NoteTextStorage* NotesTextView::textStorage() const
{
    return const_cast<TextDocumentTextStorage*>(&m_storage);
}

QString NotesTextView::string() const
{
    return m_storage.string();
}

QList<TextRange> NotesTextView::selectedRanges() const
{
    const QTextCursor cursor = textCursor();
    return {TextRange {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()}};
}

void NotesTextView::setSelectedRanges(const QList<TextRange>& ranges)
{
    if (ranges.isEmpty())
        return;
    const int length = m_storage.length();
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(ranges.first().location, 0, length));
    cursor.setPosition(std::clamp(ranges.first().end(), 0, length), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void NotesTextView::setTypingAttributes(const QVariantMap& attributes)
{
    m_typingAttributes = attributes;
}

void NotesTextView::updateCellHeight()
{
    updateGeometry();
    if (m_parentCell)
        m_parentCell->updateCellHeight(false);
}
