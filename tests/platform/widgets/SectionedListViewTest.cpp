/*
 * Exercises SectionedListView against an in-memory data source whose rows are plain values that
 * the tests edit directly. Rows answers the source's questions by index path and counts the
 * widgets it creates and configures; subclasses add size estimates, counted measuring, solid
 * painting or an editable field. Fixtures size and show a view, turn its animations off and attach
 * the source. The tests then change the rows first and tell the view afterwards, by reloading,
 * invalidating or hinting inside a batch, because the view reads the source back during that call.
 * Shared checks rebuild every frame from header and row heights, and recorder delegates log
 * selection, drop and keyboard callbacks so each test can compare the calls and their order.
 */
#include "Platform/widgets/SectionedListView.h"
#include "Platform/widgets/SectionedListViewDataSource.h"
#include "Platform/widgets/SectionedListViewDelegate.h"
#include "Platform/widgets/SectionedListViewDragDelegate.h"
#include "support/QStringPrinting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace {

// One row of the data source: an identity, a height in points and a widget kind. The defaults are
// 0, 40 and "card", so Row {77} is a 40-high card.
struct Row
{
    // Handed to the view as the item's identity. The selection and the reuse of widgets across
    // reloads follow this value, not the row's index.
    quint64 id = 0;
    int height = 40;
    // Widgets are pooled and reused per kind, so a row whose kind changes needs a widget created
    // for the new kind.
    QString kind = "card";

    // Compares all three fields. The filter test relies on this to tell whether a row of the full
    // list was among the filtered rows.
    bool operator==(const Row&) const = default;
};

// Rows kept as plain values; each widget remembers the path it was last configured for.
class Rows : public SectionedListViewDataSource
{
public:
    // Indexed [section][item]. Tests replace or edit it first and only then tell the view, which
    // reads it back during that call.
    QList<QList<Row>> sections;
    // Counts every widget made over the fixture's life, so a scroll that reuses widgets leaves it
    // near the number shown at once.
    int itemWidgetsCreated = 0;
    // Counts calls over all widgets, while each widget's own "configured" property counts only the
    // calls made on that widget.
    int configureCalls = 0;

    // Consecutive identities starting at firstId, all with the same height: numbered(3, 100) gives
    // rows 100, 101 and 102, each 40 high.
    static QList<Row> numbered(int count, quint64 firstId = 1, int height = 40)
    {
        QList<Row> rows;
        for (int i = 0; i < count; ++i)
            rows.append(Row {firstId + quint64(i), height, "card"});
        return rows;
    }

    int numberOfSections() const override { return int(sections.size()); }
    // QList::value gives an empty list for a section out of range, so the count there is 0 instead
    // of an out-of-range access.
    int numberOfItems(int section) const override { return int(sections.value(section).size()); }
    QString itemKind(const IndexPath& path) const override { return row(path).kind; }
    // Only the height matters here. The width the view passes in is ignored, and the expected
    // frames take their width from the viewport.
    QSize sizeForItem(const IndexPath& path, int) const override { return QSize(0, row(path).height); }
    quint64 itemIdentity(const IndexPath& path) const override { return row(path).id; }
    // The "kind" property marks the widget as an item widget. shownItemWidgets counts only
    // viewport children that carry it, which leaves headers out.
    QWidget* createItemWidget(const QString& kind) override
    {
        ++itemWidgetsCreated;
        auto* widget = new QWidget;
        widget->setProperty("kind", kind);
        return widget;
    }
    // Records the identity, the path and a running count on the widget itself. The path lets a
    // measuring hook see whether a reused widget is configured for the path being measured, and
    // the count shows when a row is configured again.
    void configureItem(QWidget* widget, const IndexPath& path) override
    {
        ++configureCalls;
        widget->setProperty("id", row(path).id);
        widget->setProperty("path", QVariant::fromValue(path));
        widget->setProperty("configured", widget->property("configured").toInt() + 1);
    }
    // Headers get no "kind" property, so item counts never include them.
    QWidget* createHeaderWidget() override { return new QWidget; }
    void configureHeader(QWidget* widget, int section) override { widget->setProperty("section", section); }

    // Paths outside the data give a default Row (identity 0, 40 high) rather than an out-of-range
    // access.
    Row row(const IndexPath& path) const { return sections.value(path.section).value(path.item); }
};

// Declares rows before view, so the view is destroyed first and never outlives its data source.
struct ListFixture
{
    Rows rows;
    SectionedListView view;

    // Each test takes its own copy of the sections. The view is 300 by 600 unless a size is given.
    explicit ListFixture(QList<QList<Row>> sections, QSize size = QSize(300, 600))
    {
        rows.sections = std::move(sections);
        // With no animation, updates and scrolls land within the call, so frames can be checked on
        // the next line.
        view.setAnimationDuration(0);
        view.resize(size);
        view.show();
        // The source is attached after the view is sized and shown, so the first layout is done at
        // the final size.
        view.setDataSource(&rows);
    }

    // Counts visible viewport children that carry a "kind" property, which means item widgets
    // only; hidden widgets kept for reuse do not count.
    int shownItemWidgets() const
    {
        int shown = 0;
        for (QObject* child : view.viewport()->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget && widget->isVisible() && widget->property("kind").isValid())
                ++shown;
        }
        return shown;
    }

    // Every visible item has a widget configured for it, placed at its frame.
    void expectVisibleItemsShown() const
    {
        // For each visible path the widget must show that row's identity and sit at its content
        // frame moved up by the offset: a frame at content y 1000 with offset 800 shows at y 200.
        for (const IndexPath& path : view.indexPathsForVisibleItems()) {
            QWidget* widget = view.itemWidget(path);
            ASSERT_NE(widget, nullptr) << path.section << "," << path.item;
            EXPECT_EQ(widget->property("id").toULongLong(), rows.row(path).id);
            EXPECT_TRUE(widget->isVisible());
            EXPECT_EQ(widget->geometry(), view.itemFrame(path).translated(0, -view.contentOffset()));
        }
    }

    // The view shows exactly the data source's state.
    void expectInStepWithRows() const
    {
        // Rebuilds each frame from the rows alone. Every section adds a header height and then its
        // rows, so with 38-high headers and 40-high rows, section 0's first row spans 38..78 and
        // section 1's header begins right after section 0's last row.
        ASSERT_EQ(view.numberOfSections(), rows.numberOfSections());
        int top = 0;
        for (int s = 0; s < rows.numberOfSections(); ++s) {
            ASSERT_EQ(view.numberOfItems(s), rows.numberOfItems(s)) << "section " << s;
            top += view.listLayout().headerHeight();
            for (int i = 0; i < rows.numberOfItems(s); ++i) {
                EXPECT_EQ(view.itemFrame({s, i}), QRect(0, top, view.viewport()->width(), rows.row({s, i}).height));
                top += rows.row({s, i}).height;
            }
        }
        // The content height is the sum of headers and rows alone; the insets are not part of it.
        EXPECT_EQ(view.listLayout().contentHeight(), top);
        expectVisibleItemsShown();
    }
};

// Spins nested event loops in 5 ms slices, so the view's timers, animations and idle work can run
// between checks. It returns on success or on timeout without failing, so callers assert
// afterwards; given an always-false condition it is a plain wait.
void waitUntil(const std::function<bool()>& done, int timeoutMs = 2000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Heights cycle through 40 + (i·37 mod 120), from 40 to 159: rows 0 to 4 are 40, 77, 114, 151 and
// 68 high. Identities start at 1.
QList<Row> variedRows(int count)
{
    QList<Row> rows;
    for (int i = 0; i < count; ++i)
        rows.append(Row {quint64(i + 1), 40 + (i * 37) % 120, "card"});
    return rows;
}

} // namespace

TEST(SectionedListView, OnlyItemsNearTheVisibleBandHaveWidgetsWhileScrollingTenThousandItems)
{
    // Ten thousand rows of varied heights in one section, never set to estimate, so a scroll must
    // not visit every row to place a widget.
    ListFixture list({variedRows(10000)});
    // At least 40 high: a 600-high band with 100 prepared above and below holds at most 22 rows.
    const int mostOnScreen = (600 + 2 * 100) / 40 + 2;

    // The stride is not a multiple of any row height, so the offsets land at many positions inside
    // rows. Only every fiftieth step runs the full frame check, which keeps the loop cheap.
    int steps = 0;
    for (int offset = 0; offset <= list.view.verticalScrollBar()->maximum(); offset += 997, ++steps) {
        list.view.verticalScrollBar()->setValue(offset);
        // The bound is checked at every offset: widgets for rows that leave the band must be
        // hidden or reused, not left shown.
        ASSERT_LE(list.shownItemWidgets(), mostOnScreen) << "at " << offset;
        if (steps % 50 == 0)
            list.expectVisibleItemsShown();
    }
    // The last step of the loop may fall short of the end, so the maximum is set on its own to
    // check the final row, index 9999.
    list.view.verticalScrollBar()->setValue(list.view.verticalScrollBar()->maximum());
    list.expectVisibleItemsShown();
    EXPECT_EQ(list.view.indexPathsForVisibleItems().last(), (IndexPath {0, 9999}));
    // Over the whole scroll the source made no more widgets than fit on screen at once, so widgets
    // of rows scrolled away were reused.
    EXPECT_LE(list.rows.itemWidgetsCreated, mostOnScreen);
}

TEST(SectionedListView, WidgetsAreReusedOnlyForItemsOfTheirKind)
{
    // Rows 0, 3, 6 and so on become "add", which puts both kinds in every stretch of the list.
    QList<Row> rows = Rows::numbered(60);
    for (int i = 0; i < rows.size(); i += 3)
        rows[i].kind = "add";
    ListFixture list({rows});

    // At offset 1500 with 40-high rows the top visible row is row 37, well past the first screen,
    // so its widgets have been through reuse.
    list.view.setContentOffset(1500);
    for (const IndexPath& path : list.view.indexPathsForVisibleItems())
        EXPECT_EQ(list.view.itemWidget(path)->property("kind").toString(), list.rows.row(path).kind);
}

namespace {

// Keeps the latest top the view reported for each section's header; the values are content
// coordinates, as the expected 338 shows.
class HeaderTops : public SectionedListViewDelegate
{
public:
    QMap<int, int> tops;
    void headerPlaced(int section, int top) override { tops[section] = top; }
};

} // namespace

TEST(SectionedListView, HeaderOfTheSectionUnderTheTopStaysPinnedBelowTheInset)
{
    // Two sections of 20 rows; the second starts at identity 100 so the rows of the two sections
    // stay distinct.
    ListFixture list({Rows::numbered(20), Rows::numbered(20, 100)});
    HeaderTops headerTops;
    list.view.setDelegate(&headerTops);
    list.view.setHeaderHeight(38);
    list.view.setTopContentInset(38);
    // A top inset of 38 starts the list scrolled to -38, which puts content y 0 and the first
    // header at viewport y 38, just below the inset.
    EXPECT_EQ(list.view.contentOffset(), -38);
    EXPECT_EQ(list.view.headerWidget(0)->geometry().top(), 38);

    // At offset 300 section 0's header would be at viewport -300. Pinned, it stays at viewport 38,
    // so its reported top is content 300 + 38 = 338, while section 1's header keeps its own place
    // at 38 + 20 × 40 = 838.
    list.view.setContentOffset(300);
    QWidget* header = list.view.headerWidget(0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->property("section").toInt(), 0);
    // The pinned header keeps its full 300 width and 38 height, right below the 38-high inset
    // band.
    EXPECT_EQ(header->geometry(), QRect(0, 38, 300, 38));
    EXPECT_EQ(headerTops.tops.value(0), 338);
    EXPECT_EQ(headerTops.tops.value(1), 838);
    // The header is drawn over the rows it covers.
    EXPECT_TRUE(list.view.viewport()->childAt(10, 50) == header);
}

TEST(SectionedListView, RowsVanishUnderThePinnedHeaderTheTopBandAndAClippedFootBand)
{
    // Solid rows under headers that draw nothing: whatever shows red in a header or the band
    // above it is a row showing through.
    class SolidRows : public Rows
    {
    public:
        // Item widgets that paint solid red, so any red pixel in a grab is a row; the base class's
        // headers paint nothing.
        QWidget* createItemWidget(const QString& kind) override
        {
            class Solid : public QWidget
            {
                void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
            };
            auto* widget = new Solid;
            widget->setProperty("kind", kind);
            return widget;
        }
    } rows;
    // With a 38-high header and a 76-high top inset, the viewport has a band at 0..76, the pinned
    // header at 76..114 and the list below.
    rows.sections = {Rows::numbered(20), Rows::numbered(20, 100)};
    SectionedListView view;
    view.setAnimationDuration(0);
    view.resize(300, 600);
    view.show();
    view.setDataSource(&rows);
    view.setHeaderHeight(38);
    view.setTopContentInset(76);
    // Grabs the whole view on every call and reads the pixel at x 150 of row y.
    const auto rowShowsAt = [&](int y) { return view.grab().toImage().pixelColor(150, y) == QColor(Qt::red); };

    for (const int offset : {0, 300, 777, 1220}) {
        view.setContentOffset(offset);
        // y 10 and y 70 lie in the 76-high band, y 90 in the pinned header at 76..114, and y 200
        // in the list. The four offsets include one in section 1, where its own header is pinned.
        EXPECT_FALSE(rowShowsAt(10)) << "band at " << offset;
        EXPECT_FALSE(rowShowsAt(70)) << "band at " << offset;
        EXPECT_FALSE(rowShowsAt(90)) << "pinned header at " << offset;
        EXPECT_TRUE(rowShowsAt(200)) << "list at " << offset;
    }
    // A clipped bottom inset is a band of its own at the foot, wherever the list is scrolled;
    // at the end the last row stops just above it.
    view.setBottomContentInset(40);
    view.setClipsBottomInset(true);
    // With a 40-high bottom inset on a 600-high view, the foot band spans 560..600, so y 565 and y
    // 599 lie inside it and y 555 just above it. The last offset sits 76 short of the maximum.
    for (const int offset : {0, 250, 777, view.verticalScrollBar()->maximum() - 76}) {
        view.setContentOffset(offset);
        EXPECT_FALSE(rowShowsAt(565)) << "foot band at " << offset;
        EXPECT_FALSE(rowShowsAt(599)) << "foot band at " << offset;
        EXPECT_TRUE(rowShowsAt(555)) << "list at " << offset;
    }
    view.setClipsBottomInset(false);
    view.setContentOffset(300);
    // Unclipped, the bottom inset is only extra scroll room, so rows are drawn down to the
    // viewport's last pixel.
    EXPECT_TRUE(rowShowsAt(599));
    // Without pinned headers the list keeps all of its viewport.
    view.setPinsHeaders(false);
    // The 76-high top inset is still set here, yet y 10 must show a row: the top band is masked
    // only while headers pin.
    view.setHeaderHeight(0);
    view.setContentOffset(300);
    EXPECT_TRUE(rowShowsAt(10));
}

// Scrolled a pixel at a time through the places where one header pushes the pinned one away,
// the band above the pinned header shows no header: the one pushed away is clipped exactly at
// the band's edge, and the pinned one fills its place from its first row.
TEST(SectionedListView, APushedHeaderIsClippedExactlyAtTheTopBand)
{
    // Headers paint green for even sections and blue for odd ones, while rows paint nothing, so
    // any green or blue pixel belongs to a header.
    class SolidHeaders : public Rows
    {
    public:
        QWidget* createHeaderWidget() override
        {
            class Solid : public QWidget
            {
                void paintEvent(QPaintEvent*) override
                {
                    QPainter(this).fillRect(rect(), property("section").toInt() % 2 ? Qt::blue : Qt::green);
                }
            };
            return new Solid;
        }
    } rows;
    rows.sections = {Rows::numbered(3), Rows::numbered(3, 10), Rows::numbered(3, 20)};
    SectionedListView view;
    view.setAnimationDuration(0);
    // A viewport of 150 holds less than one section, so the pinned header is pushed away often
    // within the scroll range.
    view.resize(300, 150);
    view.show();
    view.setDataSource(&rows);
    view.setHeaderHeight(38);
    view.setTopContentInset(38);
    const auto isHeader
        = [](const QColor& colour) { return colour == QColor(Qt::blue) || colour == QColor(Qt::green); };
    // Each section is a header and three rows of 40, 158 high: the first two are pushed away.
    const int end = view.verticalScrollBar()->maximum();
    // Section 2's header reaches the pinned place, viewport 38, when offset + 38 = 2 × 158, that
    // is at offset 278. A range past that means both earlier headers are pushed away while the
    // loop runs.
    ASSERT_GT(end, 2 * 158 - 38);
    for (int offset = 0; offset <= end; ++offset) {
        view.setContentOffset(offset);
        // The list as drawn, its viewport's mask with it, in the screen's pixels, which a scaled
        // screen makes more than the list's points.
        const QImage shown = view.grab(QRect(view.viewport()->pos(), view.viewport()->size())).toImage();
        const qreal scale = shown.devicePixelRatio();
        const int x = qRound(150 * scale);
        // Only device rows fully inside the band are checked. At a scale of 1.25 the band is 47.5
        // pixels, so rows 0..46 must show no header, row 47 is blended and skipped, and row 48
        // (the ceiling) must be the pinned header's colour.
        for (int y = 0; y + 1 <= 38 * scale; ++y)
            ASSERT_FALSE(isHeader(shown.pixelColor(x, y))) << "band row " << y << " at " << offset;
        ASSERT_TRUE(isHeader(shown.pixelColor(x, int(std::ceil(38 * scale)))))
            << "pinned header's first row at " << offset;
    }
}

TEST(SectionedListView, ScrollToItemPutsTheItemAtTopCentreOrBottom)
{
    // A hundred rows 50 high under a 38-high header, so row 40 starts at content 38 + 40 × 50 =
    // 2038.
    ListFixture list({Rows::numbered(100, 1, 50)});
    list.view.setHeaderHeight(38);
    const IndexPath target {0, 40}; // content y 38 + 2000
    const int height = list.view.viewport()->height();

    struct Case
    {
        SectionedListView::ScrollPosition position;
        int viewportTop;
    };
    const QList<Case> cases = {
        {SectionedListView::ScrollPosition::Top, 38},
        {SectionedListView::ScrollPosition::Centre, (38 + height) / 2 - 25},
        {SectionedListView::ScrollPosition::Bottom, height - 50},
    };
    for (const Case& c : cases) {
        // Every case starts from the top, so each scroll covers the whole distance.
        list.view.setContentOffset(0);
        list.view.scrollToItem(target, c.position);
        EXPECT_EQ(list.view.itemFrame(target).top() - list.view.contentOffset(), c.viewportTop);
        list.expectVisibleItemsShown();
    }

    list.view.setAnimationDuration(60);
    list.view.setContentOffset(0);
    // Animated, the call returns with the offset unchanged. It then slides until the row's bottom,
    // content 2088, meets the viewport's bottom: 2088 - 600 = 1488 for a 600-high viewport.
    list.view.scrollToItem(target, SectionedListView::ScrollPosition::Bottom, true);
    EXPECT_EQ(list.view.contentOffset(), 0);
    waitUntil([&] { return list.view.contentOffset() == 38 + 2050 - height; });
    EXPECT_EQ(list.view.contentOffset(), 38 + 2050 - height);
    list.expectVisibleItemsShown();

    // Near the end the list cannot scroll further than its content.
    list.view.scrollToItem({0, 99}, SectionedListView::ScrollPosition::Top);
    // Row 99 cannot reach the top of the viewport, so the offset stops at the scroll bar's
    // maximum.
    EXPECT_EQ(list.view.contentOffset(), list.view.verticalScrollBar()->maximum());
}

namespace {

// Rows whose size the list must ask for: each answer is counted, and every row is estimated 60
// high until measured.
class EstimatedRows : public Rows
{
public:
    // Both counters are mutable because the overrides are const. Tests reset or sample them around
    // the call under test.
    mutable int sizeCalls = 0;
    mutable int estimateCalls = 0;

    QSize sizeForItem(const IndexPath& path, int width) const override
    {
        ++sizeCalls;
        return Rows::sizeForItem(path, width);
    }
    // Every row is estimated 60 high, whatever its real height, so frames of rows not yet measured
    // differ from their real ones.
    std::optional<QSize> estimatedSizeForItem(const IndexPath&, int) const override
    {
        ++estimateCalls;
        return QSize(0, 60);
    }
};

struct EstimatedListFixture
{
    EstimatedRows rows;
    SectionedListView view;

    // Rows of varied heights (see variedRows) in a single section; a count of 0 gives an empty
    // list that tests fill and reload themselves.
    explicit EstimatedListFixture(int count)
    {
        rows.sections = {variedRows(count)};
        view.setAnimationDuration(0);
        view.resize(300, 600);
        view.show();
        view.setDataSource(&rows);
    }

    // Sums the real heights of the rows above the path in section 0. No header height is added,
    // since these fixtures never set one.
    int measuredTopOf(const IndexPath& path) const
    {
        int top = 0;
        for (int i = 0; i < path.item; ++i)
            top += rows.row({0, i}).height;
        return top;
    }
};

} // namespace

// An item asked for its size again that keeps its height leaves the scroll range alone, and one
// that grows changes it once: what floats over the list, its scroller, is drawn again only then.
TEST(SectionedListView, AnItemMeasuredAgainChangesTheScrollRangeOnlyByWhatItGrew)
{
    EstimatedListFixture list(50);
    int changes = 0;
    // Counts range changes of the scroll bar from here on; setting the source earlier does not
    // count.
    QObject::connect(list.view.verticalScrollBar(), &QScrollBar::rangeChanged, [&changes] { ++changes; });
    // The height is unchanged, so the measurement must give back the same size and leave the
    // scroll range alone.
    list.view.invalidateItemSize({0, 1});
    EXPECT_EQ(changes, 0);
    list.rows.sections[0][1].height += 30;
    list.view.invalidateItemSize({0, 1});
    EXPECT_EQ(changes, 1);
    // Row 1 is 77 high, 107 after growing, so row 2 now starts at 40 + 107 = 147.
    EXPECT_EQ(list.view.itemFrame({0, 2}).top(), list.measuredTopOf({0, 2}));
}

// An item shown that is asked for its size again, scrolled far into, keeps its place and its
// widget, and the list stays where it was; so do the rows shown below it when it grows.
TEST(SectionedListView, AnItemScrolledFarIntoKeepsItsPlaceAndWidgetWhenMeasuredAgain)
{
    EstimatedListFixture list(0);
    // Eight rows of 60 with row 3 3000 high: row 3 spans content 180..3180, so at offset 2000 it
    // fills the 600-high viewport by itself.
    QList<Row> rows = Rows::numbered(8, 1, 60);
    rows[3].height = 3000;
    list.rows.sections = {rows};
    list.view.reloadData();
    list.view.setContentOffset(2000);
    QWidget* widget = list.view.itemWidget({0, 3});
    ASSERT_NE(widget, nullptr);
    for (const int grows : {0, 200}) {
        list.rows.sections[0][3].height += grows;
        list.view.invalidateItemSize({0, 3});
        EXPECT_EQ(list.view.contentOffset(), 2000) << grows;
        EXPECT_EQ(list.view.itemWidget({0, 3}), widget) << grows;
        // The widget stays at viewport 180 - 2000 = -1820; only its height follows the new
        // measurement, first 3000 and then 3200, so the growth pushes the rows below down instead
        // of moving the list.
        EXPECT_EQ(widget->geometry(), QRect(0, 180 - 2000, 300, list.rows.sections[0][3].height)) << grows;
    }
}

TEST(SectionedListView, EstimatedItemsAreMeasuredOnlyNearTheVisibleBand)
{
    EstimatedListFixture list(10000);
    // Rows are at least 40 high: the band with 100 prepared above and below holds at most 22.
    EXPECT_LE(list.rows.sizeCalls, 22);
    EXPECT_GT(list.rows.sizeCalls, 0);
    // Rows near the top are measured when shown, so row 5's top is the sum of the real heights
    // above it, not 5 × 60.
    EXPECT_EQ(list.view.itemFrame({0, 5}).top(), list.measuredTopOf({0, 5}));

    // Scrolling far measures only the new band; a row's frame there is its estimated place.
    const int before = list.rows.sizeCalls;
    // 10000 rows estimated at 60 make about 600000 of content, so 300000 lies far inside rows that
    // were never measured.
    list.view.setContentOffset(300000);
    EXPECT_LE(list.rows.sizeCalls - before, 22);
    for (const IndexPath& path : list.view.indexPathsForVisibleItems()) {
        // Rows shown are measured, so their frames have their real heights even where their tops
        // still rest on estimates.
        EXPECT_EQ(list.view.itemFrame(path).height(), list.rows.row(path).height) << path.item;
        EXPECT_EQ(list.view.itemWidget(path)->geometry(),
            list.view.itemFrame(path).translated(0, -list.view.contentOffset()));
    }
}

// An update keeps what it knew of the rows it did not change, estimates as well as measures: a
// row inserted or deleted in a long list is all that is asked for, and the rows far below move
// by its height alone.
TEST(SectionedListViewBatchUpdates, AnUpdateEstimatesOnlyTheRowsItBrings)
{
    EstimatedListFixture list(10000);
    const IndexPath far {0, 5000};
    // Row 5000 is taken far below the screen, where only estimates have placed it.
    const int farTop = list.view.itemFrame(far).top();
    list.rows.estimateCalls = 0;
    list.rows.sections[0].prepend(Row {900000, 50, "card"});
    list.view.insertItems({{0, 0}});
    // The new row may be estimated once; the 10000 rows already known are not estimated again.
    EXPECT_LE(list.rows.estimateCalls, 1);
    // The new row counts for its real 50, not the estimate of 60, so the far row moves down by
    // exactly 50.
    EXPECT_EQ(list.view.itemFrame({0, far.item + 1}).top(), farTop + 50);

    list.rows.estimateCalls = 0;
    list.rows.sections[0].removeFirst();
    list.view.deleteItems({{0, 0}});
    // Deleting brings no new row, so nothing is estimated, and the far row goes back to where it
    // was.
    EXPECT_EQ(list.rows.estimateCalls, 0);
    EXPECT_EQ(list.view.itemFrame(far).top(), farTop);
}

TEST(SectionedListView, RowsTallerThanTheirEstimatesAreMeasuredOnlyAsFarAsTheyReachTheBand)
{
    // Cards estimated at 60 that turn out 350 high: a band of 800 holds three of them, where
    // the estimates alone would put 14 rows into it.
    EstimatedListFixture list(0);
    QList<Row> tall;
    for (int i = 0; i < 1000; ++i)
        tall.append(Row {quint64(i + 1), 350, "card"});
    list.rows.sections = {tall};
    // Reset so that only the reload's own measurements count.
    list.rows.sizeCalls = 0;
    list.view.reloadData();
    EXPECT_LE(list.rows.sizeCalls, 3);
    for (const IndexPath& path : list.view.indexPathsForVisibleItems())
        EXPECT_EQ(list.view.itemFrame(path).height(), 350) << "every row shown is measured";

    // Far down, the rows in the margin above are measured too: at most two of 60 there.
    list.view.setContentOffset(30000);
    // Three from the first load, at most two in the margin above the new band and at most three in
    // the band itself.
    EXPECT_LE(list.rows.sizeCalls, 3 + 2 + 3);
    for (const IndexPath& path : list.view.indexPathsForVisibleItems())
        EXPECT_EQ(list.view.itemFrame(path).height(), 350) << path.item;
}

namespace {

// Rows that note, as each is measured, whether the list had configured a widget for it already.
class RowsMeasuredByWidget : public EstimatedRows
{
public:
    // Must be set before the data source is attached, since sizeForItem reads the view during the
    // first layout.
    const SectionedListView* view = nullptr;
    mutable QList<IndexPath> measuredWithWidget;
    mutable QList<IndexPath> measuredWithoutWidget;

    QSize sizeForItem(const IndexPath& path, int width) const override
    {
        const QWidget* widget = view->itemWidget(path);
        // A widget may still carry a path it was configured for earlier, so only a widget whose
        // "path" property is this path counts as ready.
        const bool configured = widget && widget->property("path").value<IndexPath>() == path;
        (configured ? measuredWithWidget : measuredWithoutWidget).append(path);
        return EstimatedRows::sizeForItem(path, width);
    }
};

} // namespace

// A row near the visible band has its widget configured before it is measured, so that its size
// may be read off what the widget laid out; once, and only for rows the band keeps: a tall first
// row pushes the others out, which are then neither configured nor measured.
TEST(SectionedListView, RowsNearTheBandAreConfiguredBeforeTheyAreMeasured)
{
    RowsMeasuredByWidget rows;
    QList<Row> cards = Rows::numbered(40, 1, 60);
    // Row 0 is 2100 high and the view 900, so the first band, with its margins, ends inside row 0
    // and no other row is reached.
    cards[0].height = 2100;
    rows.sections = {cards};
    SectionedListView view;
    rows.view = &view;
    view.setAnimationDuration(0);
    view.resize(300, 900);
    view.show();
    view.setDataSource(&rows);
    EXPECT_EQ(rows.measuredWithWidget, QList<IndexPath>({{0, 0}}));
    EXPECT_TRUE(rows.measuredWithoutWidget.isEmpty());
    // One configure call over all widgets means rows 1 to 39 were neither configured nor measured.
    EXPECT_EQ(rows.configureCalls, 1);

    // Scrolled down to the rows below: those the band reaches are made ready, then measured.
    view.setContentOffset(2000);
    EXPECT_GT(rows.measuredWithWidget.size(), 1);
    EXPECT_TRUE(rows.measuredWithoutWidget.isEmpty());
    for (const IndexPath& path : view.indexPathsForVisibleItems())
        EXPECT_EQ(view.itemWidget(path)->property("configured").toInt(), 1) << path.item;

    // The rows a page ahead that idle turns make ready are configured before they are measured too.
    const QList<IndexPath> measuredAtTheBand = rows.measuredWithWidget;
    waitUntil([&] { return rows.measuredWithWidget.size() > measuredAtTheBand.size() + 3; });
    EXPECT_GT(rows.measuredWithWidget.size(), measuredAtTheBand.size() + 3) << "rows made ready while idle";
    // No path that now has a widget was ever measured before its widget was ready.
    for (const IndexPath& path : view.indexPathsWithWidgets())
        EXPECT_FALSE(rows.measuredWithoutWidget.contains(path)) << path.item;
}

TEST(SectionedListView, ReplacingEstimatesAboveTheTopRowLeavesItWhereItIs)
{
    EstimatedListFixture list(2000);
    list.view.setContentOffset(30000);
    const IndexPath top = list.view.indexPathsForVisibleItems().first();
    // The top row's place in the viewport, offset already taken off, before idle measuring
    // rewrites the estimates above it.
    const int shownAt = list.view.itemFrame(top).top() - list.view.contentOffset();

    // Measuring in idle slices goes from the first row down, replacing the estimates above.
    waitUntil([&] { return list.view.listLayout().nextUnmeasured({0, 0}) == std::nullopt; }, 10000);
    ASSERT_EQ(list.view.listLayout().nextUnmeasured({0, 0}), std::nullopt) << "idle slices measure every row";
    EXPECT_EQ(list.view.itemFrame(top).top(), list.measuredTopOf(top));
    // The estimates above the top row are replaced, so its content top changes; the offset moves
    // with it, so its place on screen does not.
    EXPECT_EQ(list.view.itemFrame(top).top() - list.view.contentOffset(), shownAt);
    // With every row measured, the content height is the sum of all 2000 real heights.
    EXPECT_EQ(list.view.listLayout().contentHeight(), list.measuredTopOf({0, 2000}));
}

// Idle turns make the rows within a page of the visible band ready, configured and measured: a
// scroll of up to a page, either way, then configures and measures nothing while it runs.
TEST(SectionedListView, IdleTurnsMakeTheRowsAPageAheadReadySoThatAScrollFindsThem)
{
    EstimatedListFixture list(10000);
    list.view.setContentOffset(30000);
    // Measuring above in the same turns keeps the top row in place, which moves the offset.
    const auto allReady = [&] {
        const int offset = list.view.contentOffset();
        // A page of 700 above and below a 600-high viewport: with the offset at 30000 that is
        // content 29300..31300.
        const QList<IndexPath> ahead = list.view.listLayout().itemsIn(offset - 700, offset + 600 + 700);
        const QList<IndexPath> ready = list.view.indexPathsWithWidgets();
        return std::all_of(ahead.cbegin(), ahead.cend(),
            [&](const IndexPath& path) { return ready.contains(path) && list.view.listLayout().isMeasured(path); });
    };
    // First a page downwards, then back up, each starting once idle turns have made the page ahead
    // ready again.
    for (const int step : {120, -120}) {
        waitUntil(allReady, 10000);
        ASSERT_TRUE(allReady());
        const int start = list.view.contentOffset();
        const int configured = list.rows.configureCalls;
        const int measured = list.rows.sizeCalls;
        // Steps of 120 run to exactly 600 points from the start: five scrolls per direction.
        for (int offset = start + step; std::abs(offset - start) <= 600; offset += step) {
            list.view.setContentOffset(offset);
            for (const IndexPath& path : list.view.indexPathsForVisibleItems()) {
                QWidget* widget = list.view.itemWidget(path);
                ASSERT_NE(widget, nullptr) << path.item;
                EXPECT_EQ(widget->property("id").toULongLong(), list.rows.row(path).id);
                EXPECT_TRUE(widget->isVisible());
                EXPECT_EQ(widget->geometry(), list.view.itemFrame(path).translated(0, -list.view.contentOffset()));
            }
        }
        // Nothing was configured and nothing measured while scrolling, so every row the scroll
        // reached had been made ready ahead of it.
        EXPECT_EQ(list.rows.configureCalls, configured) << "scrolling by " << step;
        EXPECT_EQ(list.rows.sizeCalls, measured) << "scrolling by " << step;
    }

    // Far away, the rows kept ready are put away again.
    list.view.setContentOffset(list.view.contentOffset() + 20000);
    // 20000 further on, the rows made ready around the old place are released, leaving no more
    // widgets than a band holds.
    EXPECT_LE(list.view.indexPathsWithWidgets().size(), 22);
}

TEST(SectionedListView, ScrollToItemLandsExactlyAmongEstimatedRows)
{
    EstimatedListFixture list(5000);
    const IndexPath target {0, 3000};
    for (const auto position : {SectionedListView::ScrollPosition::Top, SectionedListView::ScrollPosition::Centre,
             SectionedListView::ScrollPosition::Bottom}) {
        list.view.setContentOffset(0);
        list.view.scrollToItem(target, position);
        const int shownAt = list.view.itemFrame(target).top() - list.view.contentOffset();
        const int height = list.view.itemFrame(target).height();
        // Expected places within the 600-high viewport: 0 at the top, (600 - h) / 2 centred and
        // 600 - h at the bottom, for a row h high.
        const int expected = position == SectionedListView::ScrollPosition::Top ? 0
            : position == SectionedListView::ScrollPosition::Centre             ? (600 - height) / 2
                                                                                : 600 - height;
        // The row's top must land within one point of its place, although 3000 rows of estimates
        // lay above it before the scroll.
        EXPECT_NEAR(shownAt, expected, 1);
        EXPECT_EQ(height, list.rows.row(target).height);
    }
}

TEST(SectionedListView, FindsTheItemUnderAPointAfterScrolling)
{
    ListFixture list({Rows::numbered(30), Rows::numbered(30, 100)});
    list.view.setHeaderHeight(38);
    list.view.setContentOffset(1000);

    // Viewport y 200 at offset 1000 is content y 1200; x is unchanged.
    const QPoint point = list.view.contentPointFromViewport(QPoint(20, 200));
    EXPECT_EQ(point, QPoint(20, 1200));
    // Section 0 spans 0..1238; row 29 is at 1198..1238.
    EXPECT_EQ(list.view.indexPathAt(point), (IndexPath {0, 29}));
    // Content y 1250 lies in section 1's header, at 1238..1276, and a header is not an item.
    EXPECT_EQ(list.view.indexPathAt(QPoint(20, 1250)), std::nullopt);
    // Section 1's row 0 spans content 1276..1316.
    EXPECT_EQ(list.view.indexPathAt(QPoint(20, 1290)), (IndexPath {1, 0}));
}

TEST(SectionedListView, ChangedItemSizeMovesTheRowsBelow)
{
    ListFixture list({Rows::numbered(5)});
    // The height changes in the source first; the view keeps the old 40 until told to measure row
    // 1 again.
    list.rows.sections[0][1].height = 100;
    list.view.invalidateItemSize({0, 1});

    // Row 2 moves from 80 to 40 + 100 = 140.
    EXPECT_EQ(list.view.itemFrame({0, 2}).top(), 140);
    list.expectVisibleItemsShown();
}

namespace {

// One batch scenario: the view starts on before, the source becomes after inside the batch, and
// hints then runs inside the same batch.
struct Script
{
    const char* name;
    QList<QList<Row>> before;
    QList<QList<Row>> after;
    std::function<void(SectionedListView&)> hints;
};

} // namespace

TEST(SectionedListViewBatchUpdates, ScriptedSequencesEndInTheDataSourcesState)
{
    const QList<Row> ten = Rows::numbered(10);
    // Two rows go in at the top, so the list reads 501, 500, 1..10.
    QList<Row> twoInserted = ten;
    twoInserted.insert(0, Row {500, 60, "card"});
    twoInserted.insert(0, Row {501, 70, "card"});
    QList<Row> moved = ten;
    // Row identity 6 goes to the front.
    moved.move(5, 0);
    QList<Row> threeDeleted = ten;
    // Removes rows 3, 4 and 5 by identity (indexes 2 to 4).
    threeDeleted.remove(2, 3);
    QList<Row> duplicated = ten;
    // Row 4 takes row 3's identity, so two rows share identity 4, and row 7 changes kind.
    duplicated[4].id = duplicated[3].id;
    duplicated[7].kind = "add";

    const QList<Script> scripts = {
        {"insert two at the top", {ten}, {twoInserted},
            [](SectionedListView& view) {
                view.insertItems({{0, 0}, {0, 1}});
            }},
        {"delete with duplicates and out-of-range paths", {ten}, {threeDeleted},
            [](SectionedListView& view) {
                // Repeated, past-the-end, unknown-section and negative paths are all given; the
                // view must still end with rows 3 to 5 gone.
                view.deleteItems({{0, 2}, {0, 3}, {0, 3}, {0, 4}, {0, 40}, {3, 0}, {-1, -1}});
            }},
        {"move with a stray section insert", {ten}, {moved},
            [](SectionedListView& view) {
                view.moveItem({0, 5}, {0, 0});
                view.insertSections({9});
            }},
        {"hints that say the opposite", {ten}, {threeDeleted},
            [](SectionedListView& view) {
                // The hints claim insertions where rows were deleted, and a move to an item out of
                // range.
                view.insertItems({{0, 2}, {0, 3}, {0, 4}});
                view.moveItem({0, 9}, {0, 40});
            }},
        {"moves onto one destination twice", {ten}, {moved},
            [](SectionedListView& view) {
                view.moveItem({0, 5}, {0, 0});
                view.moveItem({0, 6}, {0, 0});
                view.moveItem({0, 5}, {0, 1});
            }},
        {"delete a section listed twice", {ten, Rows::numbered(3, 100)}, {Rows::numbered(3, 100)},
            [](SectionedListView& view) {
                // Section 0 listed twice and a section 7 that does not exist; only the first
                // section goes.
                view.deleteSections({0, 0, 7});
            }},
        {"duplicate identities and a changed kind", {ten}, {duplicated},
            [](SectionedListView& view) {
                view.reloadItems({{0, 4}, {0, 99}});
            }},
        {"everything replaced, no hints", {ten, ten}, {Rows::numbered(4, 900, 90), {}, Rows::numbered(2, 950)},
            [](SectionedListView&) {}},
        {"emptied", {ten}, {}, [](SectionedListView& view) { view.deleteSections({0}); }},
        {"nested batches", {ten}, {twoInserted},
            [](SectionedListView& view) {
                // A batch inside the batch; the outer completion must still run once.
                view.performBatchUpdates([&] { view.insertItems({{0, 0}}); });
                view.insertItems({{0, 1}});
            }},
    };

    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        ListFixture list(script.before);
        list.view.setHeaderHeight(38);
        int completions = 0;
        list.view.performBatchUpdates(
            [&] {
                list.rows.sections = script.after;
                script.hints(list.view);
            },
            [&] { ++completions; });
        // The completion runs once per outer batch, whatever the hints were, and here at once
        // since the animation time is 0.
        EXPECT_EQ(completions, 1);
        list.expectInStepWithRows();
    }
}

TEST(SectionedListViewBatchUpdates, RandomSequencesOfChangesAndHintsNeverLeaveTheViewOutOfStep)
{
    std::mt19937 random(20261209);
    // A number in 0..bound-1; a bound of 0 or less is taken as 1, so it gives 0 and an empty list
    // still yields an index.
    const auto below = [&](int bound) { return int(random() % unsigned(std::max(1, bound))); };
    // A 400-high view, so part of the two sections lies off screen and scrolling matters.
    ListFixture list({Rows::numbered(30), Rows::numbered(30, 100)}, QSize(300, 400));
    list.view.setHeaderHeight(38);
    quint64 nextId = 1000;

    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // Each round starts at a random offset in the whole scroll range.
        list.view.setContentOffset(below(list.view.verticalScrollBar()->maximum() + 1));
        // The selection may include paths beyond the data, up to section 2 and item 39, which the
        // view must drop.
        list.view.setSelectionIndexPaths({{below(3), below(40)}, {0, below(30)}});
        list.view.performBatchUpdates([&] {
            QList<QList<Row>>& sections = list.rows.sections;
            for (int change = below(6); change >= 0; --change) {
                // On an empty list this is 0; each case below checks for emptiness before it
                // indexes.
                const int s = below(int(sections.size()));
                switch (below(5)) {
                case 0:
                    if (!sections.isEmpty())
                        sections[s].insert(below(int(sections[s].size()) + 1), Row {nextId++, 20 + below(80), "card"});
                    break;
                case 1:
                    if (!sections.isEmpty() && !sections[s].isEmpty())
                        sections[s].removeAt(below(int(sections[s].size())));
                    break;
                case 2:
                    if (!sections.isEmpty() && !sections[s].isEmpty()) {
                        // Taken out and put at a random place, in the same section or another,
                        // possibly at its end.
                        const Row row = sections[s].takeAt(below(int(sections[s].size())));
                        const int to = below(int(sections.size()));
                        sections[to].insert(below(int(sections[to].size()) + 1), row);
                    }
                    break;
                case 3:
                    // A section of 0 to 4 rows from nextId on. The jump of 10 keeps the identities
                    // of the next rows clear of it.
                    sections.insert(below(int(sections.size()) + 1), Rows::numbered(below(5), nextId));
                    nextId += 10;
                    break;
                default:
                    // The last section is never removed here, though insert, remove and move can
                    // still leave sections empty.
                    if (sections.size() > 1)
                        sections.removeAt(s);
                    break;
                }
            }
            // Hints drawn at random: some right, most wrong.
            for (int hint = below(5); hint >= 0; --hint) {
                // Sections -1..3 and items -1..38: some paths are valid, many are negative or past
                // the data.
                const IndexPath path {below(5) - 1, below(40) - 1};
                switch (below(7)) {
                case 0:
                    list.view.insertItems({path});
                    break;
                case 1:
                    // The same path twice in one deletion.
                    list.view.deleteItems({path, path});
                    break;
                case 2:
                    list.view.moveItem(path, {below(4), below(40)});
                    break;
                case 3:
                    list.view.reloadItems({path});
                    break;
                case 4:
                    list.view.insertSections({path.section});
                    break;
                case 5:
                    list.view.deleteSections({path.section});
                    break;
                default:
                    list.view.reloadSections({path.section});
                    break;
                }
            }
        });
        list.expectInStepWithRows();
        // Every selected path left after the update must point at an existing row.
        for (const IndexPath& path : list.view.selectionIndexPaths())
            EXPECT_LT(path.item, list.rows.numberOfItems(path.section));
        // Stops at the first failing round, so its failures are not followed by those of every
        // round built on its state.
        if (::testing::Test::HasFailure())
            return;
    }
}

// The selection stays with the selected items, by their identity, whichever way the list reads
// its rows again, and says so whenever the selected rows change; items that leave the list leave
// the selection.
TEST(SectionedListViewBatchUpdates, SelectionFollowsTheSelectedItemsThroughEveryReload)
{
    using Sections = QList<QList<Row>>;
    const struct
    {
        const char* name;
        std::function<void(Sections&)> change;
        QList<quint64> selectedAfter;
    } changes[] = {
        {"a row inserted above", [](Sections& s) { s[0].insert(0, Row {77}); }, {4, 6}},
        {"the rows reversed", [](Sections& s) { std::reverse(s[0].begin(), s[0].end()); }, {4, 6}},
        {"one moved to the next section", [](Sections& s) { s[1].append(s[0].takeAt(5)); }, {4, 6}},
        {"a selected row gone", [](Sections& s) { s[0].removeAt(3); }, {6}},
        {"nothing changed", [](Sections&) {}, {4, 6}},
        {"every row another", [](Sections& s) { s = {Rows::numbered(10, 200)}; }, {}},
    };
    const struct
    {
        const char* name;
        std::function<void(ListFixture&, const std::function<void(Sections&)>&)> reload;
    } roads[] = {
        {"reloadData",
            [](ListFixture& list, const auto& change) {
                change(list.rows.sections);
                list.view.reloadData();
            }},
        {"an update without hints",
            [](ListFixture& list, const auto& change) {
                list.view.performBatchUpdates([&] { change(list.rows.sections); });
            }},
        {"a reload inside an update",
            [](ListFixture& list, const auto& change) {
                list.view.performBatchUpdates([&] {
                    change(list.rows.sections);
                    list.view.reloadData();
                });
            }},
    };
    for (const auto& road : roads) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(road.name) + ", " + change.name);
            ListFixture list({Rows::numbered(10), Rows::numbered(5, 100)});
            list.view.setSelectionIndexPaths({{0, 3}, {0, 5}});
            const QSet<IndexPath> before = list.view.selectionIndexPaths();
            int signalled = 0;
            QObject::connect(&list.view, &SectionedListView::selectionChanged, [&] { ++signalled; });
            road.reload(list, change.change);
            QList<quint64> selected;
            for (const IndexPath& path : list.view.selectionIndexPaths())
                selected.append(list.rows.row(path).id);
            std::sort(selected.begin(), selected.end());
            EXPECT_EQ(selected, change.selectedAfter);
            // One signal exactly when the selected paths differ from before, none otherwise.
            EXPECT_EQ(signalled, list.view.selectionIndexPaths() == before ? 0 : 1);
        }
    }
}

// A reload gives each row shown before and after the widget that showed it, wherever the row
// went, so that the widget may keep what it shows; the rest come from the reuse pool. A row that
// changed kind gets a widget of its new kind, and of rows sharing an identity only one gets it.
TEST(SectionedListView, AReloadGivesRowsShownBeforeTheirWidgetsBack)
{
    using Sections = QList<QList<Row>>;
    const struct
    {
        const char* name;
        std::function<void(Sections&)> change;
        QList<quint64> keepTheirs;
    } cases[] = {
        {"nothing changed", [](Sections&) {}, {1, 2, 3, 4, 5, 6}},
        {"every other row gone", [](Sections& s) { s[0].removeIf([](const Row& r) { return r.id % 2 == 0; }); },
            {1, 3, 5}},
        {"the rows reversed", [](Sections& s) { std::reverse(s[0].begin(), s[0].end()); }, {1, 2, 3, 4, 5, 6}},
        {"a row now of another kind", [](Sections& s) { s[0][1].kind = "button"; }, {1, 3, 4, 5, 6}},
        {"a row's identity twice", [](Sections& s) { s[0].insert(0, s[0].at(2)); }, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        ListFixture list({Rows::numbered(6)});
        QHash<quint64, QWidget*> before;
        // Maps each identity to the widget that showed it before the change.
        for (const IndexPath& path : list.view.indexPathsWithWidgets())
            before.insert(list.rows.row(path).id, list.view.itemWidget(path));
        each.change(list.rows.sections);
        list.view.reloadData();
        list.expectInStepWithRows();
        QList<quint64> kept;
        for (const IndexPath& path : list.view.indexPathsWithWidgets()) {
            const quint64 id = list.rows.row(path).id;
            // An identity held by two rows counts once, so the expected list has no repeats.
            if (list.view.itemWidget(path) == before.value(id) && !kept.contains(id))
                kept.append(id);
        }
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, each.keepTheirs);
        // Exactly one visible widget per row: no widget is left shown for a row that is gone.
        EXPECT_EQ(list.shownItemWidgets(), list.rows.numberOfItems(0));
    }
}

// A filter changes which rows show, not what they hold: the rows it keeps keep their sizes, and
// only the rows it brings back are measured.
TEST(SectionedListView, AReloadOfShownItemsMeasuresOnlyTheRowsItBrings)
{
    struct CountedRows : Rows
    {
        // Identities in the order the rows were measured, sorted later for comparison.
        mutable QList<quint64> measured;
        QSize sizeForItem(const IndexPath& path, int width) const override
        {
            measured.append(row(path).id);
            return Rows::sizeForItem(path, width);
        }
    };
    using Sections = QList<QList<Row>>;
    // Section 0 has identities 1 to 6 of varied heights; section 1 has 100, 101 and 102 of 40.
    const Sections all {variedRows(6), Rows::numbered(3, 100)};
    const struct
    {
        const char* name;
        std::function<void(Sections&)> filter;
    } cases[] = {
        {"the same rows", [](Sections&) {}},
        {"every other row gone", [](Sections& s) { s[0].removeIf([](const Row& r) { return r.id % 2 == 0; }); }},
        {"a section emptied", [](Sections& s) { s[1].clear(); }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        CountedRows rows;
        rows.sections = all;
        each.filter(rows.sections);
        SectionedListView view;
        view.setAnimationDuration(0);
        view.resize(300, 600);
        view.show();
        view.setDataSource(&rows);
        // Starting on the filtered rows, every row is measured when first loaded, so every frame
        // has its real height.
        for (int s = 0; s < rows.numberOfSections(); ++s)
            for (int i = 0; i < rows.numberOfItems(s); ++i)
                EXPECT_EQ(view.itemFrame({s, i}).height(), rows.row({s, i}).height);

        // Filtered the other way: the rows that were shown stay, the others come back.
        rows.measured.clear();
        const Sections filtered = rows.sections;
        // Back to the full rows, so the rows the filter had removed return.
        rows.sections = all;
        view.reloadShownItems();
        QList<quint64> brought;
        // The rows of all that the filter had removed, compared by identity, height and kind: with
        // every even row gone, identities 2, 4 and 6.
        for (const QList<Row>& section : all)
            for (const Row& row : section)
                if (!std::any_of(
                        filtered.cbegin(), filtered.cend(), [&](const QList<Row>& kept) { return kept.contains(row); }))
                    brought.append(row.id);
        std::sort(rows.measured.begin(), rows.measured.end());
        EXPECT_EQ(rows.measured, brought);
        int top = 0;
        for (int s = 0; s < rows.numberOfSections(); ++s) {
            // The frames are checked against a fresh sum of header and row heights, so returned
            // rows must slot in at their real places.
            top += view.listLayout().headerHeight();
            for (int i = 0; i < rows.numberOfItems(s); ++i) {
                EXPECT_EQ(view.itemFrame({s, i}), QRect(0, top, view.viewport()->width(), rows.row({s, i}).height));
                top += rows.row({s, i}).height;
            }
        }

        // And back: nothing is measured again.
        rows.measured.clear();
        // Filtering again only removes rows, so nothing is measured.
        rows.sections = filtered;
        view.reloadShownItems();
        EXPECT_EQ(rows.measured, QList<quint64> {});
        rows.measured.clear();
        view.reloadData();
        // reloadData, unlike reloadShownItems, measures rows again; only an empty list measures
        // nothing.
        EXPECT_EQ(rows.measured.isEmpty(), rows.numberOfItems(0) + rows.numberOfItems(1) == 0);
    }
}

// Rows of one identity cannot be told apart: as many of them stay selected as were.
TEST(SectionedListViewBatchUpdates, RowsSharingAnIdentityKeepAsManySelected)
{
    // Identities 5, 5, 6, 5, with the second and fourth rows selected.
    ListFixture list({{Row {5}, Row {5}, Row {6}, Row {5}}});
    list.view.setSelectionIndexPaths({{0, 1}, {0, 3}});
    list.rows.sections[0].removeAt(2);
    list.view.reloadData();
    // With 6 gone three rows share identity 5; two of them stay selected, and these are the first
    // two.
    EXPECT_EQ(list.view.selectionIndexPaths(), (QSet<IndexPath> {{0, 0}, {0, 1}}));
}

TEST(SectionedListViewBatchUpdates, OnlyReloadedItemsAreConfiguredAndMeasuredAgain)
{
    ListFixture list({Rows::numbered(10)});
    QWidget* widget = list.view.itemWidget({0, 2});
    // Rows 2 and 5 both grow in the source, but only row 2 is reloaded.
    list.rows.sections[0][2].height = 90;
    list.rows.sections[0][5].height = 90;

    list.view.reloadItems({{0, 2}});
    // A reload of a row of the same kind reconfigures the widget that shows it instead of swapping
    // it.
    EXPECT_EQ(list.view.itemWidget({0, 2}), widget);
    EXPECT_EQ(list.view.itemFrame({0, 2}).height(), 90);
    // Not reloaded: its cached height stands until it is reloaded or invalidated.
    EXPECT_EQ(list.view.itemFrame({0, 5}).height(), 40);

    list.rows.sections[0][3].kind = "add";
    // Row 3 changed kind, so its reload must give it a widget created for "add".
    list.view.reloadItems({{0, 3}});
    EXPECT_EQ(list.view.itemWidget({0, 3})->property("kind").toString(), "add");
}

TEST(SectionedListViewBatchUpdates, RowsThatOnlyMovedWithinTheirSectionAreNotConfiguredAgain)
{
    // What a row shows may depend on its section: one that changed section is configured again.
    struct Case
    {
        const char* name;
        std::function<void(ListFixture&)> change;
    };
    const QList<Case> cases {
        {"insert at the top",
            [](ListFixture& list) {
                // Section 0 holds one row of identity 500; section 1 holds identities 1 to 20. A
                // row of identity 900 goes in at section 1's top.
                list.rows.sections[1].prepend(Row {900});
                list.view.insertItems({{1, 0}});
            }},
        {"delete at the top",
            [](ListFixture& list) {
                list.rows.sections[1].removeFirst();
                list.view.deleteItems({{1, 0}});
            }},
        {"move from the top to the end",
            [](ListFixture& list) {
                list.rows.sections[1].move(0, 19);
                list.view.moveItem({1, 0}, {1, 19});
            }},
        {"move from the top to another section",
            [](ListFixture& list) {
                // Section 1's first row moves to the end of section 0, which changes its section.
                list.rows.sections[0].append(list.rows.sections[1].takeFirst());
                list.view.moveItem({1, 0}, {0, 1});
            }},
        {"insert a section before",
            [](ListFixture& list) {
                // The new section goes in before the rows' section, so section 1's rows now have
                // section index 2.
                list.rows.sections.insert(1, {Row {900}});
                list.view.insertSections({1});
            }},
        {"delete the section before",
            [](ListFixture& list) {
                list.rows.sections.removeAt(0);
                list.view.deleteSections({0});
            }},
    };
    for (const Case& c : cases) {
        // The same start for every case, so each change is measured from the same widgets.
        ListFixture list({Rows::numbered(1, 500), Rows::numbered(20)});
        // What each widget showed, in which section, and how often it was configured.
        struct Shown
        {
            quint64 id;
            int section;
            int configured;
        };
        QHash<QWidget*, Shown> before;
        for (const IndexPath& path : list.view.indexPathsForVisibleItems()) {
            const QWidget* widget = list.view.itemWidget(path);
            // Keyed by widget: afterwards the same widget may show the same row at another path.
            before.insert(list.view.itemWidget(path),
                {widget->property("id").toULongLong(), path.section, widget->property("configured").toInt()});
        }

        c.change(list);

        list.expectInStepWithRows();
        int kept = 0;
        for (const IndexPath& path : list.view.indexPathsForVisibleItems()) {
            QWidget* widget = list.view.itemWidget(path);
            const auto earlier = before.constFind(widget);
            // A widget now showing another identity was reused for another row, so it is not
            // compared.
            if (earlier == before.cend() || earlier->id != widget->property("id").toULongLong())
                continue;
            ++kept;
            // Sections are compared by index, so a row whose section moved to another index counts
            // as changed and is configured once more. A row that moved only within its section is
            // not configured again.
            EXPECT_EQ(widget->property("configured").toInt(), earlier->configured + (earlier->section != path.section))
                << c.name << " at " << path.section << "," << path.item;
        }
        // At least one widget kept its row, so the check above ran at least once.
        EXPECT_GT(kept, 0) << c.name;
    }
}

// An inserted row of an identity a kept row has makes the two indistinguishable: the kept row's
// widget shows it again, as for any rows sharing an identity, while the other rows keep theirs.
TEST(SectionedListViewBatchUpdates, ARowInsertedUnderAKeptRowsIdentityRenewsIt)
{
    // Identities 1 to 4, each with its own widget.
    ListFixture list({Rows::numbered(4)});
    QWidget* shared = list.view.itemWidget({0, 2});
    QWidget* other = list.view.itemWidget({0, 1});
    const int sharedConfigured = shared->property("configured").toInt();
    const int otherConfigured = other->property("configured").toInt();
    // A copy of identity 3 goes in at the top: identities 3, 1, 2, 3, 4.
    list.rows.sections[0].prepend(list.rows.sections[0].at(2));
    list.view.insertItems({{0, 0}});
    list.expectInStepWithRows();
    // The kept row of identity 3 is now at index 3 and keeps its widget, configured once more; the
    // widget showing identity 2 is not configured again.
    EXPECT_EQ(list.view.itemWidget({0, 3}), shared);
    EXPECT_EQ(shared->property("configured").toInt(), sharedConfigured + 1);
    EXPECT_EQ(other->property("configured").toInt(), otherConfigured);
}

TEST(SectionedListViewBatchUpdates, RowsSlideToTheirPlacesAndTheCompletionRunsAtTheEnd)
{
    ListFixture list({Rows::numbered(10)});
    // An 80 ms slide, long enough to look at the state before it ends.
    list.view.setAnimationDuration(80);
    QWidget* third = list.view.itemWidget({0, 2});
    const QRect before = third->geometry();

    bool completed = false;
    list.view.performBatchUpdates(
        [&] {
            list.rows.sections[0].insert(0, Row {77, 100, "card"});
            list.view.insertItems({{0, 0}});
        },
        [&] { completed = true; });
    EXPECT_FALSE(completed);
    // Right after the batch the third row's widget is still at its old place: the slide starts
    // from where the widget was.
    EXPECT_EQ(third->geometry(), before);

    waitUntil([&] { return completed; });
    EXPECT_TRUE(completed);
    // After the slide the widget that showed identity 3 shows it at index 3, below the inserted
    // row.
    EXPECT_EQ(list.view.itemWidget({0, 3}), third);
    list.expectInStepWithRows();
}

TEST(SectionedListViewBatchUpdates, CompletionMayStartTheNextUpdate)
{
    ListFixture list({Rows::numbered(20)});
    // A 40 ms slide, so the first completion runs from a later event-loop turn.
    list.view.setAnimationDuration(40);
    QStringList done;
    list.view.performBatchUpdates(
        [&] {
            list.rows.sections[0].move(0, 5);
            list.view.moveItem({0, 0}, {0, 5});
        },
        [&] {
            done << "first";
            // A batch started inside a completion runs after the one that finished, with its own
            // slide and completion.
            list.view.performBatchUpdates(
                [&] {
                    list.rows.sections[0].removeFirst();
                    list.view.deleteItems({{0, 0}});
                },
                [&] { done << "second"; });
        });

    waitUntil([&] { return done.size() == 2; });
    // Both completions ran, in the order the batches were made.
    EXPECT_EQ(done, QStringList({"first", "second"}));
    list.expectInStepWithRows();
}

TEST(SectionedListViewBatchUpdates, ScrollingDuringTheSlideLandsItAtOnce)
{
    ListFixture list({Rows::numbered(50)});
    // A 5-second slide, so the test never waits for it to end on its own.
    list.view.setAnimationDuration(5000);
    int completions = 0;
    list.view.performBatchUpdates(
        [&] {
            list.rows.sections[0].move(0, 3);
            list.view.moveItem({0, 0}, {0, 3});
        },
        [&] { ++completions; });
    EXPECT_EQ(completions, 0);

    // A scroll during the slide ends it at once: the completion runs within this call and the
    // frames are final.
    list.view.setContentOffset(30);
    EXPECT_EQ(completions, 1);
    list.expectInStepWithRows();
}

namespace {

// Paths sorted and written as section.item, joined by spaces: {1.0, 0.2} gives "0.2 1.0".
QString describe(const QSet<IndexPath>& paths)
{
    QList<IndexPath> sorted(paths.cbegin(), paths.cend());
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (const IndexPath& path : sorted)
        parts << QString("%1.%2").arg(path.section).arg(path.item);
    return parts.join(' ');
}

class SelectionRecorder : public SectionedListViewDelegate
{
public:
    // Each hook may cut down or add to the proposed set; unset, the proposal is returned as it is.
    std::function<QSet<IndexPath>(const QSet<IndexPath>&)> onShouldSelect;
    std::function<QSet<IndexPath>(const QSet<IndexPath>&)> onShouldDeselect;
    QStringList log;

    QSet<IndexPath> shouldSelectItems(const QSet<IndexPath>& proposed) override
    {
        return onShouldSelect ? onShouldSelect(proposed) : proposed;
    }
    QSet<IndexPath> shouldDeselectItems(const QSet<IndexPath>& proposed) override
    {
        return onShouldDeselect ? onShouldDeselect(proposed) : proposed;
    }
    // Logs only what the view reports as done; a vetoed change leaves no entry.
    void didSelectItems(const QSet<IndexPath>& paths) override { log << "select " + describe(paths); }
    void didDeselectItems(const QSet<IndexPath>& paths) override { log << "deselect " + describe(paths); }
    void emptySpacePressed() override { log << "empty space"; }
};

// Clicks land on the item's own widget and reach the list the way a user's click does.
void click(SectionedListView& view, const IndexPath& path, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
    bool release = true)
{
    // Clicks go to the item's own widget, so the view must see presses that start on its children.
    QWidget* widget = view.itemWidget(path);
    ASSERT_NE(widget, nullptr);
    // The press lands in the middle of the item's widget.
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &press);
    // A press alone lets a test check what happens before the release.
    if (!release)
        return;
    QMouseEvent up(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(widget, &up);
}

// A press only, with no release, at a viewport point.
void clickViewport(SectionedListView& view, const QPoint& point)
{
    QMouseEvent press(QEvent::MouseButtonPress, point, view.viewport()->mapToGlobal(point), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
}

} // namespace

TEST(SectionedListViewSelection, PlainClickDeselectsTheOthersFirstThenSelectsTheClickedItem)
{
    ListFixture list({Rows::numbered(5)});
    SelectionRecorder delegate;
    list.view.setDelegate(&delegate);

    click(list.view, {0, 1});
    click(list.view, {0, 3});
    EXPECT_EQ(list.view.selectionIndexPaths(), (QSet<IndexPath> {{0, 3}}));
    // The second click deselects row 1 before it selects row 3, and each is its own callback.
    EXPECT_EQ(delegate.log, QStringList({"select 0.1", "deselect 0.1", "select 0.3"}));

    // Five 40-high rows end at y 200, so y 500 is empty space.
    clickViewport(list.view, QPoint(10, 500)); // below the last row
    EXPECT_TRUE(list.view.selectionIndexPaths().isEmpty());
    // The deselection is logged before the empty-space press.
    EXPECT_EQ(delegate.log.mid(3), QStringList({"deselect 0.3", "empty space"}));
    clickViewport(list.view, QPoint(10, 500));
    EXPECT_EQ(delegate.log.mid(5), QStringList({"empty space"})) << "also with nothing to deselect";
}

// Every road that changes the selected rows says so once; one that changes nothing says nothing.
TEST(SectionedListViewSelection, EveryChangeOfTheSelectionIsSignalledOnce)
{
    const struct
    {
        const char* name;
        std::function<void(SectionedListView&)> act;
        int times;
    } roads[] = {
        {"set",
            [](SectionedListView& view) {
                view.setSelectionIndexPaths({{0, 2}});
            },
            1},
        {"set the same",
            [](SectionedListView& view) {
                view.setSelectionIndexPaths({{0, 1}});
            },
            0},
        {"set past the end",
            [](SectionedListView& view) {
                // Row 9 does not exist in five rows and is dropped, leaving {0.1}: no change, so
                // no signal.
                view.setSelectionIndexPaths({{0, 1}, {0, 9}});
            },
            0},
        {"select",
            [](SectionedListView& view) {
                view.selectItems({{0, 3}});
            },
            1},
        {"deselect",
            [](SectionedListView& view) {
                view.deselectItems({{0, 1}});
            },
            1},
        {"deselect all", [](SectionedListView& view) { view.deselectAll(); }, 1},
        {"click another",
            [](SectionedListView& view) {
                // A plain click on another row deselects row 1 and selects row 3, signalled as two
                // changes.
                click(view, {0, 3});
            },
            2},
        {"control-click",
            [](SectionedListView& view) {
                // A control-click only adds row 3, so one signal.
                click(view, {0, 3}, Qt::ControlModifier);
            },
            1},
        {"click below the rows", [](SectionedListView& view) { clickViewport(view, QPoint(10, 500)); }, 1},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        ListFixture list({Rows::numbered(5)});
        // Every road starts with row 1 selected and counts only the signals after that.
        list.view.setSelectionIndexPaths({{0, 1}});
        int signalled = 0;
        QObject::connect(&list.view, &SectionedListView::selectionChanged, [&] { ++signalled; });
        road.act(list.view);
        EXPECT_EQ(signalled, road.times);
    }
}

TEST(SectionedListViewSelection, ControlClickTogglesOneItem)
{
    ListFixture list({Rows::numbered(5)});
    click(list.view, {0, 1});
    // Control-click adds row 3 without deselecting row 1; a second control-click on row 1 removes
    // only row 1.
    click(list.view, {0, 3}, Qt::ControlModifier);
    EXPECT_EQ(list.view.selectionIndexPaths(), (QSet<IndexPath> {{0, 1}, {0, 3}}));
    click(list.view, {0, 1}, Qt::ControlModifier);
    EXPECT_EQ(list.view.selectionIndexPaths(), (QSet<IndexPath> {{0, 3}}));
}

TEST(SectionedListViewSelection, PressOnASelectedItemKeepsTheSelectionUntilRelease)
{
    ListFixture list({Rows::numbered(5)});
    list.view.setSelectionIndexPaths({{0, 1}, {0, 2}});
    // A press without a release on an already selected row: both rows stay selected, so the press
    // can still start a drag of both.
    click(list.view, {0, 2}, Qt::NoModifier, false);
    EXPECT_EQ(list.view.selectionIndexPaths().size(), 2);

    QWidget* widget = list.view.itemWidget({0, 2});
    // The release lands on the same widget, away from its centre; it leaves only the pressed row
    // selected.
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &up);
    EXPECT_EQ(list.view.selectionIndexPaths(), (QSet<IndexPath> {{0, 2}}));
}

TEST(SectionedListViewSelection, DelegateCanVetoSelectionAndDeselection)
{
    QList<Row> rows = Rows::numbered(5);
    // Row 4 becomes an "add" row, which the delegate refuses to select.
    rows[4].kind = "add";
    ListFixture list({rows});
    SelectionRecorder delegate;
    delegate.onShouldSelect = [&](QSet<IndexPath> proposed) {
        proposed.removeIf([&](const IndexPath& path) { return list.rows.row(path).kind == "add"; });
        return proposed;
    };
    delegate.onShouldDeselect = [](QSet<IndexPath> proposed) {
        // Row 0 can never be deselected.
        proposed.remove(IndexPath {0, 0});
        return proposed;
    };
    list.view.setDelegate(&delegate);

    click(list.view, {0, 4});
    EXPECT_TRUE(list.view.selectionIndexPaths().isEmpty());
    // The vetoed selection is not reported at all: the log stays empty.
    EXPECT_TRUE(delegate.log.isEmpty());

    click(list.view, {0, 0});
    click(list.view, {0, 2});
    // The plain click on row 2 would have deselected row 0, but the veto keeps it, and the log
    // shows no deselection.
    EXPECT_EQ(list.view.selectionIndexPaths(), (QSet<IndexPath> {{0, 0}, {0, 2}}));
    EXPECT_EQ(delegate.log, QStringList({"select 0.0", "select 0.2"}));
}

TEST(SectionedListViewSelection, DelegateCanExtendAShiftClickIntoARangeAcrossSections)
{
    // Three sections of four rows, with distinct identities, in an 800-high view that shows them
    // all.
    ListFixture list({Rows::numbered(4), Rows::numbered(4, 100), Rows::numbered(4, 200)}, QSize(300, 800));
    list.view.setHeaderHeight(38);
    SelectionRecorder delegate;
    bool shiftDown = false;
    std::optional<IndexPath> anchor;
    delegate.onShouldSelect = [&](const QSet<IndexPath>& proposed) {
        // Without Shift the proposed row becomes the anchor of the next range.
        if (!shiftDown) {
            anchor = *proposed.cbegin();
            return proposed;
        }
        // With Shift the delegate adds every path from the anchor to the clicked row, across
        // sections.
        return anchor ? proposed | list.view.indexPathsBetween(*anchor, *proposed.cbegin()) : proposed;
    };
    list.view.setDelegate(&delegate);

    click(list.view, {0, 2});
    shiftDown = true;
    click(list.view, {2, 1}, Qt::ShiftModifier);
    // Row 0.2, the anchor, through 2.1 are selected.
    EXPECT_EQ(describe(list.view.selectionIndexPaths()), "0.2 0.3 1.0 1.1 1.2 1.3 2.0 2.1");
    // The last select reports only rows that were not selected already, so 0.2 is not in it.
    EXPECT_EQ(delegate.log.last(), "select 0.3 1.0 1.1 1.2 1.3 2.0 2.1");
}

TEST(SectionedListViewSelection, IndexPathsBetweenRunsAcrossSectionsInEitherDirection)
{
    ListFixture list({Rows::numbered(3), {}, Rows::numbered(2, 100)});
    // Both ends included, either order, and the empty section 1 adds nothing.
    EXPECT_EQ(describe(list.view.indexPathsBetween({2, 0}, {0, 1})), "0.1 0.2 2.0");
    EXPECT_EQ(describe(list.view.indexPathsBetween({0, 2}, {0, 0})), "0.0 0.1 0.2");
    // An end past the data stops at the list's last row, 2.1.
    EXPECT_EQ(describe(list.view.indexPathsBetween({0, 1}, {9, 9})), "0.1 0.2 2.0 2.1");
}

namespace {

using DropOperation = SectionedListViewDragDelegate::DropOperation;

// Writes a drop as its operation and path: "on 0.2" or "before 0.4".
QString describe(const IndexPath& path, DropOperation operation)
{
    return QString("%1 %2.%3").arg(operation == DropOperation::On ? "on" : "before").arg(path.section).arg(path.item);
}

class DropRecorder : public SectionedListViewDragDelegate
{
public:
    QStringList log;
    // May rewrite the proposed path and operation in place, through the references, and chooses
    // the returned action; unset, every drop is a move.
    std::function<Qt::DropAction(IndexPath&, DropOperation&)> onValidate;
    // What acceptDrop answers.
    bool accepts = true;

    // A fresh empty payload for each drag.
    QMimeData* mimeDataForItems(SectionedListView*, const QList<IndexPath>&) override { return new QMimeData; }
    Qt::DropAction validateDrop(
        SectionedListView*, const QMimeData*, IndexPath& path, DropOperation& operation) override
    {
        log << "validate " + describe(path, operation);
        return onValidate ? onValidate(path, operation) : Qt::MoveAction;
    }
    bool acceptDrop(SectionedListView*, const QMimeData*, const IndexPath& path, DropOperation operation,
        SectionedListView* source) override
    {
        // The log also says whether the view passed a source list, which a drag from outside any
        // list does not give.
        log << "accept " + describe(path, operation) + (source ? " from a list" : " from elsewhere");
        return accepts;
    }
    void dragExited(SectionedListView*) override { log << "exited"; }
};

// Drag events go through the window, as the platform delivers them, so that enter, move, leave
// and drop reach the list as one drag.
struct DragOver
{
    // One payload carried by every event of the drag.
    QMimeData data;
    SectionedListView& view;

    bool send(QEvent* event)
    {
        // Sent to the window's QWindow rather than to the view, so Qt routes the drag as the
        // platform would.
        QApplication::sendEvent(view.window()->windowHandle(), event);
        return event->isAccepted();
    }
    // Tests give viewport points; the events need window points.
    QPoint inWindow(const QPoint& viewportPoint) const { return view.viewport()->mapTo(view.window(), viewportPoint); }
    bool enter(const QPoint& point)
    {
        QDragEnterEvent event(inWindow(point), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        return send(&event);
    }
    bool move(const QPoint& point)
    {
        QDragMoveEvent event(inWindow(point), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        return send(&event);
    }
    bool drop(const QPoint& point)
    {
        QDropEvent event(inWindow(point), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        return send(&event);
    }
    void leave()
    {
        QDragLeaveEvent event;
        send(&event);
    }
};

} // namespace

TEST(SectionedListViewDrop, ProposesTheDropUnderThePointer)
{
    ListFixture list({Rows::numbered(3), Rows::numbered(2, 100)});
    list.view.setHeaderHeight(38);
    // Section 0: header 0..38, rows 38..158; section 1: header 158..196, rows 196..276.
    SectionedListDropGap gap;
    // A 30-high gap before row 0.1, used only in the cases that ask for it.
    gap.position = {0, 1};
    gap.incomingHeight = 30;

    struct Case
    {
        QPoint point;
        bool withGap;
        QString proposal;
    };
    const QList<Case> cases = {
        {{10, 40}, false, "on 0.0"},
        {{10, 157}, false, "on 0.2"},
        {{10, 10}, false, "before 0.0"},
        {{10, 170}, false, "before 1.0"},
        {{10, 500}, false, "before 1.2"},
        {{10, 90}, true, "before 0.1"}, // inside the open gap, 78..108
        {{10, 120}, true, "on 0.1"},
    };
    for (const Case& c : cases) {
        list.view.setDropGap(c.withGap ? std::optional(gap) : std::nullopt);
        const SectionedListViewDragDelegate::DropProposal proposal = list.view.proposedDrop(c.point);
        EXPECT_EQ(describe(proposal.path, proposal.operation), c.proposal) << c.point.y();
    }

    ListFixture empty({});
    // An empty list still gives a proposal: before 0.0.
    EXPECT_EQ(describe(empty.view.proposedDrop({10, 10}).path, DropOperation::Before), "before 0.0");
}

TEST(SectionedListViewDrop, DropLandsWhereTheDelegateCorrectedTheProposal)
{
    ListFixture list({Rows::numbered(10)});
    DropRecorder recorder;
    recorder.onValidate = [&](IndexPath& path, DropOperation& operation) {
        // An "on" proposal becomes "before" the next row, and a 40-high gap opens there.
        if (operation == DropOperation::On) {
            operation = DropOperation::Before;
            path.item += 1;
        }
        SectionedListDropGap gap;
        gap.position = path;
        gap.incomingHeight = 40;
        list.view.setDropGap(gap);
        return Qt::MoveAction;
    };
    list.view.setDragDelegate(&recorder);
    DragOver drag {{}, list.view};

    EXPECT_TRUE(drag.enter({10, 100}));
    // y 100 lies in row 2, at 80..120: the delegate gets "on 0.2" and moves the drop before row 3.
    EXPECT_TRUE(drag.move({10, 100}));
    // Rows from the proposed drop down make room for the incoming row.
    EXPECT_EQ(list.view.itemWidget({0, 3})->geometry().top(), 160);
    // With the gap at 120..160, y 170 lies in row 3, now at 160..200, so the proposal becomes
    // before 0.4 and row 4 moves to 200.
    EXPECT_TRUE(drag.move({10, 170}));
    EXPECT_EQ(list.view.itemWidget({0, 4})->geometry().top(), 200);
    EXPECT_TRUE(drag.drop({10, 170}));
    // The drop is not validated once more; it is accepted before 0.4, and from elsewhere, since
    // the drag did not start from a list.
    EXPECT_EQ(recorder.log, QStringList({"validate on 0.2", "validate on 0.3", "accept before 0.4 from elsewhere"}));
}

TEST(SectionedListViewDrop, RefusedDropsAndDragsThatLeaveReachTheDelegateOnly)
{
    ListFixture list({Rows::numbered(10)});
    DropRecorder recorder;
    recorder.onValidate = [](IndexPath&, DropOperation&) { return Qt::IgnoreAction; };
    list.view.setDragDelegate(&recorder);
    DragOver drag {{}, list.view};

    drag.enter({10, 100});
    // A drag the delegate answers with IgnoreAction is not accepted.
    EXPECT_FALSE(drag.move({10, 100}));
    drag.leave();
    // Leaving reaches the delegate as dragExited.
    EXPECT_EQ(recorder.log, QStringList({"validate on 0.2", "exited"}));
    drag.enter({10, 100});
    drag.move({10, 100});
    EXPECT_FALSE(drag.drop({10, 100}));
    // A refused drop never reaches acceptDrop.
    EXPECT_FALSE(recorder.log.join(',').contains("accept"));

    // Without a drag delegate nothing is accepted at all.
    list.view.setDragDelegate(nullptr);
    // Without a drag delegate even entering is refused.
    EXPECT_FALSE(drag.enter({10, 100}));
}

TEST(SectionedListViewDrop, DraggingNearAnEdgeScrollsTheList)
{
    ListFixture list({Rows::numbered(200)});
    DropRecorder recorder;
    list.view.setDragDelegate(&recorder);
    DragOver drag {{}, list.view};

    // y 595 is 5 points above the 600-high viewport's foot, which scrolls the list down.
    drag.enter({10, 595});
    drag.move({10, 595});
    waitUntil([&] { return list.view.contentOffset() > 100; });
    EXPECT_GT(list.view.contentOffset(), 100);
    // y 5, near the top, scrolls it back up below where it had reached.
    drag.move({10, 5});
    const int lowest = list.view.contentOffset();
    waitUntil([&] { return list.view.contentOffset() < lowest - 50; });
    EXPECT_LT(list.view.contentOffset(), lowest - 50);

    drag.leave();
    const int stopped = list.view.contentOffset();
    // A 60 ms wait during which nothing may scroll once the drag has left.
    waitUntil([] { return false; }, 60);
    EXPECT_EQ(list.view.contentOffset(), stopped);

    // A clipped foot band is no part of the list: the lower edge that scrolls is above it.
    list.view.setBottomContentInset(40);
    list.view.setClipsBottomInset(true);
    // With a 40-high clipped foot band, y 555 lies just above the band at 560..600, near the
    // list's lower edge.
    drag.enter({10, 555});
    drag.move({10, 555});
    waitUntil([&] { return list.view.contentOffset() > stopped + 100; });
    EXPECT_GT(list.view.contentOffset(), stopped + 100);
    drag.leave();
}

TEST(SectionedListViewDrop, RowsDraggedWithinTheListLeaveTheirPlace)
{
    ListFixture list({Rows::numbered(10)});
    SectionedListDropGap gap;
    gap.position = {0, 1};
    // A drag that started in this list, of row 0.5, 40 high, with the gap before row 0.1.
    gap.draggedFromThisList = true;
    gap.draggedItemHeights = {{{0, 5}, 40}};
    gap.dragOrigin = IndexPath {0, 5};
    list.view.setDropGap(gap);

    // The dragged row leaves its place and its widget is hidden.
    EXPECT_FALSE(list.view.itemWidget({0, 5})->isVisible());
    // Rows 1 to 4 move down by the gap's 40: row 4 from 160 to 200.
    EXPECT_EQ(list.view.itemWidget({0, 4})->geometry().top(), 200);
    // Row 6 stays at 240: the gap's 40 above it makes up for the 40 the dragged row left.
    EXPECT_EQ(list.view.itemWidget({0, 6})->geometry().top(), 240);

    list.view.setDropGap(std::nullopt);
    EXPECT_TRUE(list.view.itemWidget({0, 5})->isVisible());
    // Without the gap every row goes back: row 4 at 160 and row 5 shown.
    EXPECT_EQ(list.view.itemWidget({0, 4})->geometry().top(), 160);
}

namespace {

// Rows whose widgets each hold a field that can have the keyboard.
class FieldRows : public Rows
{
public:
    QWidget* createItemWidget(const QString& kind) override
    {
        QWidget* widget = Rows::createItemWidget(kind);
        (new QLineEdit(widget))->setObjectName(QStringLiteral("field"));
        return widget;
    }
};

class KeyboardRecorder : public SectionedListViewDelegate
{
public:
    // Counts how often the delegate heard that the keyboard came into the list.
    void keyboardEntered() override { ++entered; }
    int entered = 0;
};

// A window with a field before the list and one after it, in that Tab order.
struct KeyboardWindow
{
    QWidget window;
    // Created in this order as children of the window, which gives before, list, after as the Tab
    // order.
    QLineEdit* before = new QLineEdit(&window);
    SectionedListView* list = new SectionedListView(&window);
    QLineEdit* after = new QLineEdit(&window);
    FieldRows rows;
    KeyboardRecorder delegate;

    KeyboardWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* widget : std::initializer_list<QWidget*> {before, list, after})
            layout->addWidget(widget);
        rows.sections = {Rows::numbered(200)};
        list->setAnimationDuration(0);
        // The source is attached before the window is sized and shown.
        list->setDataSource(&rows);
        list->setDelegate(&delegate);
        window.resize(300, 500);
        window.show();
        // Makes the window active, so that setFocus and the key clicks change QApplication's focus
        // widget.
        QApplication::setActiveWindow(&window);
    }
    // The field inside the widget showing the path; the path must have a widget.
    QLineEdit* field(const IndexPath& path) const { return list->itemWidget(path)->findChild<QLineEdit*>(); }
};

} // namespace

// An item's widget put away while it holds the keyboard leaves the keyboard to the list: passed
// on as Tab would, it went to the next item's widget, which acts on it.
TEST(SectionedListViewKeyboard, AnItemPutAwayWithTheKeyboardLeavesItToTheList)
{
    const struct
    {
        const char* name;
        std::function<void(KeyboardWindow&)> putAway;
    } ways[] {
        {"reloaded as another item",
            [](KeyboardWindow& w) {
                // Row 0 takes an identity the list never had, so its widget, which holds the
                // keyboard, is put away.
                w.rows.sections[0][0].id = 1000;
                w.list->reloadData();
            }},
        {"scrolled away",
            [](KeyboardWindow& w) {
                // Row 150 at the top leaves row 0 far out of the band, and its widget is put away.
                w.list->scrollToItem({0, 150}, SectionedListView::ScrollPosition::Top);
            }},
        {"deleted",
            [](KeyboardWindow& w) {
                w.rows.sections[0].removeFirst();
                w.list->deleteItems({{0, 0}});
            }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        KeyboardWindow w;
        // The field in row 0 has the keyboard before each way of putting its widget away.
        w.field({0, 0})->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(w.field({0, 0})->hasFocus());
        way.putAway(w);
        EXPECT_EQ(QApplication::focusWidget(), w.list);
        // The keyboard came to the list because its item went away, not by Tab, so the delegate is
        // not told.
        EXPECT_EQ(w.delegate.entered, 0) << "no Tab brought it";
    }
}

// Tab comes into the list through its delegate, and goes on past the list from inside an item;
// a right click leaves the keyboard where it was, a left click brings it to the list.
TEST(SectionedListViewKeyboard, TabComesInThroughTheDelegateAndLeavesTheListWhole)
{
    KeyboardWindow w;
    w.before->setFocus(Qt::OtherFocusReason);
    // Tab from the field before the list brings the keyboard to the list itself, not to a field
    // inside an item, and tells the delegate once.
    QTest::keyClick(w.before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.list);
    EXPECT_EQ(w.delegate.entered, 1);

    w.field({0, 1})->setFocus(Qt::OtherFocusReason);
    // Tab from a field inside an item goes past every other item's field to the field after the
    // list, and Backtab goes to the field before it.
    QTest::keyClick(w.field({0, 1}), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.after);
    w.field({0, 1})->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(w.field({0, 1}), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), w.before);

    QWidget* item = w.list->itemWidget({0, 2});
    // A right click on an item leaves the keyboard with the field before the list.
    QTest::mouseClick(item, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(QApplication::focusWidget(), w.before);
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(QApplication::focusWidget(), w.list);
    // A left click brings the keyboard to the list, but it did not come by Tab, so the delegate is
    // not told again.
    EXPECT_EQ(w.delegate.entered, 1);
}
