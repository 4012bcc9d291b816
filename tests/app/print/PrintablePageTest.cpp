#include "Pelorins/card/DateDisplayButton.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/card/PrintableCheckButton.h"
#include "Pelorins/common/AppConstants.h"
#include "Pelorins/common/ColourHelpers.h"
#include "Pelorins/print/PrintableHeaderView.h"
#include "Pelorins/print/PrintableItemCellView.h"
#include "Pelorins/print/PrintedNotes.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "support/PrintFixture.h"
#include "support/QStringPrinting.h"

#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QThread>
#include <private/qtextengine_p.h>

namespace {

// A paint device that keeps, for each piece of text drawn, the pen it was drawn with and its
// glyphs, and counts the pens set: a PDF writes the whole pen again at each of them, and begins
// each piece of text anew.
class TextRecorder : public QPaintDevice
{
public:
    struct Drawn
    {
        QColor pen;
        int glyphs = 0;
    };
    QList<Drawn> drawn;
    int penChanges = 0;

    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 2000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 1;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(TextRecorder& device)
            : m_device(device)
        {
        }
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & DirtyPen)
                ++m_device.penChanges;
        }
        void drawTextItem(const QPointF&, const QTextItem& item) override
        {
            m_device.drawn.append({painter()->pen().color(), static_cast<const QTextItemInt&>(item).glyphs.numGlyphs});
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
        Type type() const override { return QPaintEngine::User; }

    private:
        TextRecorder& m_device;
    };
    mutable Engine m_engine {*this};
};

class PrintablePage : public PrintFixture
{
protected:
    QImage render(const PrintPreviewView& preview, int pageNumber)
    {
        QImage image(preview.paperSize().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        preview.renderPage(painter, *preview.page(pageNumber), false);
        return image;
    }

    // Pixels darker than light grey inside `area`.
    static int inkIn(const QImage& image, const QRect& area)
    {
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(image.pixel(x, y)) < 160)
                    ++ink;
        return ink;
    }

    static AttributedString item(const QString& text, bool done)
    {
        QVariantMap attributes = checkListAttributes();
        attributes.insert(AttributeKey::isChecklistChecked, done);
        return AttributedString(text, attributes);
    }
};

} // namespace

TEST_F(PrintablePage, OnlyTheTopPageOfAStripHasTheHeaderBand)
{
    makeBoard({"Ideas", "Doing"});
    for (int c = 0; c < 3; ++c)
        addCardOfHeight(0, 500, 0.75);
    const auto preview = makePreview(0.75);
    ASSERT_EQ(pagesPerStrip(*preview), QList<int> {3});
    const PrintablePageBox& top = *preview->page(1);
    const PrintablePageBox& second = *preview->page(2);
    EXPECT_TRUE(top.showsHeaderBand());
    EXPECT_FALSE(second.showsHeaderBand());
    EXPECT_EQ(top.contentRect, QRectF(0, 30, 612, 792 - 20 - 30));
    EXPECT_EQ(second.contentRect, QRectF(0, 0, 612, 792 - 20));
    EXPECT_EQ(top.headerColumns, (QList<KanbanColumn*> {stage(0), stage(1)}));
    EXPECT_TRUE(second.headerColumns.isEmpty());

    // The titles are drawn in the band of the top page only; the second page's top holds a card.
    const QImage first = render(*preview, 1);
    EXPECT_GT(inkIn(first, QRect(10, 1, 120, 15)), 0);
    EXPECT_GT(inkIn(first, QRect(235, 1, 120, 15)), 0) << "the second stage's title at 225";
}

TEST_F(PrintablePage, HeadersCountTheCardsOfTheirStage)
{
    makeBoard({"None", "One", "Twelve"});
    addCard(1, 20);
    for (int c = 0; c < 12; ++c)
        addCard(2, 20);
    PrintableHeaderView header;
    const QList<std::pair<int, QString>> expected {{0, "empty"}, {1, "1 card"}, {2, "12 cards"}};
    for (const auto& [index, subtitle] : expected) {
        header.setColumn(stage(index));
        EXPECT_EQ(header.title(), stage(index)->title());
        EXPECT_EQ(header.subtitle(), subtitle);
    }
    header.setColumn(nullptr);
    EXPECT_EQ(header.subtitle(), QStringLiteral("12 cards")) << "no stage changes nothing";
}

TEST_F(PrintablePage, TheLabelIsCentredInTheFooter)
{
    makeBoard({"A"});
    addCard(0, 20);
    const auto preview = makePreview(0.75);
    const QImage page = render(*preview, 1);
    EXPECT_EQ(preview->page(1)->label, QStringLiteral("Page 1"));
    EXPECT_GT(inkIn(page, QRect(276, 772, 60, 20)), 0);
    EXPECT_EQ(inkIn(page, QRect(0, 772, 250, 20)), 0);
    EXPECT_EQ(inkIn(page, QRect(362, 772, 250, 20)), 0);
}

TEST_F(PrintablePage, HeadersFollowAScaleChange)
{
    makeBoard({"A", "B", "C"});
    addCard(0, 20);
    const auto preview = makePreview(0.75);
    EXPECT_EQ(preview->page(1)->headerColumns, (QList<KanbanColumn*> {stage(0), stage(1)}));
    preview->setItemScale(0.5);
    preview->layoutPages();
    EXPECT_EQ(preview->page(1)->headerColumns, (QList<KanbanColumn*> {stage(0), stage(1), stage(2)}));
    EXPECT_EQ(preview->page(1)->headerRect, QRectF(0, 0, 612, 20));
    const QImage page = render(*preview, 1);
    EXPECT_GT(inkIn(page, QRect(304, 1, 60, 8)), 0) << "the third title at 2 x 150";
}

TEST_F(PrintablePage, ACardPrintsItsBadgeOnlyWithADueDate)
{
    makeBoard({"A"});
    ListItem* plain = builder.addCard(stage(0));
    ListItem* due = builder.addCard(stage(0));
    due->setDueDate(QDateTime::currentDateTimeUtc().addDays(3));
    PrintableItemCellView cell;
    for (ListItem* card : {plain, due}) {
        cell.setObjectValue(card, std::nullopt);
        cell.configure();
        EXPECT_EQ(!cell.showDateButton()->isHidden(), card == due);
        EXPECT_EQ(cell.size(), QSize(284, 58));
    }
}

// On paper as on the board: grey, red once overdue, light grey once done; never the green of a
// badge without a colour, and with text that stands out from its fill.
TEST_F(PrintablePage, BadgesPrintInTheBoardsColoursWithTextThatStandsOut)
{
    makeBoard({"A"});
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const struct
    {
        const char* name;
        QDateTime due;
        bool done;
        QColor fill;
    } cases[] = {
        {"later", now.addDays(30), false, badgeGreyColour()},
        {"overdue", now.addDays(-1), false, badgeRedColour()},
        {"done", now.addDays(30), true, QColor(170, 170, 170)},
    };
    for (const auto& c : cases) {
        ListItem* card = builder.addCard(stage(0));
        card->setDueDate(c.due);
        card->setDone(c.done);
        PrintableItemCellView cell;
        cell.setObjectValue(card, std::nullopt);
        cell.configure();
        const DateDisplayButton& badge = *cell.showDateButton();
        EXPECT_EQ(badge.fillColour(), c.fill) << c.name;
        EXPECT_EQ(badge.textColour(), PrintableItemCellView::badgeTextColour(c.fill)) << c.name;
    }
    // On each of the board's fills the text reaches the contrast asked of text of its size (the
    // board's white on grey or red reaches little over 3:1); on a dark fill it is white.
    for (const QColor& fill :
        {badgeGreyColour(), badgeRedColour(), badgeOrangeColour(), QColor(170, 170, 170), QColor(40, 40, 40)}) {
        EXPECT_GE(contrastRatio(PrintableItemCellView::badgeTextColour(fill), fill), 4.5) << fill.name().toStdString();
    }
    EXPECT_EQ(PrintableItemCellView::badgeTextColour(QColor(40, 40, 40)), QColor(Qt::white));
}

TEST_F(PrintablePage, ChecklistBoxesSitByTheirWrappedLinesAndPrintTheirStates)
{
    makeBoard({"A"});
    ListItem* card = builder.addCard(stage(0));
    // A long first line wraps in the never-shown editor of a printed card: the boxes must sit by
    // their own lines all the same.
    AttributedString notes(QStringLiteral("A first line long enough to wrap over two or three lines of a "
                                          "printed card, which is 284 points wide\n"),
        normalAttributes());
    notes.append(item(QStringLiteral("done\n"), true));
    notes.append(item(QStringLiteral("open"), false));
    card->setAttributedNotes(notes);
    const std::optional<PrintableItemCellView::NotesSource> source = PrintableItemCellView::notesSource(card);
    ASSERT_TRUE(source);
    const PrintedNotesMeasure measure = PrintableItemCellView::measureNotes(*source);
    const double height = measure.height();
    PrintableItemCellView cell;
    cell.setObjectValue(card, measure);
    cell.configure();
    QImage printed(cell.size(), QImage::Format_ARGB32);
    QPainter onPaper(&printed);
    cell.print(onPaper, 0, cell.height());
    onPaper.end();
    const QList<PrintedNotes::CheckBox> boxes = cell.checkBoxes();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes.at(0).checked);
    EXPECT_FALSE(boxes.at(1).checked);
    EXPECT_GT(boxes.at(0).frame.y(), 30) << "below the wrapped first line";
    EXPECT_GT(boxes.at(1).frame.y(), boxes.at(0).frame.y() + 10);
    EXPECT_LT(boxes.at(1).frame.bottom(), height);

    // Drawn on paper: a light grey box with a white tick, or an empty box outlined in black.
    for (bool done : {true, false}) {
        PrintableCheckButton box;
        box.resize(16, 16);
        box.setChecked(done);
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(4, 4);
        box.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        EXPECT_LT(qGray(image.pixel(2, 32)), 80) << "black outline";
        EXPECT_EQ(image.pixelColor(32, 20), done ? QColor(Qt::lightGray) : QColor(Qt::white)) << "fill";
        EXPECT_EQ(image.pixelColor(4 * 5, 4 * 12), QColor(Qt::white)) << "tick";
    }
}

// Notes are drawn from the glyphs their layout shaped, each run in the colour its text asks for.
TEST_F(PrintablePage, HashtagsPrintInTheirTagsColoursAndTheRestInTheTextsColour)
{
    const PrintedNotes notes(AttributedString(QStringLiteral("Call the printer #urgent today"), normalAttributes()),
        {{QStringLiteral("urgent"), 0}}, 284, QThread::currentThread());
    QImage image(284, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    notes.drawLines(painter, 0, 40);
    painter.end();
    const QColor tag = tagColourPalette().at(0);
    int tagInk = 0;
    int textInk = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (qAbs(pixel.red() - tag.red()) < 30 && qAbs(pixel.green() - tag.green()) < 30
                && qAbs(pixel.blue() - tag.blue()) < 30)
                ++tagInk;
            else if (qGray(pixel.rgb()) < 80)
                ++textInk;
        }
    }
    EXPECT_GT(tagInk, 40) << "the tag in its colour";
    EXPECT_GT(textInk, 100) << "the rest in the text's";
}

// Every glyph is printed once in its run's colour, the text's glyphs first, then the tags'
// colour by colour, each pen's glyphs as one piece of text: a page of lines of hash tags sets
// each pen once rather than twice a tag.
TEST_F(PrintablePage, NotesPrintEachColourWithOnePen)
{
    AttributedString text;
    for (int line = 0; line < 40; ++line)
        text.append(AttributedString(QStringLiteral("Call #urgent then #home and #urgent again\n"), normalAttributes()));
    const PrintedNotes notes(text, {{QStringLiteral("urgent"), 0}, {QStringLiteral("home"), 4}}, 400,
        QThread::currentThread());
    TextRecorder recorder;
    QPainter painter(&recorder);
    painter.setPen(Qt::black);
    recorder.penChanges = 0;
    notes.drawLines(painter, 0, 2000);
    painter.end();

    const QColor urgent = tagColourPalette().at(0);
    const QColor home = tagColourPalette().at(4);
    QHash<QRgb, int> glyphsOf;
    for (const TextRecorder::Drawn& drawn : recorder.drawn)
        glyphsOf[drawn.pen.rgb()] += drawn.glyphs;
    EXPECT_EQ(glyphsOf.value(urgent.rgb()), 40 * 2 * 7);
    EXPECT_EQ(glyphsOf.value(home.rgb()), 40 * 5);
    EXPECT_EQ(glyphsOf.value(QColor(Qt::black).rgb()), 40 * 22);
    ASSERT_FALSE(recorder.drawn.isEmpty());
    EXPECT_EQ(recorder.drawn.first().pen, QColor(Qt::black));
    EXPECT_EQ(recorder.drawn.size(), 3) << "one piece of text for each pen";
    // The text's pen, the two tags' and the text's again at the end.
    EXPECT_LE(recorder.penChanges, 4);
}

// A card marked done has left its stage for a day group; its hashtags keep their tags' colours.
TEST_F(PrintablePage, TheNotesOfOpenAndDoneCardsTakeTheirBoardsTagColours)
{
    makeBoard({"A"});
    builder.addTag(board, QStringLiteral("urgent"))->setColour(3);
    ListItem* open = addCard(0, std::nullopt);
    ListItem* done = addCard(0, std::nullopt);
    done->setColumn(nullptr);
    done->setParentDoneGroup(builder.addDoneGroup(board, QDateTime(QDate(2026, 3, 1), QTime(0, 0))));
    for (ListItem* card : {open, done}) {
        card->setAttributedNotes(AttributedString(QStringLiteral("Call #urgent"), normalAttributes()));
        const std::optional<PrintableItemCellView::NotesSource> source = PrintableItemCellView::notesSource(card);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->tagColours.value(QStringLiteral("urgent"), -1), 3) << (card == done ? "done" : "open");
    }
}

TEST_F(PrintablePage, ALinkCardIsMeasuredAndPrintedAsTheEditorShowsIt)
{
    makeBoard({"A"});
    // Stored notes keep a link card as its dictionary on an attachment character.
    const QString text = QStringLiteral("Links\nPaste a web address:\n");
    ListItem* plain = builder.addCard(stage(0));
    plain->setAttributedNotes(AttributedString(text.chopped(1), normalAttributes()));
    ListItem* linked = builder.addCard(stage(0));
    AttributedString notes(text + QChar(AttributedString::attachmentCharacter), normalAttributes());
    notes.addAttribute(AttributeKey::attachmentLinkData,
        QVariantMap {{QStringLiteral("URL"), QUrl(QStringLiteral("https://www.debian.org/"))},
            {QStringLiteral("title"), QStringLiteral("Debian")},
            {QStringLiteral("body"), QStringLiteral("www.debian.org")}},
        TextRange {int(text.size()), 1});
    linked->setAttributedNotes(notes);

    PrintPreviewView preview(*info);
    preview.setKanban(board);
    const double plainHeight = preview.notesHeightOf(plain).value_or(0);
    const double linkedHeight = preview.notesHeightOf(linked).value_or(0);
    EXPECT_GT(linkedHeight, plainHeight + 30) << "the link card takes its room";

    PrintableItemCellView cell;
    cell.setObjectValue(linked, preview.notesMeasureOf(linked));
    cell.configure();
    const QRect linkArea(0, int(plainHeight) + 2, cell.width(), int(linkedHeight - plainHeight) - 4);
    // On screen as the editor draws it, and on paper.
    for (bool onPaper : {false, true}) {
        QImage image(cell.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        if (onPaper)
            cell.print(painter, 0, cell.height());
        else
            cell.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.end();
        EXPECT_GT(inkIn(image, linkArea), 50) << "the link card's title and address are drawn" << onPaper;
    }
}
