#pragma once

#include "Pelorins/print/PrintablePageBox.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QThreadPool>
#include <atomic>
#include <memory>

class ListItem;
class PrintableHeaderView;
class PrintableItemCellView;
class PrintablePageDelegate;
class PrintedNotes;
class QPainter;
class QPoint;
class QRegion;
class QWidget;

// Draws one printed page, the same way for the preview, the printer and pictures of pages: the
// sheet, the band of stage headers on a strip's top page, the card slices clipped to the content
// area and "Page n" in the footer. Cards are drawn by a few printable cards kept for the cards
// drawn last, so a page drawn again configures nothing.
class PrintablePageRenderer
{
public:
    static constexpr int labelFontSize = 13;

    explicit PrintablePageRenderer(const PrintablePageDelegate& delegate);
    ~PrintablePageRenderer();

    // In points, the page's top left corner at the painter's origin. The border and shadow of
    // the sheet are drawn in the preview only.
    void render(QPainter& painter, const PrintablePageBox& page, bool inPreview);
    // The card changed: it is configured again when drawn next.
    void forget(ListItem* card);
    // Lets go of every card, as when the board's store goes.
    void forgetAll();

    // Draws the widget's `source` with the painter. Qt draws a widget for a printer through a
    // picture of pixels; recorded as drawing commands first, its text stays text on paper and in
    // PDF files.
    static void renderWidget(QPainter& painter, QWidget& widget, QPoint offset, const QRegion& source);

private:
    PrintableItemCellView& cellView(ListItem* card);
    // Hands the card the parts of its notes between `top` and `bottom` that another thread laid
    // out, and takes over from that thread those it has not begun.
    void takeLaidOut(PrintableItemCellView& view, ListItem* card, double top, double bottom);
    void drawHeaders(QPainter& painter, const PrintablePageBox& page);
    void drawSlices(QPainter& painter, const PrintablePageBox& page, bool forPaper);
    // Starts laying out the notes of the cards of this page and of the few after it.
    void layOutAhead(const PrintablePageBox& page);
    void stopLayingOut(ListItem* card);

    // Declared first to go last: layouts made on its threads point into the fonts those threads
    // keep, so its threads outlast every layout and never expire.
    QThreadPool m_layoutThreads;
    const PrintablePageDelegate& m_delegate;
    std::unique_ptr<PrintableHeaderView> m_headerView;
    QHash<ListItem*, PrintableItemCellView*> m_cellViews;
    // Oldest first; the pool stays small.
    QList<ListItem*> m_cellViewOrder;
    // Notes laid out on another thread. Whichever thread begins first lays them out, so that a
    // busy machine never keeps a page waiting for a layout not yet begun.
    enum class Layer { None, There, Here };
    struct LayingOut
    {
        QFuture<std::shared_ptr<const PrintedNotes>> notes;
        std::shared_ptr<std::atomic<Layer>> layer;
        // Takes the layout for this thread, unless it is begun there already.
        bool begunThere() const;
        // Ends the layout: not begun, it never is; begun, it is waited for.
        void stop();
    };
    // By card and part of its notes.
    using PartKey = std::pair<ListItem*, int>;
    QHash<PartKey, LayingOut> m_layingOut;
};
