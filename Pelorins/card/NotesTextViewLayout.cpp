// How much of the notes editor's text is laid out and shown, its height, its zoom and its painting.

#include "Pelorins/card/NotesTextView.h"

#include "Pelorins/card/AnimatedCheckButton.h"
#include "Pelorins/card/ListItemCellDelegate.h"
#include "Pelorins/card/ListItemCellView.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NotesDocumentLayout.h"
#include "PelorinsKit/notes/TextAttachmentObject.h"
#include "PelorinsKit/notes/TextDocumentTextStorage.h"
#include "PelorinsKit/notes/TextMeasures.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextLayout>
#include <QtMath>
#include <cmath>
#include <limits>
#include <ranges>

qreal NotesTextView::shownHeight() const
{
    // A card shows its notes as far as the column measures them; an editor without one all of them.
    return m_parentCell ? heightToFitContainer + verticalInset : std::numeric_limits<qreal>::infinity();
}

int NotesTextView::shownLength() const
{
    const qreal shown = shownHeight();
    if (std::isinf(shown))
        return m_storage.length();
    showEnoughLines();
    // Blocks are laid out as far as they are asked for, never further.
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextBlock block = document()->findBlockByNumber(m_layout->firstLaidOutBlock()); block.isValid();
         block = block.next()) {
        const qreal top = layout->blockBoundingRect(block).top();
        if (!block.isVisible() || top > shown)
            return block.position();
        // A paragraph reaching far below the card has lines only as far down as the card shows, or
        // as far as a caret below it was: those starting below the card are not shown.
        if (const QTextLayout* lines = block.layout(); lines->lineCount() > 0) {
            const auto numbers = std::views::iota(0, lines->lineCount());
            const auto below = std::ranges::partition_point(
                numbers, [&](int number) { return top + lines->lineAt(number).y() <= shown; });
            if (below != numbers.end())
                return block.position() + lines->lineAt(*below).textStart();
            const QTextLine last = lines->lineAt(lines->lineCount() - 1);
            if (last.textStart() + last.textLength() < block.length() - 1)
                return block.position() + last.textStart() + last.textLength();
        }
    }
    return m_storage.length();
}

void NotesTextView::hideLinesBelowShown(int from, int added)
{
    // Told before the layout hears of the change. Qt's layout walks every line after a change,
    // however far below: in a card, lines far below what it shows are hidden from it, so that a
    // keystroke costs what its line costs. The first lines stay shown, enough of them to reach
    // past the card's foot (showEnoughLines).
    const int blocks = document()->blockCount();
    const int blocksBefore = std::exchange(m_blockCount, blocks);
    if (std::isinf(shownHeight()) || (blocks <= m_shownBlocks && blocksBefore <= m_shownBlocks))
        return;
    // Lines moved across the limit by lines added or removed above it, and the lines changed.
    const int moved = std::abs(blocks - blocksBefore);
    const int changedFrom = document()->findBlock(from).blockNumber();
    const int changedTo = document()->findBlock(std::min(from + added, document()->characterCount() - 1)).blockNumber();
    // Lines changed below the limit move none across it (notes put in at the end of long ones).
    const bool below = changedFrom >= m_shownBlocks;
    const int first = below ? changedFrom : std::max(0, std::min(changedFrom, m_shownBlocks - moved));
    const int last = below ? changedTo : std::max(changedTo, m_shownBlocks + moved);
    // Lines coming into view were never laid out: the layout is told to lay them out with the change.
    int shownFrom = -1;
    int shownTo = -1;
    for (QTextBlock block = document()->findBlockByNumber(first); block.isValid() && block.blockNumber() <= last;
         block = block.next()) {
        const bool visible = block.blockNumber() < m_shownBlocks;
        if (visible && !block.isVisible()) {
            if (shownFrom < 0)
                shownFrom = block.position();
            shownTo = block.position() + block.length();
        }
        block.setVisible(visible);
    }
    if (shownFrom >= 0) {
        ++m_programmaticDepth;
        document()->markContentsDirty(shownFrom, std::min(shownTo, document()->characterCount()) - shownFrom);
        --m_programmaticDepth;
    }
}

void NotesTextView::showEnoughLines() const
{
    if (std::isinf(shownHeight()))
        return;
    if (m_shownBlocks >= document()->blockCount())
        return;
    const QTextBlock last = document()->findBlockByNumber(m_shownBlocks - 1);
    if (last.isVisible() && document()->documentLayout()->blockBoundingRect(last).top() > shownHeight())
        return;
    // Lines lower than usual (pictures, small type): twice as many are shown, once a call, as the
    // layout may not have heard of the last change yet.
    const QTextBlock first = last.next();
    m_shownBlocks *= 2;
    QTextBlock block = first;
    for (; block.isValid() && block.blockNumber() < m_shownBlocks; block = block.next())
        block.setVisible(true);
    const int end = block.isValid() ? block.position() : document()->characterCount();
    ++m_programmaticDepth;
    document()->markContentsDirty(first.position(), end - first.position());
    --m_programmaticDepth;
}

qreal NotesTextView::shownLinesBottom(int blocks) const
{
    // As heightToFit measures: without the spacing after the last paragraph. Lines below are not
    // laid out for it.
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const qreal shown = shownHeight();
    showEnoughLines();
    qreal bottom = verticalInset;
    const int first = m_layout->firstLaidOutBlock();
    for (QTextBlock block = document()->findBlockByNumber(first);
         block.isValid() && block.isVisible() && block.blockNumber() - first < blocks; block = block.next()) {
        const qreal top = layout->blockBoundingRect(block).top();
        if (top > shown)
            break;
        const QTextLayout* lines = block.layout();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const qreal lineBottom = top + line.y() + line.height();
            if (lineBottom > shown)
                break;
            bottom = std::max(bottom, lineBottom);
        }
    }
    return bottom;
}

TextRange NotesTextView::shownRange() const
{
    const int from = document()->findBlockByNumber(m_layout->firstLaidOutBlock()).position();
    return TextRange {from, std::max(0, shownLength() - from)};
}

int NotesTextView::intrinsicHeight() const
{
    // The bottom of the last line shown, and the inset below it; as high as the first lines are
    // while the lines shown are lower ones.
    const qreal bottom = linesScrolled() && m_linesBottomAtTop ? *m_linesBottomAtTop : shownLinesBottom();
    return std::max(qCeil(bottom + verticalInset), minimumHeight);
}

bool NotesTextView::holdsLinesBelowShown() const
{
    // The layout stops at the first line starting below, within a paragraph too, whose text then
    // goes on past its last line laid out; the lines after it start where it would.
    if (document()->pageSize().isNull())
        return false;
    const QTextBlock last = document()->lastBlock();
    if (document()->documentLayout()->blockBoundingRect(last).top() > shownHeight())
        return true;
    const QTextLayout* lines = last.layout();
    if (lines->lineCount() == 0)
        return false;
    const QTextLine end = lines->lineAt(lines->lineCount() - 1);
    return end.textStart() + end.textLength() < last.length() - 1;
}

std::optional<qreal> NotesTextView::heightToFitLaidOut(qreal width, bool firstLineOnly) const
{
    // Laid out at the measure's width, in a card that lays its lines out as far as the measure
    // does.
    if (!m_parentCell || document()->pageSize().isNull() || !qFuzzyCompare(document()->textWidth(), width))
        return std::nullopt;
    // Notes of one line are their own first line: a collapsed card shows them whole.
    const QTextBlock first = document()->begin();
    const bool firstOnly = firstLineOnly && first.next().isValid();
    // Lower lines laid out in place of the first ones tell nothing of them: what they told is kept.
    if (linesScrolled())
        return firstOnly ? std::nullopt : m_measuredAtTop;
    // The measure gives an empty text the least height.
    if (m_storage.length() == 0 || (firstOnly && first.length() == 1))
        return qreal(minimumHeight);
    const int blocks = firstOnly ? 1 : std::numeric_limits<int>::max();
    // Pictures and link cards are sized by the measure from what they hold: they must have the
    // size here that it gives them. A collapsed card's first line is measured as stored, where a
    // picture holds nothing yet.
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextBlock block = first; block.isValid() && block.isVisible() && block.blockNumber() < blocks
         && layout->blockBoundingRect(block).top() <= shownHeight();
         block = block.next()) {
        if (!block.text().contains(QChar::ObjectReplacementCharacter))
            continue;
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (format.objectType() != TextAttachmentObject::objectType)
                continue;
            const QVariant attachment = format.property(TextDocumentTextStorage::characterAttributesProperty)
                                            .toMap()
                                            .value(AttributeKey::attachment);
            if (firstOnly || attachment.typeId() != qMetaTypeId<TextAttachment>() || !attachmentObject()
                || attachmentObject()->intrinsicSize(document(), fragment.fragment().position(), format)
                    != heightToFitAttachmentSize(attachment.value<TextAttachment>(), width))
                return std::nullopt;
        }
    }
    // The measure's lines start at the top, without the inset, and it adds as much as the insets
    // above and below take.
    const qreal linesHeight = shownLinesBottom(blocks) - verticalInset;
    return std::max(linesHeight + 2 * verticalInset, qreal(minimumHeight));
}

QSize NotesTextView::sizeHint() const
{
    return QSize(QTextEdit::sizeHint().width(), qCeil(intrinsicHeight() * m_scale));
}

void NotesTextView::setScale(qreal scale)
{
    if (scale == m_scale || !(scale > 0))
        return;
    m_scale = scale;
    if (m_scale == 1.0) {
        setLineWrapMode(QTextEdit::WidgetWidth);
    } else {
        setLineWrapMode(QTextEdit::FixedPixelWidth);
        setLineWrapColumnOrWidth(qRound(viewport()->width() / m_scale));
    }
    layoutCheckButtons();
    updateGeometry();
    viewport()->update();
}

void NotesTextView::resizeEvent(QResizeEvent* event)
{
    // The resize sent as the editor is shown tells no old size, and QTextEdit lays every line out
    // anew for it; lines laid out at this width already (layoutCheckButtons() lays them out before
    // the editor is shown) keep their layout.
    const bool laidOutAtThisWidth
        = !event->oldSize().isValid() && m_scale == 1.0 && document()->pageSize() == QSizeF(viewport()->width(), -1);
    QResizeEvent resize(event->size(), laidOutAtThisWidth ? event->size() : event->oldSize());
    QTextEdit::resizeEvent(&resize);
    if (m_scale != 1.0)
        setLineWrapColumnOrWidth(qRound(viewport()->width() / m_scale));
    // Lines wrap anew at another width, and their boxes follow them.
    if (event->size().width() != event->oldSize().width())
        layoutCheckButtons();
}

void NotesTextView::keepShapesOfChangedLines(int from, int added)
{
    // Told before the layout hears of the change: the lines a card shows keep the glyphs their
    // layout shapes, so that their first paint shapes none again. An editor without a card shows
    // all of its lines, and they keep theirs as they are painted.
    if (std::isinf(shownHeight()))
        return;
    // The lines shown are those from the first one laid out to some way below the last one: a
    // change of the whole notes leaves the rest alone.
    const int first = m_layout->firstLaidOutBlock();
    const int last = first + std::min(m_shownBlocks, m_layout->endOfLaidOutBlocks() - first + 256);
    QTextBlock block = document()->findBlock(from);
    if (block.blockNumber() < first)
        block = document()->findBlockByNumber(first);
    for (; block.isValid() && block.blockNumber() < last && block.position() <= from + added; block = block.next())
        if (QTextLayout* lines = block.layout(); !lines->cacheEnabled())
            lines->setCacheEnabled(true);
}

void NotesTextView::keepShapesOfLinesIn(const QRect& area) const
{
    // Qt shapes a line's text again for every paint unless its block keeps the glyphs: a card
    // repainted on each keystroke shaped every line it shows each time. Only the lines painted
    // keep them, so a long note costs what it shows.
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const qreal bottom = (area.bottom() + 1) / m_scale + verticalScrollBar()->value();
    for (QTextBlock block = document()->findBlockByNumber(m_layout->firstLaidOutBlock());
         block.isValid() && block.isVisible(); block = block.next()) {
        if (layout->blockBoundingRect(block).top() > bottom)
            break;
        if (QTextLayout* lines = block.layout(); !lines->cacheEnabled())
            lines->setCacheEnabled(true);
    }
}

void NotesTextView::paintEvent(QPaintEvent* event)
{
    keepShapesOfLinesIn(event->rect());
    if (m_scale == 1.0 && m_alphaValue >= 1.0) {
        // The tags drawn over are the editor's extra selections for this paint only: held by it,
        // each one's cursor was moved at every insertion into the document. Their coming and
        // going asks for no paint of their lines.
        const QList<ExtraSelection> tags = tagsDrawnOver();
        if (tags.isEmpty()) {
            paintPartsApart(event);
            return;
        }
        QObject* control = nullptr;
        for (QObject* child : children())
            if (child->inherits("QWidgetTextControl"))
                control = child;
        const auto quietly = [&](const QList<ExtraSelection>& selections) {
            const QSignalBlocker quiet(control);
            setExtraSelections(selections);
        };
        quietly(tags);
        paintPartsApart(event);
        quietly({});
        return;
    }
    paintScaledOrFaded(event);
}

void NotesTextView::paintPartsApart(QPaintEvent* event)
{
    // The finds a search keystroke changed ask for small places on many lines. Drawn in one go,
    // every letter of the lines between them went through the region's clip; drawn a row of
    // places at a time, each line is drawn once, under the clip of its own places only.
    const QRegion& region = event->region();
    if (region.rectCount() <= 1) {
        QTextEdit::paintEvent(event);
        return;
    }
    QRegion row;
    const auto paintRow = [&] {
        QPaintEvent rowEvent(row);
        QTextEdit::paintEvent(&rowEvent);
        row = QRegion();
    };
    for (const QRect& part : region) {
        if (!row.isEmpty() && (part.top() != row.boundingRect().top() || part.bottom() != row.boundingRect().bottom()))
            paintRow();
        row += part;
    }
    paintRow();
}

void NotesTextView::setFaded(qreal alpha, const QRegion& whole)
{
    const QRegion unfaded = alpha < 1.0 ? whole.translated(-viewport()->pos()) : QRegion();
    if (alpha == m_alphaValue && unfaded == m_unfaded)
        return;
    m_alphaValue = alpha;
    m_unfaded = unfaded;
    for (QAbstractButton* button : std::as_const(m_checkButtons))
        if (auto* box = qobject_cast<AnimatedCheckButton*>(button))
            box->setOpacity(alpha);
    viewport()->update();
}

void NotesTextView::paintScaledOrFaded(QPaintEvent* event)
{
    QPainter painter(viewport());
    if (m_alphaValue >= 1.0) {
        drawDocument(painter, event->rect());
        return;
    }
    // Faded notes are drawn whole into a picture of what is repainted, and the picture at the
    // fade's opacity, as a view fades. Text drawn at an opacity of the painter's takes Qt's slow
    // way for every letter, which hands larger letters to the program-wide thread pool and
    // waits for it. The hashtags are drawn again whole over their faded selves, one simple clip
    // each: text clipped to a region with holes in it costs several times as much to draw.
    const QRect area = event->rect();
    const qreal ratio = viewport()->devicePixelRatioF();
    QImage faded(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    faded.setDevicePixelRatio(ratio);
    faded.fill(Qt::transparent);
    {
        QPainter picture(&faded);
        picture.translate(-area.topLeft());
        drawDocument(picture, area);
    }
    painter.setOpacity(m_alphaValue);
    painter.drawImage(area.topLeft(), faded);
    painter.setOpacity(1.0);
    for (const QRect& tag : m_unfaded) {
        const QRect drawn = tag & event->rect();
        if (drawn.isEmpty())
            continue;
        painter.setClipRect(drawn);
        drawDocument(painter, drawn);
    }
}

void NotesTextView::drawDocument(QPainter& painter, const QRectF& area)
{
    // As the editor draws it: text, selection, extra selections and, while editing, the caret.
    painter.save();
    painter.scale(m_scale, m_scale);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.clip = area.adjusted(-1, -1, 1, 1);
    context.clip = QRectF(context.clip.topLeft() / m_scale, context.clip.size() / m_scale);
    for (const QTextEdit::ExtraSelection& extra : tagsDrawnOver())
        context.selections.append({extra.cursor, extra.format});
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        QTextCharFormat selected;
        selected.setBackground(palette().brush(QPalette::Highlight));
        selected.setForeground(palette().brush(QPalette::HighlightedText));
        context.selections.append({cursor, selected});
    }
    if (hasFocus() && !isReadOnly())
        context.cursorPosition = cursor.position();
    painter.setClipRect(context.clip, Qt::IntersectClip);
    document()->documentLayout()->draw(&painter, context);
    painter.restore();
}

bool NotesTextView::lineShown(const QTextCursor& cursor) const
{
    const QTextBlock block = cursor.block();
    const int number = block.blockNumber();
    if (number < m_layout->firstLaidOutBlock() || number >= m_layout->endOfLaidOutBlocks())
        return false;
    const QTextLine line = block.layout()->lineForTextPosition(cursor.positionInBlock());
    if (!line.isValid())
        return false;
    // Lines of a paragraph shown from a line down it may lie above the top.
    const qreal top = m_layout->blockBoundingRect(block).top() + line.y();
    if (top < 0)
        return false;
    const qreal foot = linesScrolled() && m_linesBottomAtTop ? *m_linesBottomAtTop : shownHeight();
    return top + line.height() <= foot;
}

void NotesTextView::keepCaretShown()
{
    if (!m_isFirstResponder || !m_parentCell || std::isinf(shownHeight()))
        return;
    if (!lineShown(textCursor()) || showsRoomBelowEnd())
        layOutLinesAround(textCursor());
    // The column scrolls once the card has its height and place.
    if (std::exchange(m_showingCaretInColumn, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_showingCaretInColumn = false;
            showCaretInColumn();
        },
        Qt::QueuedConnection);
}

void NotesTextView::layOutLinesAround(const QTextCursor& cursor)
{
    const QTextBlock caretBlock = cursor.block();
    const int number = caretBlock.blockNumber();
    // The layout stops at the first hidden line: enough lines below the caret are shown.
    if (number + 128 > m_shownBlocks) {
        // Counted here: a block finds its number from the start.
        QTextBlock block = document()->findBlockByNumber(m_shownBlocks);
        for (; block.isValid() && m_shownBlocks < number + 256; block = block.next(), ++m_shownBlocks)
            block.setVisible(true);
        m_shownBlocks = number + 256;
    }
    if (number < m_layout->firstLaidOutBlock()) {
        layOutLinesFrom(number);
        return;
    }
    // The caret's line goes at the foot, the lines above it filling the card: its line and those
    // above are laid out for it, and kept; in a paragraph reaching below the card, a card's height
    // of lines below it too, which the caret moving on down finds laid out.
    const qreal foot = linesScrolled() && m_linesBottomAtTop ? *m_linesBottomAtTop : shownLinesBottom();
    m_layout->blockHeight(caretBlock, m_layout->laidOutHeight(), cursor.positionInBlock());
    const QTextLine line = caretBlock.layout()->lineForTextPosition(cursor.positionInBlock());
    if (!line.isValid()) {
        if (number != m_layout->firstLaidOutBlock())
            layOutLinesFrom(number);
        return;
    }
    // Above the line its paragraph is shown from: the caret's line goes at the top.
    if (number == m_layout->firstLaidOutBlock() && line.lineNumber() < m_layout->firstShownLine()) {
        layOutLinesFrom(number, line.lineNumber());
        return;
    }
    qreal height = verticalInset + line.y() + line.height();
    // The paragraph reaches from its top past the foot to the caret's line: it is shown from the
    // line that puts the caret's line at the foot.
    if (height > foot) {
        const QTextLayout* lines = caretBlock.layout();
        const qreal bottom = verticalInset + line.y() + line.height();
        int top = line.lineNumber();
        while (top > 0 && bottom - lines->lineAt(top - 1).y() <= foot)
            --top;
        layOutLinesFrom(number, top);
        while (!lineShown(cursor) && top < line.lineNumber())
            layOutLinesFrom(number, ++top);
        return;
    }
    int first = number;
    int firstLine = 0;
    for (QTextBlock block = caretBlock.previous(); block.isValid(); block = block.previous()) {
        const qreal between = std::max(block.next().blockFormat().topMargin(), block.blockFormat().bottomMargin());
        const qreal blockHeight = m_layout->blockHeight(block, m_layout->laidOutHeight());
        if (height + between + blockHeight <= foot) {
            height += between + blockHeight;
            first = block.blockNumber();
            continue;
        }
        // A paragraph taller than the card above the caret's line (the caret went on past its
        // end) shows the lines of its foot that fit: it is laid out whole for them.
        if (blockHeight > foot) {
            const qreal whole = m_layout->blockHeight(block, m_layout->laidOutHeight(), block.length() - 1);
            const QTextLayout* lines = block.layout();
            int top = lines->lineCount();
            while (top > 0 && height + between + whole - lines->lineAt(top - 1).y() <= foot)
                --top;
            if (top < lines->lineCount()) {
                first = block.blockNumber();
                firstLine = top;
            }
        }
        break;
    }
    layOutLinesFrom(first, firstLine);
    // Lines measured apart may end lower together (spacing rounded once more): a line fewer above.
    while (!lineShown(cursor) && first < number) {
        if (firstLine > 0 && firstLine + 1 < document()->findBlockByNumber(first).layout()->lineCount()) {
            ++firstLine;
        } else {
            ++first;
            firstLine = 0;
        }
        layOutLinesFrom(first, firstLine);
    }
}

bool NotesTextView::showsRoomBelowEnd() const
{
    // Lines above the top, the end of the text shown and room below it: the text above moves down
    // into it (text taken away below the lines shown, a long selection replaced by a letter).
    if (!linesScrolled() || m_layout->endOfLaidOutBlocks() < document()->blockCount())
        return false;
    const QTextLayout* lastLines = document()->lastBlock().layout();
    const QTextLine lastLine = lastLines->lineCount() > 0 ? lastLines->lineAt(lastLines->lineCount() - 1) : QTextLine();
    if (!lastLine.isValid() || lastLine.textStart() + lastLine.textLength() < document()->lastBlock().length() - 1)
        return false;
    const qreal foot = m_linesBottomAtTop ? *m_linesBottomAtTop : shownHeight();
    return shownLinesBottom() + fontMetrics().height() < foot;
}

bool NotesTextView::linesScrolled() const
{
    return m_layout->firstLaidOutBlock() > 0 || m_layout->firstShownLine() > 0;
}

void NotesTextView::layOutLinesFrom(int block, int line)
{
    const std::pair before {m_layout->firstLaidOutBlock(), m_layout->firstShownLine()};
    if (!linesScrolled() && (block > 0 || line > 0)) {
        m_linesBottomAtTop = shownLinesBottom();
        m_measuredAtTop = heightToFitLaidOut(document()->textWidth(), false);
        m_shownLengthAtTop = shownLength();
    }
    const int heightBefore = intrinsicHeight();
    // Lines shown since they were last laid out are laid out too.
    m_layout->setFirstLaidOutBlock(block, line);
    if (std::pair(m_layout->firstLaidOutBlock(), m_layout->firstShownLine()) == before)
        return;
    if (!linesScrolled()) {
        m_linesBottomAtTop.reset();
        m_measuredAtTop.reset();
    }
    layoutCheckButtons();
    applyExtraSelections();
    viewport()->update();
    // Back at the top, the card takes the height its first lines give it now.
    if (intrinsicHeight() != heightBefore)
        updateCellHeight();
}

void NotesTextView::showCaretInColumn()
{
    if (!m_isFirstResponder || !m_parentCell || !m_parentCell->delegate() || !lineShown(textCursor()))
        return;
    const QRect caret = cursorRect();
    m_parentCell->delegate()->scrollToShow(
        viewport(), QRectF(QPointF(caret.topLeft()) * m_scale, QSizeF(caret.size()) * m_scale).toAlignedRect());
}

void NotesTextView::moveCaretByPage(bool down, bool select)
{
    // A page is what the column shows of the card.
    const QRect visible = viewport()->visibleRegion().boundingRect();
    const qreal page = (visible.isEmpty() ? viewport()->height() : visible.height()) / m_scale;
    QTextCursor cursor = textCursor();
    const QTextCursor::MoveMode mode = select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    for (qreal moved = 0; moved < page;) {
        const QTextLine line = cursor.block().layout()->lineForTextPosition(cursor.positionInBlock());
        if (!cursor.movePosition(down ? QTextCursor::Down : QTextCursor::Up, mode))
            break;
        moved += line.isValid() ? line.height() : fontMetrics().height();
        if (!lineShown(cursor))
            layOutLinesAround(cursor);
    }
    // Nothing further down or up: the end or the start of the notes.
    if (cursor.position() == textCursor().position())
        cursor.movePosition(down ? QTextCursor::End : QTextCursor::Start, mode);
    setTextCursor(cursor);
}
