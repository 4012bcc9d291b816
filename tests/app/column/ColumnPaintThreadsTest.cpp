#include "Pelorins/column/KanbanColumnContainerView.h"
#include "Pelorins/column/RFOverlayScroller.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/PictureCache.h"
#include "PelorinsKit/notes/TextAttachment.h"
#include "support/ColumnBoardFixture.h"
#include "support/GlobalPoolWatch.h"
#include "support/TestImages.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

namespace {

// Columns of tall cards: a title, long notes with tags and a picture, so that a card, its panel
// and the picture's place each cover more lines than Qt's raster engine blends on the painting
// thread.
class ColumnPaintThreads : public ColumnBoardFixture
{
protected:
    void SetUp() override
    {
        ColumnBoardFixture::SetUp();
        makeBoard({QStringLiteral("To do")});
        for (int i = 0; i < 12; ++i) {
            fill(addCard(stage(0)), i);
            fill(builder.addDoneCard(kanban, builder.addDoneGroup(kanban, dayStart(i))), i);
        }
        show();
    }

    static void fill(ListItem* card, int i)
    {
        // A title's large letters, faded on a done card, are many spans each.
        AttributedString notes(QStringLiteral("Card %1 WHOM #errand\n").arg(i), titleAttributes());
        notes.append(AttributedString(
            QStringLiteral("a line of notes that wraps on the card more than once or twice #home\n").repeated(4)));
        // One picture for every card: it is decoded once, before the scroll, and the threads
        // decoding it, which hand their own work to the pool, are still.
        static const QByteArray bytes = pngOf(240, 160, Qt::red);
        TextAttachment picture;
        picture.fileWrapper = TextAttachment::FileWrapper {QStringLiteral("p.png"), bytes};
        notes.append(AttributedString::withAttachment(picture));
        card->setAttributedNotes(notes);
        card->setNotesExpanded(true);
    }

    // Paints the column as the window would, step by step down its list, and tells how often
    // the painting handed work to the program-wide pool.
    static int handOversScrolling(MacKanbanColumnController& column)
    {
        KanbanColumnContainerView* container = column.containerView();
        QImage frame(container->size(), QImage::Format_ARGB32_Premultiplied);
        QScrollBar* scroller = column.collectionView()->verticalScrollBar();
        {
            QPainter painter(&frame);
            container->render(&painter);
        }
        PictureCache::shared().waitForDecodes();
        // The scroller shows throughout, as it does while the list scrolls.
        auto* knob = column.collectionView()->findChild<RFOverlayScroller*>();
        EXPECT_NE(knob, nullptr);
        if (knob)
            knob->animateAlphaValue(1.0, 0);
        const GlobalPoolWatch watch;
        for (int step = 0; step < 40 && scroller->value() < scroller->maximum(); ++step) {
            scroller->setValue(scroller->value() + 120);
            QPainter painter(&frame);
            container->render(&painter);
        }
        EXPECT_EQ(scroller->value(), scroller->maximum()) << "the scroll reached the end";
        return watch.handOvers();
    }
};

TEST_F(ColumnPaintThreads, ScrollingAColumnPaintsOnItsOwnThread)
{
    struct Case
    {
        const char* name;
        bool done;
        bool columnChosen;
    };
    for (const Case& test :
        {Case {"stage", false, false}, Case {"done column", true, false}, Case {"chosen stage, dimmed", false, true}}) {
        SCOPED_TRACE(test.name);
        MacKanbanColumnController& shown = test.done ? doneColumn() : column(0);
        ASSERT_EQ(shown.containerView()->showsTranslucentFill(), test.done);
        shown.containerView()->resize(300, 900);
        shown.collectionView()->verticalScrollBar()->setValue(0);
        if (test.columnChosen) {
            shown.setSelected(true);
        } else {
            // A chosen card, framed, and one under the pointer.
            shown.selectItems({{0, 0}});
            ASSERT_FALSE(shown.collectionView()->selectionIndexPaths().isEmpty());
            QWidget* hovered = shown.collectionView()->viewport()->childAt(60, 400);
            ASSERT_NE(hovered, nullptr);
            QTest::mouseMove(hovered, QPoint(20, 25));
            shown.refreshHoverStates();
        }
        EXPECT_EQ(handOversScrolling(shown), 0);
    }
}

} // namespace
