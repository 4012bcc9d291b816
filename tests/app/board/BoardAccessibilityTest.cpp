/*
 * A Google Test suite that drives a real board view through Qt's accessibility interfaces and
 * checks what a screen reader is given: roles, names, descriptions, states, text ranges, reading
 * order, focus, and whether things read as on or off screen. The fixture installs the app's
 * accessible factory, builds a model through `build`, shows it, and finds card cells through the
 * column controllers. The helpers walk the accessible tree depth first and skip invisible
 * subtrees. Many tests step through a table of cases under SCOPED_TRACE, so a failure names its
 * case. Each test builds the model, shows it, and calls settle after each change before it reads
 * any interface.
 */
#include "BoardViewFixture.h"
#include "Pelorins/card/AnimatedCheckButton.h"
#include "Pelorins/card/CheckedButton.h"
#include "Pelorins/card/ChecklistButton.h"
#include "Pelorins/card/DateDisplayButton.h"
#include "Pelorins/card/DueDateTextField.h"
#include "Pelorins/card/ListItemCellView.h"
#include "Pelorins/card/NotesTextView.h"
#include "Pelorins/column/ListItemHeaderCellView.h"
#include "Pelorins/shell/AccessibleFactory.h"
#include "PelorinsKit/model/DateHelpers.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/RichTextCodec.h"
#include "support/ContrastRatio.h"
#include "support/QStringPrinting.h"
#include "support/QtWarningCatcher.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QToolButton>
#include <functional>

namespace {

QAccessibleInterface* accessible(QObject* object)
{
    // Qt returns null when no interface can be made for the object, so callers that dereference
    // the result must pass an object that has one.
    return QAccessible::queryAccessibleInterface(object);
}

QString nameOf(QObject* object)
{
    // Precondition: the object must have an accessible interface, because the result is
    // dereferenced without a check.
    return accessible(object)->text(QAccessible::Name);
}

// The interfaces under `root` that are showing, depth first.
void collectShowing(QAccessibleInterface* root, QList<QAccessibleInterface*>& found)
{
    // A null child is skipped. An invisible child is pruned along with its whole subtree.
    // Off-screen children are still collected, so callers must check `offscreen` themselves.
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (!child || child->state().invisible)
            continue;
        // The parent is added before its children, a pre-order walk. This is what lets
        // readingOrder treat the list as the order a screen reader moves through.
        found << child;
        collectShowing(child, found);
    }
}

// The names of the cards and headings under `root` that show, in the order a screen reader
// meets them.
QStringList readingOrder(QAccessibleInterface* root)
{
    QList<QAccessibleInterface*> showing;
    collectShowing(root, showing);
    QStringList names;
    // Buttons, check boxes and other roles are dropped here, but the depth-first order of what
    // remains is kept.
    for (QAccessibleInterface* object : std::as_const(showing))
        if (object->role() == QAccessible::ListItem || object->role() == QAccessible::Heading)
            names << object->text(QAccessible::Name);
    return names;
}

// Searches only the direct children of `parent` and returns the first one that matches on both
// role and name. It returns null when nothing matches, which tests turn into a failed EXPECT_NE.
QAccessibleInterface* childNamed(QAccessibleInterface* parent, QAccessible::Role role, const QString& name)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface* child = parent->child(i);
        if (child && child->role() == role && child->text(QAccessible::Name) == name)
            return child;
    }
    return nullptr;
}

class BoardAccessibility : public BoardViewFixture
{
protected:
    // Runs before each test and installs AccessibleFactory before any accessible query the test
    // makes.
    void SetUp() override { AccessibleFactory::install(); }

    ListItemCellView* cellOf(ListItem* card) const
    {
        // Returns the cell of the first column that shows the card, or null when no column shows
        // it. Callers ASSERT on the result before they use it.
        for (MacKanbanColumnController* column : board->columnControllers())
            if (ListItemCellView* cell = column->cellShowing(card))
                return cell;
        return nullptr;
    }
    // The card cells of every column, shown or put away for reuse.
    QList<ListItemCellView*> cells(bool shown) const
    {
        QList<ListItemCellView*> found;
        for (MacKanbanColumnController* column : board->columnControllers()) {
            QWidget* viewport = column->collectionView()->viewport();
            // Only the viewport's ListItemCellView children are searched. isVisibleTo(viewport)
            // tells a cell on show apart from one the list has hidden to reuse later.
            for (ListItemCellView* cell : viewport->findChildren<ListItemCellView*>())
                if (cell->isVisibleTo(viewport) == shown)
                    found << cell;
        }
        return found;
    }
    // Uses a fixed base day at 09:00 UTC, so a due date built from it does not depend on when the
    // test runs. A negative `days` gives a day in the past.
    static QDateTime inDays(int days) { return QDateTime(QDate(2027, 1, 1).addDays(days), QTime(9, 0), Qt::UTC); }
};

} // namespace

TEST_F(BoardAccessibility, ABoardReadsAsNamedCardsHeadersAndButtons)
{
    Kanban* kanban = build.addBoard(QStringLiteral("Home"), {QStringLiteral("To Do"), QStringLiteral("Doing")});
    ListItem* hallway = addCard(kanban->column().at(0), QStringLiteral("Paint the hallway"));
    // A two-line note: the first line becomes the card's name, and the second line makes the card
    // expandable.
    ListItem* plumber = addCard(kanban->column().at(0), QStringLiteral("Book the plumber\nCall before nine"));
    plumber->setPriority(true);
    plumber->setDueDate(inDays(14));
    // The start of today in local time, converted to UTC, so the group falls under the "Today"
    // heading.
    DoneDate* today = build.addDoneGroup(kanban, QDateTime(now.toLocalTime().date().startOfDay()).toUTC());
    ListItem* paint = build.addDoneCard(kanban, today);
    paint->setAttributedNotes(AttributedString(QStringLiteral("Buy paint"), normalAttributes()));
    show(kanban);

    // Cards: named by their first line, their state described, their notes as text.
    QAccessibleInterface* card = accessible(cellOf(plumber));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->role(), QAccessible::ListItem);
    EXPECT_EQ(card->text(QAccessible::Name), QStringLiteral("Book the plumber"));
    // The expected due text comes from the same helper the cell uses, so the test does not depend
    // on the date wording.
    const QString due = DateHelpers::stringForDuedateCell(inDays(14), now);
    // A flagged card's description puts "flagged" before its due part.
    EXPECT_EQ(card->text(QAccessible::Description), QStringLiteral("flagged, due ") + due);
    ASSERT_NE(card->textInterface(), nullptr);
    // The text interface reads the whole notes with text(0, -1), both lines, while the name holds
    // only the first line.
    EXPECT_EQ(card->textInterface()->text(0, -1), QStringLiteral("Book the plumber\nCall before nine"));
    // A multi-line card is expandable and starts out collapsed.
    EXPECT_TRUE(card->state().expandable);
    EXPECT_TRUE(card->state().collapsed);
    EXPECT_NE(childNamed(card, QAccessible::Button, QStringLiteral("Mark Done")), nullptr);
    // The flag is a check box, checked while the card is flagged.
    QAccessibleInterface* flag = childNamed(card, QAccessible::CheckBox, QStringLiteral("Flag"));
    ASSERT_NE(flag, nullptr);
    EXPECT_TRUE(flag->state().checked);
    // The date button is named by the same due text that the description uses.
    EXPECT_NE(childNamed(card, QAccessible::Button, due), nullptr);
    EXPECT_NE(childNamed(card, QAccessible::Button, QStringLiteral("Expand")), nullptr);

    QAccessibleInterface* plain = accessible(cellOf(hallway));
    EXPECT_EQ(plain->text(QAccessible::Name), QStringLiteral("Paint the hallway"));
    // A card with no flag and no due date has an empty description, not a placeholder.
    EXPECT_EQ(plain->text(QAccessible::Description), QString());
    // A single-line note leaves the card not expandable.
    EXPECT_FALSE(plain->state().expandable);
    EXPECT_NE(childNamed(plain, QAccessible::Button, QStringLiteral("Set Due Date")), nullptr);

    QAccessibleInterface* done = accessible(cellOf(paint));
    EXPECT_EQ(done->text(QAccessible::Name), QStringLiteral("Buy paint"));
    EXPECT_EQ(done->text(QAccessible::Description), QStringLiteral("done"));
    // A done card still exposes its notes as text, and its check button offers the reverse action.
    EXPECT_EQ(done->textInterface()->text(0, -1), QStringLiteral("Buy paint"));
    EXPECT_NE(childNamed(done, QAccessible::Button, QStringLiteral("Unmark Done")), nullptr);

    // Headers: titles and counts as shown, and the stages' bookmarks.
    QAccessibleInterface* boardInterface = accessible(board.get());
    QList<QAccessibleInterface*> showing;
    // Headings are gathered only from interfaces that show. The counts use the wording "2 cards",
    // "1 card", or "empty" when there are none.
    collectShowing(boardInterface, showing);
    QStringList headings;
    for (QAccessibleInterface* object : std::as_const(showing))
        if (object->role() == QAccessible::Heading)
            headings << object->text(QAccessible::Name);
    EXPECT_TRUE(headings.contains(QStringLiteral("To Do, 2 cards")))
        << headings.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(headings.contains(QStringLiteral("Doing, empty")))
        << headings.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(headings.contains(QStringLiteral("Today, 1 card")))
        << headings.join(QStringLiteral(" | ")).toStdString();
    // The bookmark button belongs to the top header of the first column.
    QAccessibleInterface* header = accessible(controller(0)->topHeaderView());
    EXPECT_NE(childNamed(header, QAccessible::Button, QStringLiteral("Add Bookmark")), nullptr);

    // Every button, card and heading that shows has a name.
    QStringList named;
    // Only buttons, check boxes, cards and headings must have a name. A failure message names the
    // widget's class and its parent's class so the unnamed part can be found.
    for (QAccessibleInterface* object : std::as_const(showing)) {
        const QAccessible::Role role = object->role();
        if (role != QAccessible::Button && role != QAccessible::CheckBox && role != QAccessible::ListItem
            && role != QAccessible::Heading)
            continue;
        EXPECT_FALSE(object->text(QAccessible::Name).isEmpty())
            << "unnamed " << object->object()->metaObject()->className() << " in "
            << object->parent()->object()->metaObject()->className();
        named << object->text(QAccessible::Name);
    }
    // These buttons belong to the board and its columns, not to any card. Each one must appear
    // among the names collected above.
    for (const char* button :
        {"View as Single Column", "Jump to Bookmarked Section", "Add Section", "Add Card", "Add Bookmark"})
        EXPECT_TRUE(named.contains(QLatin1String(button))) << button;
}

TEST_F(BoardAccessibility, ACellShowingAnotherCardNamesOnlyThatCard)
{
    Kanban* kanban = build.addBoard(QStringLiteral("Home"), {QStringLiteral("To Do")});
    ListItem* plumber = addCard(kanban->column().at(0), QStringLiteral("Book the plumber\nCall before nine"));
    plumber->setPriority(true);
    plumber->setDueDate(inDays(14));
    // Clears the expanded setting on both multi-line cards, so each cell's chevron starts from the
    // same state.
    plumber->setNotesExpanded(std::nullopt);
    ListItem* hallway = addCard(kanban->column().at(0), QStringLiteral("Paint the hallway\nSecond coat"));
    hallway->setNotesExpanded(std::nullopt);
    // The done group lies three days back, so the done card is not under "Today".
    ListItem* done = build.addDoneCard(kanban, build.addDoneGroup(kanban, inDays(-3)));
    done->setAttributedNotes(AttributedString(QStringLiteral("Buy paint"), normalAttributes()));
    show(kanban);
    ListItemCellView* cell = cellOf(plumber);
    ASSERT_NE(cell, nullptr);
    // Expands the plumber's cell. The later steps check that this expanded state is not carried
    // over to other cards shown in the same cell, and that it comes back for the plumber.
    cell->noteButtonTapped();
    ASSERT_EQ(nameOf(cell->noteButton()), QStringLiteral("Collapse"));

    // A null `dueButton` means the expected date-button name is computed from the card's own due
    // date. An empty `description` means the description must be empty.
    const struct
    {
        const char* what;
        ListItem* card;
        const char* name;
        const char* description;
        const char* dueButton;
        const char* chevron;
        const char* checkButton;
    } shows[] = {
        {"a card without due date after one with", hallway, "Paint the hallway", "", "Set Due Date", "Expand",
            "Mark Done"},
        {"a done card after an open one", done, "Buy paint", "done", "Set Due Date", "Expand", "Unmark Done"},
        {"the dated card again", plumber, "Book the plumber", "flagged, due ", nullptr, "Collapse", "Mark Done"},
    };
    // The steps run in order on one cell. Each step rebinds the cell with setObjectValue, so every
    // step checks that nothing from the card shown before it remains.
    for (const auto& step : shows) {
        SCOPED_TRACE(step.what);
        cell->setObjectValue(step.card);
        QAccessibleInterface* card = accessible(cell);
        EXPECT_EQ(card->text(QAccessible::Name), QLatin1String(step.name));
        const QString description = card->text(QAccessible::Description);
        // When the expected description is empty (`!*step.description`), the actual one must be
        // empty too. Otherwise only a prefix is compared, because the due part varies with the
        // date.
        EXPECT_TRUE(
            description.isEmpty() ? !*step.description : description.startsWith(QLatin1String(step.description)))
            << description.toStdString();
        EXPECT_EQ(card->textInterface()->text(0, -1), step.card->getAttributedNotes()->string());
        // Only the last step passes a null `dueButton`, and that step's card has a due date, so
        // dereferencing dueDate() holds.
        const QString due = step.dueButton ? QString::fromLatin1(step.dueButton)
                                           : DateHelpers::stringForDuedateCell(*step.card->dueDate(), now);
        EXPECT_EQ(nameOf(cell->showDateButton()), due);
        EXPECT_EQ(nameOf(cell->noteButton()), QLatin1String(step.chevron));
        EXPECT_EQ(nameOf(cell->checkButton()), QLatin1String(step.checkButton));
        // The done time belongs to done cards only.
        EXPECT_EQ(cell->doneDateField()->text().isEmpty(), !step.card->done());
    }
}

TEST_F(BoardAccessibility, ReusedCellsNameTheirCardsAfterScrollingZoomAndFilters)
{
    Kanban* kanban = build.addBoard(QStringLiteral("Home"), {QStringLiteral("To Do")});
    Tag* urgent = build.addTag(kanban, QStringLiteral("urgent"));
    QList<ListItem*> cards;
    // The 40 cards mix their states. Every third card (n % 3 == 0) is tagged, each even n has a
    // due date, and every fifth is flagged. For example, n = 0 has all three, n = 3 is tagged
    // only, and n = 4 is due only.
    for (int n = 0; n < 40; ++n) {
        ListItem* card = addCard(kanban->column().at(0), QStringLiteral("Card %1\nDetails").arg(n),
            n % 3 ? QList<Tag*> {} : QList<Tag*> {urgent});
        if (n % 2 == 0)
            card->setDueDate(inDays(n));
        card->setPriority(n % 5 == 0);
        cards << card;
    }
    show(kanban);

    const struct
    {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"scrolled to the end",
            [&] {
                // Scrolls to the last card, section 0 row 39, so cells are reused for cards
                // further down.
                controller(0)->collectionView()->scrollToItem({0, 39}, SectionedListView::ScrollPosition::Bottom);
            }},
        {"zoomed out", [&] { board->setStoredMagnification(0.5); }},
        {"filtered by a tag", [&] { board->setTagFilter(QList<Tag*> {urgent}); }},
        {"searched",
            [&] {
                // Clears the tag filter before searching, so the two filters don't combine.
                board->setTagFilter(std::nullopt);
                board->setSearchTerm(QStringLiteral("Card 3"));
                board->reloadColumns();
            }},
        {"zoomed in and scrolled back",
            [&] {
                // Undoes the search and the zoom, then scrolls back to the first card. The cells
                // that showed the end of the list are rebound to its start.
                board->setSearchTerm(std::nullopt);
                board->reloadColumns();
                board->setStoredMagnification(1.0);
                controller(0)->collectionView()->scrollToItem({0, 0}, SectionedListView::ScrollPosition::Top);
            }},
    };
    // The steps build on one another: each one starts from the state the step before it left.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Lets layout and cell reuse finish before any interface is read.
        settle();

        const QList<ListItemCellView*> shown = cells(true);
        ASSERT_FALSE(shown.isEmpty());
        for (ListItemCellView* cell : shown) {
            ListItem* card = cell->objectValue();
            ASSERT_NE(card, nullptr);
            QAccessibleInterface* interface = accessible(cell);
            // Whatever card a cell now holds, its name is that card's first line of notes.
            EXPECT_EQ(interface->text(QAccessible::Name), card->firstLineOfNotes());
            EXPECT_EQ(interface->text(QAccessible::Description).contains(QLatin1String("due")), bool(card->dueDate()));
            // An unset priority counts as not flagged.
            EXPECT_EQ(interface->text(QAccessible::Description).contains(QLatin1String("flagged")),
                card->priority().value_or(false));
            EXPECT_EQ(interface->textInterface()->text(0, -1), card->getAttributedNotes()->string());
            EXPECT_EQ(nameOf(cell->showDateButton()),
                card->dueDate() ? DateHelpers::stringForDuedateCell(*card->dueDate(), now)
                                : QStringLiteral("Set Due Date"));
        }
        // A cell the list keeps for later says nothing of the card it showed.
        for (ListItemCellView* cell : cells(false)) {
            // A hidden cell must read as empty: no name, no children, and zero characters of text.
            EXPECT_EQ(accessible(cell)->text(QAccessible::Name), QString());
            EXPECT_EQ(accessible(cell)->childCount(), 0);
            EXPECT_EQ(accessible(cell)->textInterface()->characterCount(), 0);
        }
    }
}

TEST_F(BoardAccessibility, LinkAndPictureCardsReadAsWhatTheyShow)
{
    Kanban* kanban = build.addBoard(QStringLiteral("Home"), {QStringLiteral("To Do")});
    TextAttachment link;
    link.fileType = AttributeKey::link;
    // The link attachment is a dictionary holding a URL, a title and an empty body.
    link.contents
        = RichTextCodec::encodeDictionary({{QStringLiteral("URL"), QUrl(QStringLiteral("https://example.org/tiles"))},
            {QStringLiteral("title"), QStringLiteral("Tile shop")}, {QStringLiteral("body"), QString()}});
    AttributedString notes = AttributedString::withAttachment(link);
    notes.append(AttributedString(QStringLiteral("\nOrder grout"), normalAttributes()));
    ListItem* linkCard = build.addCard(kanban->column().at(0));
    linkCard->setAttributedNotes(notes);
    TextAttachment picture;
    // A picture attachment that carries only a file name and its bytes.
    picture.fileWrapper = TextAttachment::FileWrapper {QStringLiteral("hallway.png"), QByteArray("png")};
    ListItem* pictureCard = build.addCard(kanban->column().at(0));
    pictureCard->setAttributedNotes(AttributedString::withAttachment(picture));
    // A card with no notes at all. It must still get a fixed name.
    ListItem* empty = build.addCard(kanban->column().at(0));
    show(kanban);

    QAccessibleInterface* card = accessible(cellOf(linkCard));
    // A link reads as its title and the link's host, joined by a comma.
    EXPECT_EQ(card->text(QAccessible::Name), QStringLiteral("Tile shop, example.org"));
    // In the full text, the link's reading takes the attachment's place, and the text after it
    // follows unchanged.
    EXPECT_EQ(card->textInterface()->text(0, -1), QStringLiteral("Tile shop, example.org\nOrder grout"));
    // A picture card reads as the file name of its picture.
    EXPECT_EQ(nameOf(cellOf(pictureCard)), QStringLiteral("hallway.png"));
    EXPECT_EQ(nameOf(cellOf(empty)), QStringLiteral("Empty Card"));
}

// A card showing the first lines of long notes reads as all of them, a link card at their foot too.
TEST_F(BoardAccessibility, ACardShowingTheFirstLinesOfLongNotesReadsAsAllOfThem)
{
    Kanban* kanban = build.addBoard(QStringLiteral("Home"), {QStringLiteral("To Do")});
    QString lines;
    // 3000 lines make the notes long enough that the cell does not set the full text; the
    // assertion below checks this.
    for (int i = 0; i < 3000; ++i)
        lines += QStringLiteral("line %1 of the notes\n").arg(i);
    AttributedString notes(QStringLiteral("Long notes\n") + lines, normalAttributes());
    TextAttachment link;
    link.fileType = AttributeKey::link;
    link.contents
        = RichTextCodec::encodeDictionary({{QStringLiteral("URL"), QUrl(QStringLiteral("https://example.org/tiles"))},
            {QStringLiteral("title"), QStringLiteral("Tile shop")}, {QStringLiteral("body"), QString()}});
    notes.append(AttributedString::withAttachment(link));
    ListItem* card = build.addCard(kanban->column().at(0));
    card->setAttributedNotes(notes);
    card->setNotesExpanded(true);
    show(kanban);

    // Guards the test's premise: if the cell did set its full text, the read below would prove
    // nothing.
    ASSERT_FALSE(cellOf(card)->fullTextSet());
    QAccessibleInterface* interface = accessible(cellOf(card));
    EXPECT_EQ(interface->text(QAccessible::Name), QStringLiteral("Long notes"));
    // `lines` ends with a newline, so the link's reading comes after every line on a line of its
    // own.
    EXPECT_EQ(interface->textInterface()->text(0, -1),
        QStringLiteral("Long notes\n") + lines + QStringLiteral("Tile shop, example.org"));
}

TEST_F(BoardAccessibility, ASelectedCardIsFramedOnLightAndDarkBoardsAtEveryZoom)
{
    Kanban* kanban = build.addBoard(QStringLiteral("Home"), {QStringLiteral("To Do")});
    ListItem* card = addCard(kanban->column().at(0), QStringLiteral("Paint the hallway"));
    show(kanban);
    // Makes the board the active window before any frame is rendered.
    QApplication::setActiveWindow(board.get());
    ListItemCellView* cell = nullptr;

    // A dark variant of the board's palette: a near-black window with white text.
    QPalette dark = board->palette();
    dark.setColor(QPalette::Window, QColor(36, 36, 38));
    dark.setColor(QPalette::Text, Qt::white);
    const struct
    {
        const char* what;
        std::function<void(bool)> mark;
        // Where the frame is looked for: across the card's left edge.
        std::function<QRect()> band;
    } marks[] = {
        {"a selected card",
            [&](bool on) {
                cell->setSelected(on);
                cell->updateSelectionAppearance();
            },
            [&] { return QRect(0, cell->height() / 2, 12, 1); }},
    };
    // Light, near-black, mid-grey and saturated backgrounds. The frame must stand out on each of
    // them.
    const QColor boards[] = {Qt::white, QColor(20, 20, 22), QColor(128, 128, 128), QColor(30, 120, 230)};
    for (const qreal zoom : {1.0, 0.5}) {
        board->setStoredMagnification(zoom);
        settle();
        // The cell is looked up again after each zoom change and settle, rather than kept from
        // before.
        cell = cellOf(card);
        ASSERT_NE(cell, nullptr);
        for (const auto& mark : marks) {
            for (const bool darkPalette : {false, true}) {
                // Each pass swaps the cell between the board's own palette and the dark variant.
                cell->setPalette(darkPalette ? dark : board->palette());
                for (const QColor& background : boards) {
                    SCOPED_TRACE(std::string(mark.what) + (darkPalette ? ", dark, " : ", light, ")
                        + background.name().toStdString() + ", zoom " + std::to_string(zoom));
                    const auto shot = [&] {
                        // Draws the cell onto an image filled with the test's background. With
                        // DrawWindowBackground the cell may paint its own background over that
                        // fill.
                        QImage image(cell->size(), QImage::Format_RGB32);
                        image.fill(background);
                        cell->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
                        return image;
                    };
                    // Renders the cell unselected, then selected, then unselects it again, so the
                    // next case starts from a plain cell.
                    mark.mark(false);
                    const QImage plain = shot();
                    mark.mark(true);
                    const QImage framed = shot();
                    mark.mark(false);
                    // At least two pixels across stand out clearly from what was there.
                    int clear = 0;
                    const QRect band = mark.band();
                    for (int y = band.top(); y <= band.bottom(); ++y)
                        for (int x = std::max(0, band.left()); x <= band.right(); ++x)
                            clear += contrastRatio(framed.pixel(x, y), plain.pixel(x, y)) >= 3.0;
                    EXPECT_GE(clear, 2);
                }
            }
        }
    }
}

TEST_F(BoardAccessibility, AScreenReaderMeetsColumnsHeadersAndCardsInTheOrderTheyShow)
{
    Kanban* kanban = build.addBoard(QStringLiteral("Home"), {QStringLiteral("To Do"), QStringLiteral("Doing")});
    for (const char* title : {"One", "Two", "Three"})
        addCard(kanban->column().at(0), QLatin1String(title));
    addCard(kanban->column().at(1), QStringLiteral("Four"));
    const QDateTime today = QDateTime(now.toLocalTime().date().startOfDay()).toUTC();
    // Two done groups: today, and three days back. The older one gets its own dated heading.
    build.addDoneCard(kanban, build.addDoneGroup(kanban, today))
        ->setAttributedNotes(AttributedString(QStringLiteral("Five"), normalAttributes()));
    build.addDoneCard(kanban, build.addDoneGroup(kanban, today.addDays(-3)))
        ->setAttributedNotes(AttributedString(QStringLiteral("Six"), normalAttributes()));
    show(kanban);
    // Selecting a column lifts it over the others.
    QWidget* header = controller(0)->topHeaderView();
    ASSERT_NE(header, nullptr);
    // Clicks near the header's left edge at mid-height to select the first column.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(4, header->height() / 2));
    settle();
    ASSERT_TRUE(controller(0)->isSelected());

    QString earlier;
    // The earlier day's heading title depends on the date wording, so it is taken from the view.
    // The test uses the visible header cell that is not "Today", shows "1 card", and is not the
    // top header of either open column.
    for (ListItemHeaderCellView* day : board->findChildren<ListItemHeaderCellView*>())
        if (day->isVisible() && day->title() != QLatin1String("Today") && day->rightLabel() == QLatin1String("1 card")
            && day != controller(0)->topHeaderView() && day != controller(1)->topHeaderView())
            earlier = day->title() + QStringLiteral(", 1 card");
    ASSERT_FALSE(earlier.isEmpty());
    // Each column heading comes before its cards, the columns in board order, and the done days
    // after them.
    EXPECT_EQ(readingOrder(accessible(board.get())),
        (QStringList {"To Do, 3 cards", "One", "Two", "Three", "Doing, 1 card", "Four", "Today, 1 card", "Five",
            earlier, "Six"}));

    // Rows reused for other cards are read where they now show.
    ListItem* zero = build.addCard(kanban->column().at(0));
    zero->setAttributedNotes(AttributedString(QStringLiteral("Zero"), normalAttributes()));
    QList<ListItem*> rows = kanban->column().at(0)->item();
    rows.move(rows.indexOf(zero), 0);
    kanban->column().at(0)->setItem(rows);
    board->reloadColumns();
    settle();
    // Only the first column's container is read here, so the other columns don't appear in the
    // order.
    const QStringList order = readingOrder(accessible(controller(0)->containerView()));
    EXPECT_EQ(order, (QStringList {"To Do, 4 cards", "Zero", "One", "Two", "Three"}));
}

TEST_F(BoardAccessibility, TheDoneBoxAndChecklistBoxesAnswerSpaceAndAScreenReadersPress)
{
    // Speeds the check animations up twentyfold, so the waits below finish quickly.
    AnimatedCheckButton::setTimeScale(0.05);
    Kanban* kanban = build.addBoard(QStringLiteral("Home"), {QStringLiteral("To Do")});
    QVariantMap ticked = checkListAttributes();
    ticked.insert(AttributeKey::isChecklistChecked, true);
    QVariantMap open = checkListAttributes();
    open.insert(AttributeKey::isChecklistChecked, false);
    AttributedString notes(QStringLiteral("Groceries\n"), normalAttributes());
    notes.append(AttributedString(QStringLiteral("Bread\n"), ticked));
    notes.append(AttributedString(QStringLiteral("Apples"), open));
    ListItem* card = build.addCard(kanban->column().at(0));
    card->setAttributedNotes(notes);
    card->setNotesExpanded(true);
    show(kanban);
    QApplication::setActiveWindow(board.get());
    ListItemCellView* cell = cellOf(card);
    ASSERT_NE(cell, nullptr);
    const QList<QAbstractButton*> boxes = cell->noteTextView()->checkButtons();
    ASSERT_EQ(boxes.size(), 2);
    // Reads the checked attribute at a character offset in the card's stored notes, so the results
    // come from the model, not from the buttons.
    const auto lineTicked
        = [&](int at) { return card->getAttributedNotes()->attribute(AttributeKey::isChecklistChecked, at).toBool(); };
    // Line start offsets: "Groceries\n" is 10 characters, so Bread starts at 10, and "Bread\n"
    // adds 6, so Apples starts at 16.
    const int bread = int(QStringLiteral("Groceries\n").size());
    const int apples = bread + int(QStringLiteral("Bread\n").size());

    // Each box reads as a check box named by its line, ticked as it shows.
    QAccessibleInterface* breadBox = accessible(boxes.at(0));
    QAccessibleInterface* applesBox = accessible(boxes.at(1));
    EXPECT_EQ(breadBox->role(), QAccessible::CheckBox);
    EXPECT_EQ(breadBox->text(QAccessible::Name), QStringLiteral("Bread"));
    EXPECT_TRUE(breadBox->state().checked);
    EXPECT_EQ(applesBox->text(QAccessible::Name), QStringLiteral("Apples"));
    EXPECT_FALSE(applesBox->state().checked);

    // Space ticks the box the keyboard is on.
    boxes.at(1)->setFocus(Qt::TabFocusReason);
    // Space is sent to the Apples box after it gets tab focus. The wait polls the model for up to
    // 2000 ms.
    QTest::keyClick(boxes.at(1), Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lineTicked(apples); }, 2000));
    // The check-button list is asked for again instead of reusing `boxes`.
    EXPECT_TRUE(accessible(cell->noteTextView()->checkButtons().at(1))->state().checked);
    // A screen reader's toggle clears one.
    QAccessibleActionInterface* actions = accessible(cell->noteTextView()->checkButtons().at(0))->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lineTicked(bread); }, 2000));
    // Toggling Bread must leave Apples as it was.
    EXPECT_TRUE(lineTicked(apples));

    // Space on the done box marks the card done, as a click does.
    cell->checkButton()->setFocus(Qt::TabFocusReason);
    // Space on the done button must mark the card done. The longer 3000 ms wait allows for the
    // done animation.
    QTest::keyClick(cell->checkButton(), Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->done(); }, 3000));
    // Puts the animation speed back for the tests that follow.
    AnimatedCheckButton::setTimeScale(1.0);
}

TEST_F(BoardAccessibility, TabTypesATabInNotesAndCtrlTabMovesTheKeyboardOnOrBack)
{
    Kanban* kanban = build.addBoard(QStringLiteral("Home"), {QStringLiteral("To Do")});
    ListItem* first = addCard(kanban->column().at(0), QStringLiteral("Paint the hallway"));
    addCard(kanban->column().at(0), QStringLiteral("Book the plumber"));
    show(kanban);
    QApplication::setActiveWindow(board.get());
    ListItemCellView* cell = cellOf(first);
    ASSERT_NE(cell, nullptr);
    NotesTextView* notes = cell->noteTextView();
    // True when focus is on the notes view or on any widget inside it.
    const auto inNotes = [&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == notes || notes->isAncestorOf(focus));
    };
    // Focuses the notes and puts the cursor at the end, so a typed character is appended. The
    // ASSERT inside leaves only this lambda when it fails.
    const auto edit = [&] {
        notes->setFocus(Qt::MouseFocusReason);
        QTextCursor end = notes->textCursor();
        end.movePosition(QTextCursor::End);
        notes->setTextCursor(end);
        ASSERT_TRUE(inNotes());
    };

    // Tab is typed, and the keyboard stays in the notes.
    edit();
    QTest::keyClick(notes, Qt::Key_Tab);
    EXPECT_TRUE(inNotes());
    // The tab is typed into the notes, not used to move focus.
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("Paint the hallway\t"));

    // Ctrl+Tab ends editing, with the text kept and no further tab, and moves on; Ctrl+Shift+Tab
    // goes the other way.
    struct Step
    {
        const char* keys;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Records where each step leaves focus, so the two directions can be compared.
    QWidget* reached[2] = {};
    // Shift+Tab arrives as Key_Backtab, so the reverse step sends Backtab with both modifiers.
    const Step steps[] = {{"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier}};
    for (int at = 0; at < 2; ++at) {
        SCOPED_TRACE(steps[at].keys);
        // Each step goes back into the notes first. The stored text must keep the single tab typed
        // earlier, so the Ctrl combinations add nothing.
        edit();
        QTest::keyClick(notes, steps[at].key, steps[at].modifiers);
        EXPECT_FALSE(inNotes());
        reached[at] = QApplication::focusWidget();
        ASSERT_NE(reached[at], nullptr);
        EXPECT_TRUE(board->isAncestorOf(reached[at]));
        EXPECT_EQ(first->getAttributedNotes()->string(), QStringLiteral("Paint the hallway\t"));
    }
    // Forward and backward must land on different widgets.
    EXPECT_NE(reached[0], reached[1]);
}

// A stage's list is read whole, named after the stage: rows far from what shows are read as the
// cards they are, off screen, and are made when a screen reader asks for them.
TEST_F(BoardAccessibility, EachColumnListIsNamedAfterItsStageAndReadsEveryRowItHas)
{
    Kanban* kanban = build.addBoard(QStringLiteral("Home"), {QStringLiteral("To Do"), QStringLiteral("Doing")});
    QList<ListItem*> cards;
    for (int n = 1; n <= 250; ++n)
        cards << addCard(kanban->column().at(0), QStringLiteral("Task %1\nDetails of %1").arg(n));
    // Index 199, "Task 200", is flagged and due, so its description can be checked while the row
    // is far off screen.
    cards.at(199)->setPriority(true);
    cards.at(199)->setDueDate(inDays(3));
    addCard(kanban->column().at(1), QStringLiteral("Four"));
    const QDateTime today = QDateTime(now.toLocalTime().date().startOfDay()).toUTC();
    build.addDoneCard(kanban, build.addDoneGroup(kanban, today))
        ->setAttributedNotes(AttributedString(QStringLiteral("Five"), normalAttributes()));
    show(kanban);

    SectionedListView* view = controller(0)->collectionView();
    QAccessibleInterface* list = accessible(view);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("To Do"));
    // 250 cards and the add-card row.
    ASSERT_EQ(list->childCount(), 251);
    const struct
    {
        int row;
        bool onScreen;
    } rows[] = {{0, true}, {199, false}, {249, false}};
    for (const auto& at : rows) {
        SCOPED_TRACE(at.row);
        QAccessibleInterface* row = list->child(at.row);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Task %1").arg(at.row + 1));
        EXPECT_EQ(row->parent(), list);
        EXPECT_EQ(list->indexOfChild(row), at.row);
        // A row off screen is still not invisible, so tree walks that skip invisible nodes still
        // reach it.
        EXPECT_FALSE(row->state().invisible);
        EXPECT_EQ(row->state().offscreen, !at.onScreen);
        // A row reads as on screen exactly when its rectangle meets the viewport in global
        // coordinates.
        EXPECT_EQ(row->rect().intersects(QRect(view->viewport()->mapToGlobal(QPoint()), view->viewport()->size())),
            at.onScreen);
        ASSERT_NE(row->textInterface(), nullptr);
        EXPECT_EQ(row->textInterface()->text(0, -1), cards.at(at.row)->getAttributedNotes()->string());
    }
    EXPECT_EQ(list->child(199)->text(QAccessible::Description),
        QStringLiteral("flagged, due ") + DateHelpers::stringForDuedateCell(inDays(3), now));
    // After the 250 card rows, index 250 is the add-card button.
    EXPECT_EQ(list->child(250)->role(), QAccessible::Button);
    EXPECT_EQ(list->child(250)->text(QAccessible::Name), QStringLiteral("Add Card"));

    // Selected far away, it reads as selected there; scrolled to, it reads as its cell.
    view->setSelectionIndexPaths({{0, 199}});
    // The interface held for the far row before scrolling to it.
    QAccessibleInterface* standIn = list->child(199);
    EXPECT_TRUE(standIn->state().selected);
    view->scrollToItem({0, 199}, SectionedListView::ScrollPosition::Centre);
    settle();
    QAccessibleInterface* shown = list->child(199);
    // Once the row is scrolled into view, the interface held before is no longer valid, and the
    // list hands out the cell's own interface at the same index.
    EXPECT_FALSE(standIn->isValid());
    EXPECT_EQ(shown->object(), cellOf(cards.at(199)));
    EXPECT_EQ(shown->text(QAccessible::Name), QStringLiteral("Task 200"));
    EXPECT_EQ(shown->parent(), list);
    EXPECT_EQ(list->indexOfChild(shown), 199);
    EXPECT_FALSE(shown->state().offscreen);
    // Scrolling to the middle moves the first row off screen.
    EXPECT_TRUE(list->child(0)->state().offscreen);

    // The done column reads as "Done", its days as headings.
    QAccessibleInterface* done = accessible(controller(2)->collectionView());
    EXPECT_EQ(done->text(QAccessible::Name), QStringLiteral("Done"));
    ASSERT_EQ(done->childCount(), 2);
    EXPECT_EQ(done->child(0)->role(), QAccessible::Heading);
    EXPECT_EQ(done->child(0)->text(QAccessible::Name), QStringLiteral("Today, 1 card"));
    EXPECT_EQ(done->child(1)->text(QAccessible::Name), QStringLiteral("Five"));

    // One list reads as the board, each stage's heading before its cards, far ones included.
    board->toggleColumnLayout();
    settle();
    QAccessibleInterface* single = accessible(board->columnControllers().constFirst()->collectionView());
    EXPECT_EQ(single->text(QAccessible::Name), QStringLiteral("Home"));
    QStringList headings;
    for (int i = 0; i < single->childCount(); ++i)
        if (single->child(i)->role() == QAccessible::Heading)
            headings << single->child(i)->text(QAccessible::Name);
    EXPECT_EQ(headings, (QStringList {"To Do, 250 cards", "Doing, 1 card", "Today, 1 card"}));
    // 3 headings, the 251 rows To Do had above, and 2 and 1 rows for the other stages: 257 in all.
    EXPECT_EQ(single->childCount(), 3 + 251 + 2 + 1);
}

// The keyboard on a column with no card to hold it (its last card deleted, or Tab into an empty
// stage) is on the stage's list, the one object read as focused: before, the keyboard sat on an
// unnamed filler around the list. (What a screen reader is told is heard on a virtual display.)
TEST_F(BoardAccessibility, TheKeyboardOnAColumnWithNoCardReadsAsTheStagesList)
{
    Kanban* kanban = build.addBoard(
        QStringLiteral("Home"), {QStringLiteral("To Do"), QStringLiteral("Waiting"), QStringLiteral("Doing")});
    // The only card of the first column, so deleting it empties that column. The middle stage,
    // "Waiting", has no cards at all.
    ListItem* last = addCard(kanban->column().at(0), QStringLiteral("Paint the hallway"));
    addCard(kanban->column().at(2), QStringLiteral("Book the plumber"));
    show(kanban);
    board->activateWindow();
    // Sends the key to whatever widget has focus, then settles.
    const auto press = [](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        settle();
    };

    const struct
    {
        const char* how;
        std::function<void()> go;
        int stage;
    } ways[] = {
        {"its last card deleted",
            [&] {
                // Selects and focuses the last card, then deletes it with the Delete key, so focus
                // must move somewhere other than the card.
                controller(0)->selectItems({{0, 0}});
                cellOf(last)->setFocus(Qt::TabFocusReason);
                settle();
                press(Qt::Key_Delete);
                ASSERT_TRUE(last->toBeDeleted());
            },
            0},
        {"Tab into an empty stage",
            [&] {
                // From the first column's list, Tab should move on to the empty middle stage.
                controller(0)->collectionView()->setFocus(Qt::TabFocusReason);
                settle();
                press(Qt::Key_Tab);
            },
            1},
    };
    // The ways run in order, so the second way starts from a first column already emptied by the
    // first.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        way.go();
        SectionedListView* list = controller(way.stage)->collectionView();
        ASSERT_EQ(QApplication::focusWidget(), list);
        QList<QAccessibleInterface*> focused;
        // Searches the whole tree, invisible parts included, for every interface that reads as
        // focused.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* at) {
            for (int i = 0; i < at->childCount(); ++i) {
                QAccessibleInterface* child = at->child(i);
                if (child && child->state().focused)
                    focused << child;
                if (child)
                    walk(child);
            }
        };
        walk(accessible(board.get()));
        // Exactly one object may read as focused: the stage's list.
        ASSERT_EQ(focused.size(), 1);
        EXPECT_EQ(focused.first()->role(), QAccessible::List);
        EXPECT_EQ(focused.first()->text(QAccessible::Name), kanban->column().at(way.stage)->title());
        // An empty stage's list still has one child, its add-card row, whose parent must point
        // back to the list.
        EXPECT_EQ(focused.first()->childCount(), 1) << "its add-card row";
        EXPECT_EQ(focused.first()->child(0)->parent(), focused.first());
    }
}

// What lies beyond the board's edges reads as off screen: the columns scrolled past on the left,
// those beyond the window's right edge, their headings, lists and cards, and no control of theirs
// reads as showing.
TEST_F(BoardAccessibility, OnlyWhatIsOnScreenReadsAsShowing)
{
    Kanban* kanban = boardWithCards(QStringLiteral("Plan"), {2, 2, 2, 2, 2, 2, 2, 2});
    show(kanban);
    // A window 1000 pixels wide, scrolled 1300 pixels across, leaves some of the eight columns out
    // of view on each side.
    board->resize(1000, 700);
    board->scrollView()->horizontalScrollBar()->setValue(1300);
    settle();
    const QRect boardOnScreen(
        board->scrollView()->viewport()->mapToGlobal(QPoint()), board->scrollView()->viewport()->size());

    int left = 0;
    int right = 0;
    int shown = 0;
    for (MacKanbanColumnController* column : board->columnControllers()) {
        const QRect frame(column->containerView()->mapToGlobal(QPoint()), column->containerView()->size());
        const bool onScreen = frame.intersects(boardOnScreen);
        (onScreen ? shown : frame.right() < boardOnScreen.left() ? left : right) += 1;
        SCOPED_TRACE(column->specifiedSection());
        // The column's container, its list, its header if it has one, and each row of the list are
        // checked.
        QList<QAccessibleInterface*> parts {accessible(column->containerView()), accessible(column->collectionView())};
        if (ListItemHeaderCellView* header = column->topHeaderView())
            parts << accessible(header);
        QAccessibleInterface* list = accessible(column->collectionView());
        for (int row = 0; row < list->childCount(); ++row)
            parts << list->child(row);
        for (QAccessibleInterface* part : std::as_const(parts)) {
            // Each part reads as off screen exactly when its column is out of view, and never as
            // invisible.
            EXPECT_EQ(part->state().offscreen, !onScreen) << part->text(QAccessible::Name).toStdString();
            EXPECT_FALSE(part->state().invisible) << part->text(QAccessible::Name).toStdString();
        }
    }
    // All three kinds must occur, or the checks above would not cover both edges.
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    EXPECT_GT(shown, 0);

    // Whatever reads as showing, down to each button, lies inside the board.
    const QRect boardFrame(board->mapToGlobal(QPoint()), board->size());
    QList<QAccessibleInterface*> showing;
    collectShowing(accessible(board.get()), showing);
    int controls = 0;
    for (QAccessibleInterface* object : std::as_const(showing)) {
        // Parts that read as off screen are skipped. Every other part, down to each button, must
        // meet the board's frame.
        if (object->state().offscreen)
            continue;
        if (object->role() == QAccessible::Button || object->role() == QAccessible::CheckBox)
            ++controls;
        EXPECT_TRUE(object->rect().intersects(boardFrame)) << object->text(QAccessible::Name).toStdString() << " at "
                                                           << object->rect().x() << "," << object->rect().y();
    }
    // At least one button or check box must read as showing, so the check above covers controls
    // too.
    EXPECT_GT(controls, 0);
}

// Every text a screen reader reads of a board cuts a range that runs past either end to the text,
// and says nothing to the console.
TEST_F(BoardAccessibility, EveryTextReadsARangeRunningPastItsEndsCutToTheText)
{
    Kanban* kanban = build.addBoard(QStringLiteral("Home"), {QStringLiteral("To Do")});
    ListItem* card = addCard(kanban->column().at(0), QStringLiteral("Paint the hallway\nTwo coats, white"));
    card->setNotesExpanded(true);
    for (int n = 0; n < 60; ++n)
        addCard(kanban->column().at(0), QStringLiteral("Filler %1").arg(n));
    show(kanban);
    ListItemCellView* cell = cellOf(card);
    ASSERT_NE(cell, nullptr);
    QAccessibleInterface* list = accessible(controller(0)->collectionView());
    // Row 0 is the expanded card and rows 1 to 60 are fillers, so row 58 is "Filler 57". Its null
    // object shows it has no widget behind it.
    QAccessibleInterface* farRow = list->child(58);
    ASSERT_EQ(farRow->object(), nullptr);
    QAccessibleInterface* heading = accessible(controller(0)->topHeaderView());
    QAccessibleInterface* titleField = nullptr;
    // The title field is looked for before editing starts and again after. The second search runs
    // only if the first found nothing.
    for (int i = 0; i < heading->childCount(); ++i)
        if (heading->child(i)->role() == QAccessible::EditableText)
            titleField = heading->child(i);
    controller(0)->topHeaderView()->beginEditingTitle();
    for (int i = 0; !titleField && i < heading->childCount(); ++i)
        if (heading->child(i)->role() == QAccessible::EditableText)
            titleField = heading->child(i);
    ASSERT_NE(titleField, nullptr);

    const struct
    {
        const char* what;
        QAccessibleInterface* object;
        QString whole;
    } texts[] = {
        {"a card", accessible(cell), QStringLiteral("Paint the hallway\nTwo coats, white")},
        {"its notes being read", accessible(cell->noteTextView()),
            QStringLiteral("Paint the hallway\nTwo coats, white")},
        {"a card far down its list", farRow, QStringLiteral("Filler 57")},
        {"a stage's title as it is edited", titleField, QStringLiteral("To Do")},
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.what);
        QAccessibleTextInterface* read = text.object->textInterface();
        ASSERT_NE(read, nullptr);
        // Catches Qt messages mentioning QTextCursor while each text is read. Any such message
        // fails the case.
        QtWarningCatcher warnings(QStringLiteral("QTextCursor"));
        const int count = read->characterCount();
        EXPECT_EQ(count, text.whole.size());
        // Ranges running past either end are cut to the text. For "To Do", with 5 characters, (3,
        // 14) gives "Do", (-4, 3) gives "To ", and (10, 14) gives an empty string.
        EXPECT_EQ(read->text(0, count + 40), text.whole);
        EXPECT_EQ(read->text(count - 2, count + 9), text.whole.right(2));
        EXPECT_EQ(read->text(-4, 3), text.whole.left(3));
        EXPECT_EQ(read->text(count + 5, count + 9), QString());
        EXPECT_TRUE(warnings.caught().isEmpty()) << warnings.caught().join(QLatin1Char('\n')).toStdString();
    }

    // The notes are read line by line as laid out, and changed where asked, at most at their end.
    QAccessibleInterface* notes = accessible(cell->noteTextView());
    int start = 0;
    int end = 0;
    // Offset 20 lies on the second line. "Paint the hallway\n" takes 18 characters, so that line
    // runs from 18 to 34.
    EXPECT_EQ(notes->textInterface()->textAtOffset(20, QAccessible::LineBoundary, &start, &end),
        QStringLiteral("Two coats, white"));
    EXPECT_EQ(std::pair(start, end), std::pair(18, 34));
    EXPECT_EQ(notes->textInterface()->textBeforeOffset(20, QAccessible::LineBoundary, &start, &end),
        QStringLiteral("Paint the hallway\n"));
    // The second line is the last, so nothing follows it.
    EXPECT_EQ(notes->textInterface()->textAfterOffset(20, QAccessible::LineBoundary, &start, &end), QString());
    // 29 is where "white" starts (18 + 11). The end of 90 is cut to the text's end at 34, so the
    // selection is "white".
    notes->textInterface()->setSelection(0, 29, 90);
    EXPECT_EQ(cell->noteTextView()->textCursor().selectedText(), QStringLiteral("white"));
    // An insert offset past the end is placed at the end of the text.
    notes->editableTextInterface()->insertText(90, QStringLiteral("!"));
    EXPECT_EQ(cell->noteTextView()->toPlainText(), QStringLiteral("Paint the hallway\nTwo coats, white!"));
    const QRect first = notes->textInterface()->characterRect(0);
    // The first character's rectangle lies inside the notes, and its centre maps back to offset 0.
    EXPECT_TRUE(notes->rect().contains(first.center()));
    EXPECT_EQ(notes->textInterface()->offsetAtPoint(first.center()), 0);
}

// A stage's bookmark is read where it shows and takes clicks, its flag tucked above the header or
// hanging into it, at every zoom, and a click at the middle of what is read toggles it.
TEST_F(BoardAccessibility, AStagesBookmarkIsReadWhereItTakesClicks)
{
    Kanban* kanban = build.addBoard(QStringLiteral("Home"), {QStringLiteral("To Do"), QStringLiteral("Doing")});
    KanbanColumn* stage = kanban->column().at(0);
    show(kanban);
    QApplication::setActiveWindow(board.get());
    for (const qreal zoom : {1.0, 0.5}) {
        board->setStoredMagnification(zoom);
        settle();
        // Each zoom is tried both bookmarked and not, because the flag sits differently in the two
        // states.
        for (const bool bookmarked : {false, true}) {
            SCOPED_TRACE(std::to_string(zoom) + (bookmarked ? ", bookmarked" : ", not bookmarked"));
            ListItemHeaderCellView* header = controller(0)->topHeaderView();
            ASSERT_NE(header, nullptr);
            stage->setBookmarked(bookmarked);
            // The header is told to refresh its bookmark button after the model changes, before
            // the button is read.
            header->updateBookmarkButton();
            QAccessibleInterface* flag = accessible(header->bookmarkButton());
            const QRect read = flag->rect();
            EXPECT_FALSE(read.isEmpty());
            // The rectangle read for the flag must lie inside the header's own rectangle. A
            // failure prints both vertical spans.
            EXPECT_TRUE(accessible(header)->rect().contains(read))
                << read.y() << "-" << read.bottom() << " in " << accessible(header)->rect().y() << "-"
                << accessible(header)->rect().bottom();
            // The widget under the centre of the read rectangle must be the bookmark button
            // itself. A click there flips the bookmark.
            QWidget* under = QApplication::widgetAt(read.center());
            ASSERT_EQ(under, header->bookmarkButton());
            QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFromGlobal(read.center()));
            EXPECT_EQ(stage->bookmarked(), !bookmarked);
        }
    }
}
