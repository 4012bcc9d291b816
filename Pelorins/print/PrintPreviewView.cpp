/*
 * Lays a board's stages and cards out on a grid of paper-sized pages and paints that grid, zoomed,
 * as a print preview. A layout runs clearGrid, then measureCards to fill the notes cache, then
 * walkStage over each stage with placeSlices recording every card's slices and adding pages, then
 * finishLayout to number the pages, set their rects and header stages and resize the widget. Notes
 * measures and their sources are cached per card and dropped when a card changes. Changes of the
 * board's objects come through its context's objectDidChange signal and are either merged into one
 * deferred layout or queued while layout is held.
 */
#include "Pelorins/print/PrintPreviewView.h"

#include "Pelorins/print/PrintInfo.h"
#include "Pelorins/print/PrintableItemCellView.h"
#include "Pelorins/print/PrintablePageRenderer.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/NotificationName.h"
#include "Platform/core/NotificationCenter.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"

#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>
#include <utility>

const QString PrintPreviewView::paperTooSmallMessage
    = QStringLiteral("This paper is too small for cards of this size.");
const QString PrintPreviewView::noCardsMessage = QStringLiteral("This board has no cards to print.");
const QString PrintPreviewView::boardDeletedMessage = QStringLiteral("This board was deleted.");

namespace {

// setMagnification clamps into these bounds, so a Ctrl+wheel notch at 8 leaves it at 8.
constexpr double minimumMagnification = 0.125;
constexpr double maximumMagnification = 8;

} // namespace

PrintPreviewView::PrintPreviewView(PrintInfo& printInfo, QWidget* parent)
    : QWidget(parent)
    , m_printInfo(printInfo)
    , m_renderer(std::make_unique<PrintablePageRenderer>(*this))
{
    // One empty strip for the first layout; readPrintInfo has to come before the resize, since
    // canvasSize reads m_paperSize.
    m_pages.append(QList<PrintablePageBox>());
    readPrintInfo();
    resize(canvasSize().toSize());
    // Grey around the white sheets, as the paper lies on a desk.
    setAutoFillBackground(true);
    QPalette desk = palette();
    desk.setColor(QPalette::Window, QColor(0xe4, 0xe4, 0xe4));
    setPalette(desk);
}

PrintPreviewView::~PrintPreviewView() = default;

void PrintPreviewView::setKanban(Kanban* kanban)
{
    // Drops every connection from the old context to this view, the destroyed handler included, so
    // a former board's context can neither rebuild nor clear the new board; the QPointer is null
    // if that context is gone already.
    if (m_contextConnection)
        disconnect(m_contextConnection, nullptr, this, nullptr);
    m_kanban = kanban;
    m_contextConnection = nullptr;
    // A board without a context is kept and laid out, but none of its changes are followed.
    if (kanban && kanban->managedObjectContext()) {
        ManagedObjectContext* context = kanban->managedObjectContext();
        m_contextConnection = context;
        connect(context, &ManagedObjectContext::objectDidChange, this, &PrintPreviewView::boardObjectChanged);
        // The board goes with its context: nothing of it is drawn or placed after that, and
        // nothing new is made, since the context may go as the program ends.
        connect(context, &QObject::destroyed, this, [this] {
            // With no board, stages() is empty, so the new layout has no cards and emptyMessage
            // gives an empty string.
            m_kanban = nullptr;
            forgetMeasures();
            m_renderer->forgetAll();
            layoutPages();
        });
    }
}

void PrintPreviewView::setHeightMeasure(HeightMeasure measure)
{
    // The pages stay as they are until the next layout, which measures with the new function.
    m_measure = std::move(measure);
    forgetMeasures();
}

void PrintPreviewView::buildPages()
{
    layoutPages();
    // Removed first, so that calling buildPages again leaves one handler rather than two.
    NotificationCenter::shared().removeObserver(this, NotificationName::PrintInfoChanged);
    NotificationCenter::shared().addObserver(this, NotificationName::PrintInfoChanged,
        [this](const NotificationCenter::Notification&) { printInfoChanged(); });
}

// The measures come before the walk, so that walkStage mostly reads heights already cached; a walk
// with no `until` visits every printed card.
void PrintPreviewView::layoutPages()
{
    // Laying out afresh gives the same grid as a new preview at this scale would.
    clearGrid();
    measureCards();
    for (KanbanColumn* stage : stages())
        walkStage(stage, nullptr, [this](ListItem* card, const Placement& placement) { placeSlices(card, placement); });
    finishLayout();
}

void PrintPreviewView::updatePageFrames()
{
    readPrintInfo();
    // Another paper can change the room on a page and the stages per strip, so cards are placed
    // again rather than left past a smaller page's footer.
    layoutPages();
}

void PrintPreviewView::printInfoChanged()
{
    updatePageFrames();
}

void PrintPreviewView::readPrintInfo()
{
    m_paperSize = m_printInfo.paperSize();
    m_imageablePageBounds = m_printInfo.imageablePageBounds().size();
}

void PrintPreviewView::placeCard(ListItem* card)
{
    // A card's place depends on the heights of all cards above it in its stage, so the stage is
    // walked from its top as far as this card; only this card's slices are replaced.
    KanbanColumn* stage = card ? card->column() : nullptr;
    if (!stage || !stages().contains(stage))
        return;
    walkStage(stage, card, [this, card](ListItem* placed, const Placement& placement) {
        if (placed == card)
            placeSlices(card, placement);
    });
    finishLayout();
}

PrintPreviewView::Position PrintPreviewView::position(ListItem* card) const
{
    KanbanColumn* stage = card ? card->column() : nullptr;
    if (!stage || !stages().contains(stage))
        return {};
    // Stays all zero for a card not on the printed board, or when the paper is too small and
    // walkStage visits nothing.
    Position found;
    walkStage(stage, card, [&](ListItem* placed, const Placement& placement) {
        if (placed == card)
            found = placement.position;
    });
    return found;
}

void PrintPreviewView::addPage(int strip)
{
    // Missing strips are added empty; a new page's row is its index in its strip.
    while (m_pages.size() <= strip)
        m_pages.append(QList<PrintablePageBox>());
    PrintablePageBox page;
    page.strip = strip;
    page.row = int(m_pages[strip].size());
    m_pages[strip].append(page);
}

QList<PrintSlice> PrintPreviewView::cellViewsOnPage() const
{
    QList<PrintSlice> all;
    for (ListItem* card : m_placedCards)
        all.append(m_slices.value(card));
    return all;
}

QList<PrintSlice> PrintPreviewView::slicesOf(ListItem* card) const
{
    return m_slices.value(card);
}

QList<PrintSlice> PrintPreviewView::slicesOnPage(const PrintablePageBox& page) const
{
    // Indexed once per layout, so that printing every page costs as much as the pages hold.
    if (!m_slicesByPageValid) {
        m_slicesByPage.clear();
        for (ListItem* card : m_placedCards) {
            for (const PrintSlice& slice : m_slices.value(card)) {
                while (m_slicesByPage.size() <= slice.strip)
                    m_slicesByPage.append(QList<QList<PrintSlice>>());
                QList<QList<PrintSlice>>& strip = m_slicesByPage[slice.strip];
                while (strip.size() <= slice.page)
                    strip.append(QList<PrintSlice>());
                strip[slice.page].append(slice);
            }
        }
        m_slicesByPageValid = true;
    }
    if (page.strip < 0 || page.strip >= m_slicesByPage.size() || page.row < 0
        || page.row >= m_slicesByPage.at(page.strip).size())
        return {};
    return m_slicesByPage.at(page.strip).at(page.row);
}

double PrintPreviewView::pageCapacity() const
{
    // The footer is unscaled and the header band is scaled; the band is taken off every page's
    // capacity, repeated or not. Example: printable height 720 at scale 0.75 gives 720 - 20 - 30 =
    // 670.
    return printableRect().height() - footerHeight - headerHeight * m_itemScale;
}

QRectF PrintPreviewView::printableRect() const
{
    // Centred on the paper and never larger than it. Example: paper 612×792 with imageable 576×756
    // gives (18, 18, 576, 756).
    const double width = std::min(m_imageablePageBounds.width(), m_paperSize.width());
    const double height = std::min(m_imageablePageBounds.height(), m_paperSize.height());
    return QRectF((m_paperSize.width() - width) / 2, (m_paperSize.height() - height) / 2, width, height);
}

int PrintPreviewView::pageCount() const
{
    int count = 0;
    for (const QList<PrintablePageBox>& strip : m_pages)
        count += int(strip.size());
    return count;
}

QString PrintPreviewView::emptyMessage() const
{
    // A deleted board is reported before a paper too small, and without pages and with a paper
    // that holds cards, the board has none to print.
    if (!m_kanban || pageCount() > 0)
        return QString();
    if (m_kanban->isDeleted())
        return boardDeletedMessage;
    return canPaginate() ? noCardsMessage : paperTooSmallMessage;
}

bool PrintPreviewView::knowsPageRange(int& location, int& length) const
{
    // Always known: with no pages the length is 0.
    location = 1;
    length = pageCount();
    return true;
}

const PrintablePageBox* PrintPreviewView::page(int pageNumber) const
{
    // Pages are numbered down each strip, then across strips, as finishLayout numbers them.
    // Example: strips of 3 and 2 pages make page 4 strip 1, row 0.
    int number = 1;
    for (const QList<PrintablePageBox>& strip : m_pages) {
        if (pageNumber >= number && pageNumber < number + strip.size())
            return &strip.at(pageNumber - number);
        number += int(strip.size());
    }
    return nullptr;
}

QRectF PrintPreviewView::rectForPage(int pageNumber) const
{
    const PrintablePageBox* found = page(pageNumber);
    // An unknown page number gives a 300×300 rect at the origin.
    return found ? found->frame : QRectF(0, 0, 300, 300);
}

QSizeF PrintPreviewView::canvasSize() const
{
    if (m_pages.isEmpty())
        return {2 * canvasPadding, 2 * canvasPadding};
    const qsizetype strips = m_pages.size();
    qsizetype rows = 0;
    for (const QList<PrintablePageBox>& strip : m_pages)
        rows = std::max(rows, strip.size());
    // Width counts every strip and height the longest strip. Example: 2 strips of 612×792 paper,
    // the longer with 3 pages, give (2·612 + 10 + 20) × (3·792 + 20 + 20) = 1254 × 2436.
    const double width = strips * m_paperSize.width() + (strips - 1) * pageSpacing;
    const double height = rows > 0 ? rows * m_paperSize.height() + (rows - 1) * pageSpacing : 0;
    return {width + 2 * canvasPadding, height + 2 * canvasPadding};
}

void PrintPreviewView::renderPage(QPainter& painter, const PrintablePageBox& page, bool inPreview) const
{
    m_renderer->render(painter, page, inPreview);
}

void PrintPreviewView::setMagnification(double magnification)
{
    // The widget is resized to the zoomed canvas so that an enclosing scroll area sees its new
    // size.
    m_magnification = std::clamp(magnification, minimumMagnification, maximumMagnification);
    resize((canvasSize() * m_magnification).toSize());
    update();
}

QList<KanbanColumn*> PrintPreviewView::columnsOnPage(const PrintablePageBox& page) const
{
    const QList<KanbanColumn*> all = stages();
    const int perStrip = stagesPerStrip();
    // A page outside the strips falls back to strip 0's stages.
    const int strip = page.strip < m_pages.size() ? page.strip : 0;
    return all.mid(qsizetype(strip) * perStrip, perStrip);
}

QList<KanbanColumn*> PrintPreviewView::stages() const
{
    // A deleted board gives no stages, so nothing of it is placed.
    return m_kanban && !m_kanban->isDeleted() ? m_kanban->column() : QList<KanbanColumn*>();
}

QList<ListItem*> PrintPreviewView::printedCards(KanbanColumn* stage) const
{
    QList<ListItem*> cards;
    for (ListItem* card : stage->item()) {
        // Cards waiting to be deleted are off the board already.
        if (!card->isDeleted() && !card->toBeDeleted())
            cards.append(card);
    }
    return cards;
}

int PrintPreviewView::stagesPerStrip() const
{
    // One rule for placing stages and for their headers; a stage wider than the page gets a
    // strip of its own and is cut at the page's edge.
    const double stageWidth = columnWidth * m_itemScale;
    // A zero, negative or NaN width still gives one stage per strip. Example: printable width 576
    // at scale 0.75 fits floor(576 / 225) = 2.
    if (!(stageWidth > 0))
        return 1;
    return std::max(1, int(std::floor(printableRect().width() / stageWidth)));
}

std::pair<int, double> PrintPreviewView::stagePlace(int stageIndex) const
{
    const int perStrip = stagesPerStrip();
    // Example: stage 5 with 2 per strip lies in strip 2, at x = 1 · 300 · 0.75 = 225.
    return {stageIndex / perStrip, (stageIndex % perStrip) * columnWidth * m_itemScale};
}

const std::optional<PrintedNotesMeasure>& PrintPreviewView::notesMeasure(ListItem* card) const
{
    // A card without notes is cached as none too, so it is not measured again until forgotten.
    auto cached = m_cachedItemHeights.constFind(card);
    if (cached != m_cachedItemHeights.constEnd())
        return *cached;
    return *m_cachedItemHeights.insert(card, measured(card));
}

std::optional<PrintedNotesMeasure> PrintPreviewView::measured(ListItem* card) const
{
    // An injected measure records no source, so notesSourceOf decodes such a card again when it is
    // drawn.
    if (m_measure) {
        const std::optional<double> height = m_measure(card);
        return height ? std::optional(PrintedNotesMeasure(*height)) : std::nullopt;
    }
    std::optional<PrintableItemCellView::NotesSource> source = PrintableItemCellView::notesSource(card);
    if (!source)
        return std::nullopt;
    PrintedNotesMeasure measure = PrintableItemCellView::measureNotes(*source);
    m_measuredSources.insert(card, std::move(*source));
    return measure;
}

std::optional<PrintableItemCellView::NotesSource> PrintPreviewView::notesSourceOf(ListItem* card) const
{
    // Measured first, as the pages were placed.
    notesMeasure(card);
    auto measured = m_measuredSources.constFind(card);
    if (measured != m_measuredSources.constEnd())
        return *measured;
    return PrintableItemCellView::notesSource(card);
}

void PrintPreviewView::forgetMeasures()
{
    m_cachedItemHeights.clear();
    m_measuredSources.clear();
}

std::optional<double> PrintPreviewView::notesHeightOf(ListItem* card) const
{
    const std::optional<PrintedNotesMeasure>& measure = notesMeasure(card);
    return measure ? std::optional(measure->height()) : std::nullopt;
}

void PrintPreviewView::measureCards()
{
    // Cards are then measured one at a time, through notesMeasure, as walkStage asks for their
    // heights.
    if (m_measure)
        return;
    struct Notes
    {
        ListItem* card;
        PrintableItemCellView::NotesSource source;
        QList<TextRange> parts;
        qsizetype firstPart = 0;
    };
    std::vector<Notes> cards;
    for (KanbanColumn* stage : stages()) {
        for (ListItem* card : printedCards(stage)) {
            // Cards measured earlier, or left from a previous layout that no change removed, are
            // skipped.
            if (m_cachedItemHeights.contains(card))
                continue;
            // Decoded here: a card keeps its decoded notes, which only this thread may change.
            std::optional<PrintableItemCellView::NotesSource> source = PrintableItemCellView::notesSource(card);
            if (!source) {
                m_cachedItemHeights.emplace(card, std::nullopt);
                continue;
            }
            const QList<TextRange> parts = PrintedNotesMeasure::partsOf(source->text.string());
            cards.push_back({card, std::move(*source), parts});
        }
    }
    // Each part is laid out in a document of its own, so that parts of all notes, long and short,
    // are measured side by side.
    struct Part
    {
        AttributedString text;
        // Points into an element of `cards`, which has stopped growing by now, so the element does
        // not move while the parts are measured.
        const QHash<QString, int>* tagColours;
    };
    QList<Part> parts;
    for (Notes& notes : cards) {
        // Where this card's parts begin in the flat list, so its layouts can be taken back out
        // with mid(firstPart, parts.size()).
        notes.firstPart = parts.size();
        for (AttributedString& text : PrintedNotesMeasure::split(notes.source.text, notes.parts))
            parts.append({std::move(text), &notes.source.tagColours});
    }
    // Measures every part on the global thread pool, waits for all of them, and returns the
    // layouts in the order of `parts`.
    const QList<PrintedNotesMeasure::PartLayout> layouts
        = QtConcurrent::blockingMapped<QList<PrintedNotesMeasure::PartLayout>>(parts,
            [](const Part& part) { return PrintableItemCellView::measureNotesPart(part.text, *part.tagColours); });
    for (Notes& notes : cards) {
        m_cachedItemHeights.insert(notes.card,
            PrintableItemCellView::composeNotes(notes.parts, layouts.mid(notes.firstPart, notes.parts.size())));
        m_measuredSources.insert(notes.card, std::move(notes.source));
    }
}

double PrintPreviewView::cardHeight(ListItem* card) const
{
    // A card without notes still has its fixed rows, so it takes room like any other.
    const double notes = notesHeightOf(card).value_or(0);
    // Example: notes 100 high at scale 0.75 give round((100 + 78) · 0.75) = round(133.5) = 134.
    return std::round((notes + heightOfFixedItems) * m_itemScale);
}

QList<double> PrintPreviewView::sliceTops(ListItem* card, double height, double capacity) const
{
    const std::optional<PrintedNotesMeasure>& measure = notesMeasure(card);
    const QList<double> bottoms = measure ? measure->lineBottoms() : QList<double>();
    // Paper points are rounded; a line's bottom within this of a page's foot still fits.
    constexpr double tolerance = 1e-6;
    QList<double> tops {0};
    double top = 0;
    // Line bottoms are unscaled, so the page foot is divided by the scale before the search.
    // Example at scale 1, capacity 670, a card 1500 high with lines ending every 30: tops are 0,
    // 660 and 1320, leaving 180 for the last page.
    while (height - top >= capacity) {
        const double foot = top + capacity;
        // The last line that ends on this page; with none, a line taller than a page is cut.
        double end = foot;
        const auto past = std::upper_bound(bottoms.cbegin(), bottoms.cend(), (foot + tolerance) / m_itemScale);
        // A line bottom must lie below the current top, or the cut would not move; without one the
        // card is cut at the page foot.
        if (past != bottoms.cbegin() && *(past - 1) * m_itemScale > top + tolerance)
            end = *(past - 1) * m_itemScale;
        top = end;
        tops.append(top);
    }
    return tops;
}

void PrintPreviewView::walkStage(
    KanbanColumn* stage, ListItem* until, const std::function<void(ListItem*, Placement)>& visit) const
{
    const double capacity = pageCapacity();
    // Nothing is placed at all, so no page is made and emptyMessage reports the paper too small.
    if (!(capacity > 0))
        return;
    const auto [strip, stageX] = stagePlace(int(stages().indexOf(stage)));
    const double x = stageX + cellPadding * m_itemScale;
    double y = 0;
    int page = 0;
    for (ListItem* card : printedCards(stage)) {
        const double height = cardHeight(card);
        Placement placement {{strip, page, x, 0}, height};
        // Strictly less, so a card that would exactly fill the rest of a page starts the next page
        // instead.
        if (y + height < capacity) {
            placement.position.y = y;
            y += height;
        } else if (height < capacity) {
            ++page;
            placement.position.page = page;
            y = height;
        } else {
            // A card of a page or more starts on a page of its own: this one while nothing is
            // on it yet.
            const int start = y == 0 ? page : page + 1;
            placement.position.page = start;
            placement.sliceTops = sliceTops(card, height, capacity);
            page = start + int(placement.sliceTops.size()) - 1;
            // The part of the card left on its last page; in the 1500 example y becomes 180 on the
            // third page.
            y = height - std::round(placement.sliceTops.last());
        }
        visit(card, placement);
        if (card == until)
            return;
    }
}

void PrintPreviewView::placeSlices(ListItem* card, const Placement& placement)
{
    // Slices cover every page the card's room on paper reaches; a card that ends at a page's foot
    // has none on the page after.
    QList<PrintSlice> slices;
    const Position& at = placement.position;
    const QList<double>& tops = placement.sliceTops;
    // A last top equal to the card's height is dropped, so a card ending exactly at a page foot
    // makes no empty page; missing pages of the strip are added first.
    for (int k = 0; k < tops.size() && (k == 0 || tops.at(k) < placement.height); ++k) {
        while (m_pages.size() <= at.strip || m_pages.at(at.strip).size() < at.page + k + 1)
            addPage(at.strip);
        const double bottom = k + 1 < tops.size() ? tops.at(k + 1) : placement.height;
        // A later slice's y is the card's y less the slice's top, so the card is drawn shifted up
        // by the part already printed, and only the span from that top to the next one shows.
        slices.append({card, k, at.strip, at.page + k, at.x, at.y - tops.at(k), placement.height, tops.at(k), bottom});
    }
    // A card placed again keeps its first place in the placing order.
    if (!m_slices.contains(card))
        m_placedCards.append(card);
    m_slices.insert(card, slices);
    m_slicesByPageValid = false;
}

void PrintPreviewView::clearGrid()
{
    readPrintInfo();
    // Back to one empty strip, as in the constructor.
    m_pages = {{}};
    m_placedCards.clear();
    m_slices.clear();
    m_slicesByPageValid = false;
}

void PrintPreviewView::updatePage(PrintablePageBox& page, int number) const
{
    const QRectF printable = printableRect();
    // Example: paper 612×792, strip 1, row 2 gives a frame at (10 + 622, 10 + 2·802) = (632,
    // 1614).
    page.frame = QRectF(canvasPadding + page.strip * (m_paperSize.width() + pageSpacing),
        canvasPadding + page.row * (m_paperSize.height() + pageSpacing), m_paperSize.width(), m_paperSize.height());
    page.printableRect = printable;
    // Without repeated headers only each strip's top page has a band; other pages have their
    // content starting at the top of the printable rect.
    const bool band = m_repeatHeaders || page.row == 0;
    const double bandHeight = band ? headerHeight * m_itemScale : 0;
    // Content and header rects are relative to the printable rect, whose origin is their (0, 0).
    page.contentRect = QRectF(0, bandHeight, printable.width(), printable.height() - footerHeight - bandHeight);
    page.headerRect = band ? QRectF(0, 0, printable.width(), bandHeight) : QRectF();
    page.label = QStringLiteral("Page ") + QString::number(number);
}

void PrintPreviewView::finishLayout()
{
    int number = 1;
    for (QList<PrintablePageBox>& strip : m_pages) {
        for (PrintablePageBox& page : strip)
            updatePage(page, number++);
    }
    for (QList<PrintablePageBox>& strip : m_pages) {
        for (PrintablePageBox& page : strip)
            page.headerColumns = page.showsHeaderBand() ? columnsOnPage(page) : QList<KanbanColumn*>();
    }
    // Listeners of pagesChanged see pages numbered and sized, with their header stages set.
    resize((canvasSize() * m_magnification).toSize());
    update();
    emit pagesChanged();
}

void PrintPreviewView::setLayoutHeld(bool held)
{
    m_layoutHeld = held;
    if (held)
        return;
    // The set is emptied before the replay, and each changed object is replayed once, however
    // often it changed while held.
    for (ManagedObject* object : std::exchange(m_changedWhileHeld, {}))
        objectChanged(object);
}

void PrintPreviewView::boardObjectChanged(ManagedObject* object, const KeyChange&)
{
    if (!m_layoutHeld)
        objectChanged(object);
    else
        m_changedWhileHeld.insert(object);
}

void PrintPreviewView::objectChanged(ManagedObject* object)
{
    if (!m_kanban)
        return;
    // A board deleted and made again replaces the old one outright; caches and drawings of the old
    // objects are dropped and the board laid out afresh.
    if (auto* board = dynamic_cast<Kanban*>(object); board && isBoardMadeAgain(board)) {
        m_kanban = board;
        forgetMeasures();
        m_renderer->forgetAll();
        scheduleRebuild();
        return;
    }
    bool concerned = object == m_kanban;
    if (auto* card = dynamic_cast<ListItem*>(object)) {
        KanbanColumn* stage = card->column();
        // A card already placed concerns the view even after it left the board's stages, so that
        // its old slices go with the next layout.
        concerned = m_slices.contains(card) || (stage && stage->kanban() == m_kanban);
        if (concerned) {
            // Its notes may have changed: measured and drawn again.
            m_cachedItemHeights.remove(card);
            m_measuredSources.remove(card);
            m_renderer->forget(card);
        }
    } else if (auto* stage = dynamic_cast<KanbanColumn*>(object)) {
        concerned = stage->kanban() == m_kanban || stages().contains(stage);
    }
    if (concerned)
        scheduleRebuild();
}

bool PrintPreviewView::isBoardMadeAgain(Kanban* board) const
{
    // Undoing a deletion makes the board again, a new object with the identifier it had.
    return board != m_kanban && m_kanban->isDeleted() && !board->isDeleted() && !m_kanban->uniqueIdentifier().isEmpty()
        && board->uniqueIdentifier() == m_kanban->uniqueIdentifier();
}

void PrintPreviewView::scheduleRebuild()
{
    // Many changes of one edit make one new layout, once the edit is over.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // Runs once control returns to the event loop, with this view as context, so a view destroyed
    // before then is not laid out.
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        layoutPages();
    });
}

void PrintPreviewView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(m_magnification, m_magnification);
    // The exposed rect in unzoomed canvas points. Example: at magnification 2, an event rect (100,
    // 100, 200, 200) gives (50, 50, 100, 100).
    const QRectF exposed(
        QPointF(event->rect().topLeft()) / m_magnification, QSizeF(event->rect().size()) / m_magnification);
    for (const QList<PrintablePageBox>& strip : m_pages) {
        for (const PrintablePageBox& page : strip) {
            // Pages within 3 points of the exposed rect are drawn as well.
            if (!page.frame.adjusted(-3, -3, 3, 3).intersects(exposed))
                continue;
            painter.save();
            painter.translate(page.frame.topLeft());
            renderPage(painter, page, true);
            painter.restore();
        }
    }
}

void PrintPreviewView::zoomBy(double factor)
{
    setMagnification(m_magnification * factor);
}

void PrintPreviewView::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QWidget::wheelEvent(event);
        return;
    }
    // One wheel notch of 120 zooms by 1.25, two by 1.5625, one notch back by 0.8.
    zoomBy(std::pow(1.25, event->angleDelta().y() / 120.0));
    event->accept();
    emit magnificationEnded();
}

bool PrintPreviewView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture)
            zoomBy(1 + gesture->value());
        else if (gesture->gestureType() == Qt::EndNativeGesture)
            emit magnificationEnded();
        // Every native gesture is taken here, including kinds not handled, so none reaches
        // QWidget::event.
        return true;
    }
    return QWidget::event(event);
}
