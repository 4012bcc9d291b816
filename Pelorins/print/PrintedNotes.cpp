#include "Pelorins/print/PrintedNotes.h"

#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "PelorinsKit/notes/NotesDocumentLayout.h"
#include "PelorinsKit/notes/TextAttachmentObject.h"
#include "PelorinsKit/notes/TextDocumentTextStorage.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

PrintedNotes::PrintedNotes(const AttributedString& notes, const QHash<QString, int>& tagColours, int width,
    QThread* usedOn, std::optional<double> pictureZoom)
    : m_document(layOut(notes, tagColours, width))
{
    if (pictureZoom) {
        if (auto* attachments = dynamic_cast<TextAttachmentObject*>(
                m_document->documentLayout()->handlerForObject(TextAttachmentObject::objectType)))
            attachments->decodePictures(m_document.get(), *pictureZoom);
    }
    for (const auto& [line, checked] : NotesTextView::checklistLines(*m_document))
        m_checkBoxes.append({NotesTextView::checkBoxFrame(*m_document, line.location, 1), checked});
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i)
            m_lines.append(lineOf(block, layout->lineAt(i)));
    }
    m_document->moveToThread(usedOn);
}

std::unique_ptr<QTextDocument> PrintedNotes::layOut(
    const AttributedString& notes, const QHash<QString, int>& tagColours, int width)
{
    auto document = std::make_unique<QTextDocument>();
    // Laid out as the notes editor lays its lines out: Qt's own layout measured the rest of a word
    // longer than a line for each line of it, and took seconds over one of 200,000 characters.
    document->setDocumentLayout(new NotesDocumentLayout(document.get()));
    NotesTextView::setUpDocument(*document);
    document->setPageSize(QSizeF(width, -1));
    // One edit for the text and its tag styles, so that the notes are laid out once, and laid
    // out to be drawn: without the cache each line is shaped again when it is drawn.
    QTextCursor edit(document.get());
    edit.beginEditBlock();
    {
        TextDocumentTextStorage storage(document.get());
        storage.setAttributedString(notes);
        const QList<std::pair<TextRange, QVariantMap>> styles
            = NotesTextView::hashtagStyles(*document, TextRange {0, storage.length()}, tagColours);
        if (!styles.isEmpty())
            storage.addCharacterAttributes(styles);
    }
    withoutLongLinks(*document);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    edit.endEditBlock();
    // Laid out to the end here, on this thread, with nothing left for a timer.
    document->documentLayout()->documentSize();
    return document;
}

void PrintedNotes::withoutLongLinks(QTextDocument& document)
{
    // A PDF holds a link's address once for every piece of a line it is drawn in: an address of
    // 200,000 characters, over thousands of lines, made a file of gigabytes.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor() || format.anchorHref().size() <= longestPrintedLink)
                continue;
            format.setAnchor(false);
            format.clearProperty(QTextFormat::AnchorHref);
            QTextCursor link(&document);
            link.setPosition(fragment.position());
            link.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            link.setCharFormat(format);
        }
    }
}

PrintedNotesMeasure::PartLayout PrintedNotes::measure(
    const AttributedString& notes, const QHash<QString, int>& tagColours, int width)
{
    const std::unique_ptr<QTextDocument> document = layOut(notes, tagColours, width);
    const QAbstractTextDocumentLayout* layout = document->documentLayout();
    PrintedNotesMeasure::PartLayout measured;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* lines = block.layout();
        const double top = lines->position().y();
        for (int i = 0; i < lines->lineCount(); ++i)
            measured.lineBottoms.append(top + lines->lineAt(i).y() + lines->lineAt(i).height());
    }
    const QTextBlock first = document->firstBlock();
    const QTextBlock last = document->lastBlock();
    measured.firstBlockTop = layout->blockBoundingRect(first).top();
    measured.firstBlockTopMargin = first.blockFormat().topMargin();
    measured.lastBlockBottom = layout->blockBoundingRect(last).bottom();
    measured.lastBlockBottomMargin = last.blockFormat().bottomMargin();
    return measured;
}

PrintedNotes::~PrintedNotes() = default;

void PrintedNotes::releaseOn(QThreadPool& pool, std::shared_ptr<const PrintedNotes> notes)
{
    if (!notes || notes.use_count() > 1)
        return;
    // A document belongs to no thread once let go of, so any thread may delete it. Layouts come
    // first.
    notes->m_document->moveToThread(nullptr);
    pool.start([notes = std::move(notes)]() mutable { notes.reset(); }, -1);
}

PrintedNotes::Line PrintedNotes::lineOf(const QTextBlock& block, const QTextLine& line)
{
    Line printed;
    printed.line = line;
    printed.block = block.layout()->position();
    printed.top = printed.block.y() + line.y();
    printed.bottom = printed.top + line.height();
    const int start = line.textStart();
    const int end = start + line.textLength();
    for (QTextBlock::iterator it = block.begin(); !it.atEnd() && !printed.byLayout; ++it) {
        const QTextFragment fragment = it.fragment();
        const int from = std::max(start, fragment.position() - block.position());
        const int to = std::min(end, fragment.position() - block.position() + fragment.length());
        if (from >= to)
            continue;
        const QTextCharFormat format = fragment.charFormat();
        printed.byLayout = format.objectType() != QTextFormat::NoObject || format.isAnchor()
            || format.underlineStyle() != QTextCharFormat::NoUnderline || format.fontStrikeOut()
            || format.fontOverline() || format.background().style() != Qt::NoBrush
            || format.textOutline().style() != Qt::NoPen;
        const std::optional<QBrush> foreground
            = format.foreground().style() != Qt::NoBrush ? std::optional(format.foreground()) : std::nullopt;
        for (const QGlyphRun& glyphs : line.glyphRuns(from, to - from))
            printed.runs.append({glyphs, foreground});
    }
    if (printed.byLayout)
        printed.runs.clear();
    return printed;
}

void PrintedNotes::drawLines(QPainter& painter, double top, double bottom) const
{
    // Lines that touch the part only at its edge belong to the part beyond it.
    constexpr double edge = 1e-3;
    const QPen text = painter.pen();
    // The runs of the lines are drawn as few runs, one for each pen and font, the text's pen
    // first: a PDF writes the whole pen again at each change, and begins each run anew with its
    // font and state, which a line of coloured hash tags did several times a tag. Each glyph keeps
    // its place, the run's glyphs placed from the top left of the notes.
    struct Merged
    {
        std::optional<QBrush> foreground;
        QGlyphRun glyphs;
        QList<quint32> indexes;
        QList<QPointF> positions;
    };
    QList<Merged> merged;
    for (const Line& line : m_lines) {
        if (!(line.bottom > top + edge && line.top < bottom - edge))
            continue;
        if (line.byLayout)
            line.line.draw(&painter, line.block);
        for (const Run& run : line.runs) {
            auto same = std::find_if(merged.begin(), merged.end(), [&](const Merged& each) {
                return each.foreground == run.foreground && each.glyphs.flags() == run.glyphs.flags()
                    && each.glyphs.rawFont() == run.glyphs.rawFont();
            });
            if (same == merged.end())
                same = merged.insert(merged.end(), Merged {run.foreground, run.glyphs, {}, {}});
            same->indexes.append(run.glyphs.glyphIndexes());
            for (const QPointF& position : run.glyphs.positions())
                same->positions.append(line.block + position);
        }
    }
    std::stable_partition(merged.begin(), merged.end(), [](const Merged& each) { return !each.foreground; });
    // As the layout draws a line: the pen of the text's colour, else the painter's.
    for (Merged& each : merged) {
        painter.setPen(each.foreground ? QPen(*each.foreground, 0) : text);
        each.glyphs.setRawData(each.indexes.constData(), each.positions.constData(), int(each.indexes.size()));
        painter.drawGlyphRun(QPointF(), each.glyphs);
    }
    painter.setPen(text);
}
