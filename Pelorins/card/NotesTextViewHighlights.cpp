// What the notes editor draws over its text: search highlights, drawn by its layout under the text,
// hash tags in a readable colour and the selected attachments.

#include "Pelorins/card/NotesTextView.h"

#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/common/ColourHelpers.h"
#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NotesDocumentLayout.h"
#include "PelorinsKit/notes/TextAttachmentObject.h"

#include <QAbstractTextDocumentLayout>
#include <QRegion>
#include <QTextBlock>
#include <algorithm>

namespace {

// The ranges of one list that the other does not hold; both ascending, as a search finds them.
QList<TextRange> rangesChanged(const QList<TextRange>& before, const QList<TextRange>& after)
{
    QList<TextRange> changed;
    auto old = before.cbegin();
    auto now = after.cbegin();
    while (old != before.cend() || now != after.cend()) {
        if (old != before.cend() && now != after.cend() && *old == *now) {
            ++old;
            ++now;
        } else if (now == after.cend() || (old != before.cend() && old->location <= now->location)) {
            changed.append(*old++);
        } else {
            changed.append(*now++);
        }
    }
    std::sort(
        changed.begin(), changed.end(), [](const TextRange& a, const TextRange& b) { return a.location < b.location; });
    return changed;
}

// Whether no part of the widget shows inside its ancestors, as when its column is scrolled away:
// found by their rectangles alone, without what covers them.
bool clippedAway(const QWidget* widget)
{
    QRect shown = widget->rect();
    for (const QWidget* inner = widget; !inner->isWindow() && inner->parentWidget() && !shown.isEmpty();
         inner = inner->parentWidget())
        shown = shown.translated(inner->pos()) & inner->parentWidget()->rect();
    return shown.isEmpty() || !widget->isVisible();
}

} // namespace

void NotesTextView::setSearchHighlights(const QList<TextRange>& ranges)
{
    // The tags' drawn colours follow a change of the notes made since they were last read.
    if (!m_tagSelections)
        applyExtraSelections();
    // A keystroke of a search mostly keeps or shifts the finds of each card: only the places of
    // those that came or went are drawn again, each once. Nothing else changes there: the text
    // beside a find, its letters' edges that reach past it included, is drawn as it was.
    if (ranges == m_searchHighlights)
        return;
    const QList<TextRange> before = std::exchange(m_searchHighlights, ranges);
    m_layout->setMarkedRanges(m_searchHighlights, QColor(Qt::yellow));
    // Out of sight (a column scrolled away), nothing is drawn: where the finds lie is not worth
    // finding, the notes are drawn whole once they show.
    if (clippedAway(viewport())) {
        viewport()->update();
        return;
    }
    QRegion dirty;
    for (const QRectF& find : m_layout->rangesDrawn(rangesChanged(before, ranges)))
        dirty += QRectF(find.topLeft() * m_scale, find.size() * m_scale).toAlignedRect().adjusted(-1, 0, 1, 0);
    viewport()->update(dirty);
}

void NotesTextView::holdingHighlights(const std::function<void()>& change)
{
    const bool held = std::exchange(m_holdingHighlights, true);
    change();
    m_holdingHighlights = held;
    if (!held && std::exchange(m_highlightsChanged, false))
        applyExtraSelections();
}

void NotesTextView::dropHighlights()
{
    if (!m_searchHighlights.isEmpty()) {
        m_searchHighlights.clear();
        m_layout->setMarkedRanges({}, QBrush());
        viewport()->update();
    }
    m_highlightsChanged = false;
    setTagsDrawnOver({});
}

void NotesTextView::setTextBackground(const std::optional<QColor>& background)
{
    if (background == m_textBackground)
        return;
    m_textBackground = background;
    m_drawnTagColours.clear();
    m_tagSelections.reset();
    applyExtraSelections();
}

QColor NotesTextView::drawnTagColour(int position) const
{
    return drawnTagColourOf(m_storage.attribute(AttributeKey::foregroundColor, position).value<QColor>());
}

QColor NotesTextView::drawnTagColourOf(const QColor& held) const
{
    if (!m_textBackground || !held.isValid())
        return held;
    const quint64 key = held.rgba64();
    if (const auto known = m_drawnTagColours.constFind(key); known != m_drawnTagColours.cend())
        return *known;
    return *m_drawnTagColours.insert(key, readableOn(held, *m_textBackground));
}

QRegion NotesTextView::hashtagRegion() const
{
    QRegion region;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const QPoint viewportOffset = viewport()->pos();
    const TextRange shown = shownRange();
    for (const QRegularExpressionMatch& match : identifyTags(m_storage.string().mid(shown.location, shown.length))) {
        const int start = shown.location + int(match.capturedStart());
        const int end = shown.location + int(match.capturedEnd());
        const QTextBlock block = document()->findBlock(start);
        const QTextLayout* lines = block.layout();
        if (!lines)
            continue;
        const QPointF blockTop = layout->blockBoundingRect(block).topLeft();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const int from = std::max(start - block.position(), line.textStart());
            const int to = std::min(end - block.position(), line.textStart() + line.textLength());
            if (from >= to)
                continue;
            const qreal left = line.cursorToX(from);
            const qreal right = line.cursorToX(to);
            const QRectF drawn(
                blockTop.x() + std::min(left, right), blockTop.y() + line.y(), std::abs(right - left), line.height());
            region
                += QRectF(drawn.topLeft() * m_scale, drawn.size() * m_scale).toAlignedRect().translated(viewportOffset);
        }
    }
    return region;
}

void NotesTextView::applyExtraSelections()
{
    if (m_holdingHighlights) {
        m_highlightsChanged = true;
        return;
    }
    QList<std::pair<TextRange, QColor>> drawn;
    if (m_textBackground) {
        const TextRange shown = shownRange();
        if (!m_tagSelections || m_tagSelections->first != shown)
            m_tagSelections.emplace(shown, tagSelections(shown));
        drawn = m_tagSelections->second;
    }
    setTagsDrawnOver(drawn);
}

void NotesTextView::setTagsDrawnOver(const QList<std::pair<TextRange, QColor>>& now)
{
    if (now == m_tagsDrawnOver && !m_tagsDrawnOverStale)
        return;
    // The lines of the tags that came, went or changed colour are drawn again.
    QList<TextRange> changed;
    for (const auto& tag : std::as_const(m_tagsDrawnOver))
        if (!now.contains(tag))
            changed.append(tag.first);
    for (const auto& tag : now)
        if (!m_tagsDrawnOver.contains(tag))
            changed.append(tag.first);
    m_tagsDrawnOver = now;
    m_tagsDrawnOverStale = false;
    QRegion dirty;
    for (const QRectF& line : m_layout->linesHolding(changed))
        dirty += QRectF(line.topLeft() * m_scale, line.size() * m_scale).toAlignedRect();
    viewport()->update(dirty);
}

void NotesTextView::followTagsDrawnOver(int from, int removed, int added)
{
    // A change clear of every tag moves those after it as cursors on them would move; one over a
    // tag (or one the document tells of as a whole, several edits in one) leaves them to be found
    // again once drawn.
    const bool overTag = std::any_of(m_tagsDrawnOver.cbegin(), m_tagsDrawnOver.cend(), [&](const auto& tag) {
        return tag.first.location < from + removed && tag.first.end() > from;
    });
    if (overTag) {
        m_tagsDrawnOverStale = true;
        return;
    }
    for (auto& [range, colour] : m_tagsDrawnOver)
        if (range.location >= from)
            range.location += added - removed;
}

QList<QTextEdit::ExtraSelection> NotesTextView::tagsDrawnOver() const
{
    if (std::exchange(m_tagsDrawnOverStale, false))
        m_tagsDrawnOver = m_textBackground ? tagSelections(shownRange()) : QList<std::pair<TextRange, QColor>>();
    QList<ExtraSelection> selections;
    const int length = m_storage.length();
    for (const auto& [range, colour] : m_tagsDrawnOver) {
        if (range.length == 0 || range.end() > length)
            continue;
        ExtraSelection selection;
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(range.location);
        selection.cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
        selection.format.setForeground(colour);
        selections.append(selection);
    }
    return selections;
}

QList<std::pair<TextRange, QColor>> NotesTextView::tagSelections(TextRange shown) const
{
    // Hashtags in a colour that stands out from the card, as far down as it shows them.
    QList<std::pair<TextRange, QColor>> selections;
    // Read once: the lines shown hold a few formats between them.
    const AttributedString shownText = m_storage.attributedSubstring(shown);
    for (const QRegularExpressionMatch& match : identifyTags(shownText.string())) {
        // A tag readable in its own colour is drawn by its text; one drawn over costs a clipped
        // second drawing of its line at every paint.
        const int start = shown.location + int(match.capturedStart());
        const QColor held
            = shownText.attribute(AttributeKey::foregroundColor, int(match.capturedStart())).value<QColor>();
        const QColor drawn = drawnTagColourOf(held);
        if (drawn == held)
            continue;
        selections.append({TextRange {start, shown.location + int(match.capturedEnd()) - start}, drawn});
    }
    return selections;
}

TextAttachmentObject* NotesTextView::attachmentObject() const
{
    return dynamic_cast<TextAttachmentObject*>(
        document()->documentLayout()->handlerForObject(TextAttachmentObject::objectType));
}

void NotesTextView::updateAttachmentSelection()
{
    const QTextCursor cursor = textCursor();
    const TextRange selected {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    if (TextAttachmentObject* attachments = attachmentObject())
        attachments->setHighlightedRange(selected);
    highlightAttachmentCells(selected);
    if (m_selectedCellRange)
        highlightAttachmentCells(*m_selectedCellRange);
    m_selectedCellRange = selected;
}

void NotesTextView::highlightAttachmentCells(TextRange range)
{
    if (range.location > m_storage.length())
        return;
    // Only attachments draw a highlight, so only lines holding one need drawing again.
    for (const TextRange& attachment : m_storage.attachmentRanges()) {
        if (attachment.location >= range.location && attachment.location <= range.end()) {
            document()->markContentsDirty(attachment.location, attachment.length);
        }
    }
}
