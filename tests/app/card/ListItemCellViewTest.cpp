#include "Pelorins/card/CheckedButton.h"
#include "Pelorins/card/ChecklistButton.h"
#include "Pelorins/card/DateDisplayButton.h"
#include "Pelorins/card/DeferredSave.h"
#include "Pelorins/card/DueDateTextField.h"
#include "Pelorins/common/AppConstants.h"
#include "Pelorins/common/ColourHelpers.h"
#include "PelorinsKit/archive/JSONReader.h"
#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/model/NoteAttachments.h"
#include "PelorinsKit/model/PictureFolders.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/TextMeasures.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/DataFolders.h"
#include "support/CardCellFixture.h"
#include "support/PaintDevices.h"
#include "support/ShownPixels.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QtMath>
#include <functional>

// The suite takes the class's name; inside the namespace that name is the fixture.
namespace cards {

using ListItemCellView = CardCellFixture;

TEST_F(ListItemCellView, ShowsTheChevronForSeveralLinesAndTheFirstLineWhileCollapsed)
{
    ListItem* one = addCard(stage(0), QStringLiteral("One line"));
    ListItem* two = addCard(stage(0), QStringLiteral("First\nSecond"));
    ListItem* three = addCard(stage(0), QStringLiteral("Line 1\nLine 2\nLine 3"));
    two->setNotesExpanded(true);
    three->setNotesExpanded(false);
    show();
    EXPECT_TRUE(cell(one)->noteButton()->isHidden());
    EXPECT_FALSE(cell(two)->noteButton()->isHidden());
    EXPECT_EQ(cell(two)->noteTextView()->string(), QStringLiteral("First\nSecond"));
    EXPECT_EQ(cell(three)->noteTextView()->string(), QStringLiteral("Line 1\n")) << "line 1 and its break";
    EXPECT_FALSE(cell(three)->noteButton()->isHidden());
    EXPECT_FALSE(cell(three)->fullTextSet());
}

TEST_F(ListItemCellView, ACollapsedCardOfOneWrappedParagraphShowsAllItsLines)
{
    // Notes of one line are their own first line: an archive's collapsed card of one long
    // paragraph was measured as one empty line and showed a line and a half, cut through.
    const QString paragraph = QStringLiteral("A sentence of plain words in one long paragraph that goes on and on. ")
                                  .repeated(8);
    ListItem* collapsed = addCard(stage(0), paragraph);
    ListItem* expanded = addCard(stage(0), paragraph);
    collapsed->setNotesExpanded(false);
    expanded->setNotesExpanded(true);
    show();
    EXPECT_EQ(cell(collapsed)->noteTextView()->string(), paragraph);
    EXPECT_TRUE(cell(collapsed)->noteButton()->isHidden());
    EXPECT_EQ(cell(collapsed)->height(), cell(expanded)->height());

    // And so it stays once typed into, measured from its editor's lines.
    for (ListItem* card : {collapsed, expanded}) {
        NotesTextView* editor = edit(card);
        QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(editor, "Z");
        endEditing(card);
    }
    EXPECT_EQ(collapsed->notesExpanded(), std::optional<bool>(false));
    EXPECT_EQ(cell(collapsed)->height(), cell(expanded)->height());
}

TEST_F(ListItemCellView, ADoneCardIsFadedAndOffersUnmarkDone)
{
    ListItem* done = addCard(stage(0), QStringLiteral("Finished"));
    done->setDone(true);
    done->setDoneDate(QDateTime(QDate(2026, 12, 9), QTime(15, 45)));
    done->setDueDate(QDateTime::currentDateTimeUtc().addDays(-2));
    ListItem* open = addCard(stage(0), QStringLiteral("Open"));
    show();
    ::ListItemCellView* shown = cell(done);
    EXPECT_DOUBLE_EQ(shown->notesOpacity(), 0.3);
    EXPECT_EQ(shown->checkButton()->toolTip(), QStringLiteral("Unmark Done"));
    EXPECT_EQ(shown->checkButton()->state(), 1);
    EXPECT_FALSE(shown->doneDateField()->isHidden());
    EXPECT_TRUE(shown->doneDateField()->text().contains(QStringLiteral("45")));
    EXPECT_EQ(shown->showDateButton()->backgroundColour(), QColor(170, 170, 170)) << "grey, though overdue";
    EXPECT_EQ(cell(open)->checkButton()->toolTip(), QStringLiteral("Mark Done"));
    EXPECT_TRUE(cell(open)->doneDateField()->isHidden());
    EXPECT_DOUBLE_EQ(cell(open)->notesOpacity(), 1.0);
    EXPECT_NE(cell(open)->backdropColour(), shown->backdropColour());
}

// How many pixels of the widget, painted, are the search's yellow.
int yellowPixels(QWidget* view)
{
    const QImage drawn = view->grab().toImage();
    int count = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            count += drawn.pixelColor(x, y) == QColor(Qt::yellow) ? 1 : 0;
    return count;
}

// The region a widget's paint events cover, from its creation on.
class PaintedRegion : public QObject
{
public:
    explicit PaintedRegion(QWidget* watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion region;
};

// The darkest pixel of `area` of the painted cell: a text's strength on a light card.
int darkest(const QImage& painted, const QRect& area)
{
    int least = 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            least = std::min(least, qGray(painted.pixel(x, y)));
    return least;
}

TEST_F(ListItemCellView, ADoneCardsNotesFadeWhereTheyArePaintedWithItsHashtagsWhole)
{
    Tag* tag = builder.addTag(kanban, QStringLiteral("urgent"));
    tag->setColour(0);
    const QString notes = QStringLiteral("Wrap up the #urgent work\nsend it");
    ListItem* open = addCard(stage(0), notes);
    ListItem* done = addCard(stage(0), notes);
    done->setDone(true);
    done->setDoneDate(QDateTime(QDate(2026, 12, 9), QTime(15, 45)));
    for (ListItem* card : {open, done}) {
        card->setNotesExpanded(true);
        QVariantMap checklist = checkListAttributes();
        checklist.insert(AttributeKey::isChecklistChecked, false);
        AttributedString withBox(notes);
        withBox.addAttributes(checklist, TextRange {int(notes.indexOf(QLatin1Char('\n'))) + 1, 7});
        card->setAttributedNotes(withBox);
    }
    board.behindColumns = Qt::white;
    show();
    struct Painted
    {
        int body;
        int box;
        bool tagWhole;
        bool intoTheCell;
    };
    const auto paint = [&](ListItem* card) {
        ::ListItemCellView* shown = cell(card);
        ::NotesTextView* editor = shown->noteTextView();
        PaintDevices devices;
        devices.watch({shown, editor->viewport()});
        const QImage painted = shown->grab().toImage();
        const int at = int(editor->string().indexOf(QLatin1Char('#')));
        const QRect tags = editor->hashtagRegion().boundingRect().translated(editor->pos());
        bool tagWhole = false;
        for (int y = tags.top(); y <= tags.bottom(); ++y)
            for (int x = tags.left(); x <= tags.right(); ++x)
                tagWhole = tagWhole || painted.pixelColor(x, y).rgb() == editor->drawnTagColour(at).rgb();
        // The first word of the first line, left of the tag.
        const QRect body(editor->pos() + QPoint(10, 4), QSize(tags.left() - editor->x() - 20, tags.height()));
        QAbstractButton* box = editor->viewport()->findChild<ChecklistButton*>();
        const QRect boxArea = box ? QRect(box->mapTo(shown, QPoint(0, 0)), box->size()) : QRect();
        return Painted {darkest(painted, body), box ? darkest(painted, boxArea) : 255, tagWhole,
            devices.devices.value(editor->viewport()) == devices.devices.value(shown)};
    };
    const Painted shownOpen = paint(open);
    const Painted shownDone = paint(done);
    EXPECT_LT(shownOpen.body, 100) << "dark text";
    EXPECT_GT(shownDone.body, 150) << "faded text";
    EXPECT_LT(shownOpen.box, shownDone.box) << "the box fades with the notes";
    EXPECT_TRUE(shownOpen.tagWhole);
    EXPECT_TRUE(shownDone.tagWhole) << "the tag stays whole on the done card";
    EXPECT_TRUE(shownOpen.intoTheCell);
    EXPECT_TRUE(shownDone.intoTheCell)
        << "the faded notes are drawn straight into the card, not a picture of their own";
}

TEST_F(ListItemCellView, TheBadgeIsColouredAndWordedByTheBoardsClock)
{
    // A Thursday noon on the board's clock, not the wall clock: the cases mean the same at every hour.
    const QDateTime now = QDateTime(QDate(2026, 3, 12), QTime(12, 0)).toUTC();
    board.setNow(now);
    board.userDefaults().setValue(QStringLiteral("dueSoonDefinition"), 1);
    struct Case
    {
        const char* name;
        QDateTime due;
        QColor colour;
        const char* text;
    };
    const QList<Case> cases {
        {"overdue", now.addSecs(-60), badgeRedColour(), "Today"},
        {"due soon", now.addSecs(3600), badgeOrangeColour(), "Today at 13:00"},
        {"due tomorrow, inside the board's window of 40 hours", now.addSecs(30 * 3600), badgeOrangeColour(),
            "Tomorrow at 18:00"},
        {"due later", now.addDays(30), badgeGreyColour(), "Sat 11 Apr 2026"},
    };
    QList<ListItem*> cards;
    for (const Case& each : cases) {
        cards.append(addCard(stage(0), QString::fromLatin1(each.name)));
        cards.last()->setDueDate(each.due);
    }
    ListItem* none = addCard(stage(0), QStringLiteral("no date"));
    show();
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cell(cards.at(i))->showDateButton()->backgroundColour(), cases.at(i).colour) << cases.at(i).name;
        EXPECT_EQ(cell(cards.at(i))->showDateButton()->text(), QString::fromLatin1(cases.at(i).text))
            << cases.at(i).name;
    }
    const std::optional<QColor> clear = cell(none)->showDateButton()->backgroundColour();
    ASSERT_TRUE(clear);
    EXPECT_LT(clear->alpha(), 255) << "a card without date gets the card's translucent fill";
    EXPECT_TRUE(cell(none)->showDateButton()->showsIcon());

    // The board's minutely check, once the card due soon is past its time: red, and worded so.
    board.setNow(now.addSecs(2 * 3600));
    column(0).updateDueDateColours();
    EXPECT_EQ(cell(cards.at(1))->showDateButton()->backgroundColour(), badgeRedColour());
    EXPECT_EQ(cell(cards.at(1))->showDateButton()->text(), QStringLiteral("Today"));
}

TEST_F(ListItemCellView, ZoomedNotesKeepTheirLineBreaksShowWholeAndTakeClicksWhereDrawn)
{
    ListItem* card = addCard(stage(0));
    card->setAttributedNotes(AttributedString(
        QStringLiteral("A line long enough to wrap around the width of the card at least once, maybe twice\nlast"),
        normalAttributes()));
    card->setNotesExpanded(true);
    const auto lineCount = [](::NotesTextView* editor) {
        int lines = 0;
        for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next())
            lines += block.layout()->lineCount();
        return lines;
    };
    int fullSizeLines = 0;
    for (const qreal zoom : {1.0, 0.75, 0.5}) {
        board.removeColumns();
        board.setStoredMagnification(zoom);
        show();
        ::NotesTextView* editor = cell(card)->noteTextView();
        if (zoom == 1.0)
            fullSizeLines = lineCount(editor);
        EXPECT_GT(fullSizeLines, 2);
        EXPECT_EQ(lineCount(editor), fullSizeLines) << "zoom " << zoom;
        EXPECT_GE(editor->height(), editor->intrinsicHeight() * zoom - 1) << "nothing clipped at zoom " << zoom;
        EXPECT_LE(editor->width(), qRound(::ListItemCellView::notesWidth * zoom)) << zoom;

        // A click lands on the character drawn under the pointer.
        QTextCursor last(editor->document());
        last.setPosition(int(editor->string().size()) - 2);
        const QPoint drawn = (QPointF(editor->cursorRect(last).center()) * zoom).toPoint();
        edit(card);
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, drawn);
        EXPECT_NEAR(editor->textCursor().position(), last.position(), 1) << zoom;
        QTest::keyClicks(editor, "Z");
        EXPECT_TRUE(notes(card).contains(QStringLiteral("Z"))) << zoom;
        EXPECT_EQ(editor->storage().attribute(AttributeKey::font, 0), normalAttributes().value(AttributeKey::font))
            << "the stored notes never carry the zoom";
        endEditing(card);
    }
}

TEST_F(ListItemCellView, ZoomDrawsEveryControlOfACardSmallerSoThatNoneCoversAnother)
{
    AttributedString notes(QStringLiteral("Title\n"), normalAttributes());
    QVariantMap item = checkListAttributes();
    item.insert(AttributeKey::isChecklistChecked, false);
    notes.append(AttributedString(QStringLiteral("First item\nSecond item\n"), item));
    ListItem* open = addCard(stage(0));
    open->setAttributedNotes(notes);
    open->setNotesExpanded(true);
    open->setDueDate(QDateTime::currentDateTimeUtc().addDays(30));
    ListItem* done = addCard(stage(0));
    done->setAttributedNotes(notes);
    done->setNotesExpanded(true);
    done->setDone(true);
    done->setDoneDate(QDateTime(QDate(2026, 12, 9), QTime(16, 45)));
    // How wide what a button draws is: the columns holding pixels that stand out from its corner.
    const auto inkWidth = [](QWidget* button) {
        const QImage drawn = button->grab().toImage();
        const int background = qGray(drawn.pixel(0, 0));
        int left = drawn.width();
        int right = -1;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (std::abs(qGray(drawn.pixel(x, y)) - background) > 60) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        return right - left + 1;
    };
    QHash<QString, int> fullSize;
    for (const qreal zoom : {1.0, 0.75, 0.5}) {
        board.removeColumns();
        board.setStoredMagnification(zoom);
        show();
        for (ListItem* card : {open, done}) {
            ::ListItemCellView* shown = cell(card);
            ASSERT_TRUE(shown);
            const std::string where
                = QStringLiteral("zoom %1, %2").arg(zoom).arg(card == done ? "done" : "open").toStdString();
            EXPECT_EQ(shown->checkButton()->size(), QSize(qRound(18 * zoom), qRound(18 * zoom))) << where;
            // The chevron and the flag are drawn smaller too, not only their buttons.
            for (const auto& [name, button] : {std::pair {QStringLiteral("chevron"), shown->noteButton()},
                     std::pair {QStringLiteral("flag"), shown->flagButton()}}) {
                const int width = inkWidth(button);
                if (zoom == 1.0)
                    fullSize.insert(name, width);
                EXPECT_LE(width, std::ceil(fullSize.value(name) * zoom) + 1) << name.toStdString() << ", " << where;
            }

            // The checklist boxes stay left of their lines' text.
            ::NotesTextView* editor = shown->noteTextView();
            ASSERT_EQ(editor->checkButtons().size(), 2) << where;
            const QString text = editor->string();
            for (qsizetype i = 0; i < 2; ++i) {
                QAbstractButton* box = editor->checkButtons().at(i);
                EXPECT_EQ(box->width(), qRound(ChecklistButton::defaultWidth * zoom)) << where;
                QTextCursor line(editor->document());
                line.setPosition(int(text.indexOf(i == 0 ? QStringLiteral("First") : QStringLiteral("Second"))));
                EXPECT_LE(box->geometry().right(), editor->cursorRect(line).left() * zoom) << where;
            }

            // Whatever the card shows lies inside it, whole, and apart from the rest.
            QList<QWidget*> controls {
                shown->checkButton(), shown->flagButton(), shown->noteButton(), shown->showDateButton()};
            if (card == done)
                controls.append(shown->doneDateField());
            for (QWidget* control : controls) {
                ASSERT_TRUE(control->isVisibleTo(shown)) << where;
                EXPECT_TRUE(shown->rect().contains(control->geometry())) << where;
                if (auto* button = qobject_cast<QToolButton*>(control)) {
                    EXPECT_LE(button->iconSize().height(), button->height()) << where;
                }
                for (QWidget* other : controls) {
                    if (other != control) {
                        EXPECT_FALSE(control->geometry().intersects(other->geometry())) << where;
                    }
                }
                EXPECT_FALSE(control->geometry().intersects(editor->geometry())) << where;
            }
            if (card == done) {
                const DueDateTextField* time = shown->doneDateField();
                EXPECT_LE(time->fontMetrics().horizontalAdvance(time->text()), time->width()) << where;
                EXPECT_LE(time->fontMetrics().height(), time->height()) << "16:45 is not cut off at " << where;
            }
        }
    }
}

// Pressing and moving on a card not being edited is the start of a drag of the card (which the
// column runs), never a text selection; in the card being edited it selects text.
TEST_F(ListItemCellView, PressAndMoveSelectsTextOnlyInTheCardBeingEdited)
{
    ListItem* card = addCard(stage(0), QStringLiteral("Several words to select here"));
    show();
    ::NotesTextView* editor = cell(card)->noteTextView();
    const QPoint from(20, 12);
    const QPoint to(from + QPoint(QApplication::startDragDistance() + 60, 0));
    const auto pressAndMove = [&] {
        QTest::mousePress(editor->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(editor->viewport(), to);
        QTest::mouseRelease(editor->viewport(), Qt::LeftButton, {}, to);
        QCoreApplication::processEvents();
    };

    pressAndMove();
    EXPECT_FALSE(editor->isFirstResponder());
    EXPECT_FALSE(editor->textCursor().hasSelection());

    edit(card);
    pressAndMove();
    EXPECT_TRUE(editor->isFirstResponder());
    EXPECT_TRUE(editor->textCursor().hasSelection());
    EXPECT_EQ(notes(card), QStringLiteral("Several words to select here"));
}

// A selection made while editing is not left painted on the card once editing ends, whether the
// card stays selected (Escape) or another card is clicked: the caret waits at the end of the text.
TEST_F(ListItemCellView, EndingEditingLeavesNoTextSelected)
{
    ListItem* card = addCard(stage(0), QStringLiteral("Several words to select"));
    ListItem* other = addCard(stage(0), QStringLiteral("Other"));
    show();
    ::NotesTextView* editor = cell(card)->noteTextView();
    const std::pair<const char*, std::function<void()>> endings[] {
        {"Escape", [&] { QTest::keyClick(editor, Qt::Key_Escape); }},
        {"another card", [&] { edit(other); }},
    };
    for (const auto& [name, end] : endings) {
        edit(card);
        QTest::keyClick(editor, Qt::Key_Home);
        QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
        ASSERT_TRUE(editor->textCursor().hasSelection()) << name;
        end();
        EXPECT_FALSE(editor->isFirstResponder()) << name;
        EXPECT_FALSE(editor->textCursor().hasSelection()) << name;
        EXPECT_EQ(editor->textCursor().position(), editor->string().size()) << name;
        EXPECT_EQ(notes(card), QStringLiteral("Several words to select")) << name;
    }
}

// The buttons shown while editing act on the notes being edited: a click on one leaves the card
// in editing, and the keys typed next reach it. None of them is drawn as holding the keyboard,
// which the notes have.
TEST_F(ListItemCellView, AClickOnAnEditingButtonKeepsTheCardInEditing)
{
    ListItem* card = addCard(stage(0), QStringLiteral("Shopping\nmilk"));
    card->setNotesExpanded(true);
    show();
    ::NotesTextView* editor = edit(card);
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::mouseClick(cell(card)->editingButtons().at(1), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_TRUE(editor->isFirstResponder());
    EXPECT_FALSE(cell(card)->editingButtons().first()->isHidden());
    for (const QToolButton* button : cell(card)->editingButtons())
        EXPECT_FALSE(button->hasFocus()) << button->text().toStdString();
    EXPECT_EQ(editor->checkButtons().size(), 1) << "the line of the caret became a checklist line";
    type(editor, QStringLiteral(" and eggs"));
    EXPECT_EQ(notes(card), QStringLiteral("Shopping\nmilk and eggs"));
}

// A yellow tag on a light card, and a red one on a faded done card: each is drawn readable on
// what shows behind its text, while the notes keep the tag's own colour.
TEST_F(ListItemCellView, HashtagsAreDrawnReadableOnTheirCardWithoutChangingTheirColour)
{
    Tag* yellow = builder.addTag(kanban, QStringLiteral("idea"));
    yellow->setColour(2);
    Tag* red = builder.addTag(kanban, QStringLiteral("urgent"));
    red->setColour(0);
    ListItem* open = addCard(stage(0), QStringLiteral("An #idea to try"));
    ListItem* done = addCard(stage(0), QStringLiteral("Finished #urgent work"));
    done->setDone(true);
    done->setDoneDate(QDateTime(QDate(2026, 12, 9), QTime(15, 45)));
    const QList<QColor> boards {Qt::white, QColor(74, 144, 226), QColor(40, 44, 52)};
    for (const QColor& behind : boards) {
        board.behindColumns = behind;
        board.removeColumns();
        show();
        const struct
        {
            ListItem* card;
            Tag* tag;
        } cases[] = {{open, yellow}, {done, red}};
        for (const auto& c : cases) {
            ::ListItemCellView* shown = cell(c.card);
            ASSERT_TRUE(shown);
            ::NotesTextView* editor = shown->noteTextView();
            const int at = int(editor->string().indexOf(QLatin1Char('#')));
            const std::string where = behind.name().toStdString() + " " + c.tag->name().toStdString();
            EXPECT_EQ(editor->storage().attribute(AttributeKey::foregroundColor, at).value<QColor>(),
                tagColour(c.tag->colour()))
                << "the notes keep the tag's colour, " << where;
            const QColor background = composited(shown->backdropColour(), behind);
            EXPECT_GE(contrastRatio(editor->drawnTagColour(at), background), 3.0) << where;
            // On the done card the tag is not faded with the rest of the text.
            const QRegion tags = editor->hashtagRegion();
            ASSERT_FALSE(tags.isEmpty()) << where;
            // Its letters are painted in the colour drawn, whether or not that is the tag's own,
            // and at full strength on the faded done card too.
            const QImage painted = shown->grab().toImage();
            const QRect onTags = tags.boundingRect().translated(editor->pos());
            bool inDrawnColour = false;
            for (int y = onTags.top(); y <= onTags.bottom() && !inDrawnColour; ++y)
                for (int x = onTags.left(); x <= onTags.right() && !inDrawnColour; ++x)
                    inDrawnColour = painted.pixelColor(x, y).rgb() == editor->drawnTagColour(at).rgb();
            EXPECT_TRUE(inDrawnColour) << where;
        }
    }
}

TEST_F(ListItemCellView, TheChevronExpandsAndCollapsingMovesTheCaretToTheFirstLine)
{
    ListItem* card = addCard(stage(0), QStringLiteral("Line 1\nLine 2\nLine 3"));
    card->setNotesExpanded(false);
    show();
    ::ListItemCellView* shown = cell(card);
    const int collapsedHeight = shown->height();
    shown->noteButton()->click();
    EXPECT_EQ(card->notesExpanded(), std::optional<bool>(true));
    EXPECT_EQ(shown->noteTextView()->string(), QStringLiteral("Line 1\nLine 2\nLine 3"));
    EXPECT_EQ(shown->noteButton()->toolTip(), QStringLiteral("Collapse"));
    EXPECT_GT(cell(card)->height(), collapsedHeight) << "the card grows at once";

    QTextCursor caret = shown->noteTextView()->textCursor();
    caret.setPosition(17); // in line 3
    shown->noteTextView()->setTextCursor(caret);
    shown->noteButton()->click();
    EXPECT_EQ(card->notesExpanded(), std::optional<bool>(false));
    EXPECT_EQ(shown->noteTextView()->string(), QStringLiteral("Line 1\nLine 2\nLine 3")) << "the text stays whole";
    EXPECT_EQ(shown->noteTextView()->textCursor().position(), 6) << "the end of line 1";
    EXPECT_EQ(cell(card)->height(), collapsedHeight) << "and shrinks at once";
}

TEST_F(ListItemCellView, TheFirstClickShowsAllTextAndACaretInLineTwoExpands)
{
    ListItem* card = addCard(stage(0), QStringLiteral("Line 1\nLine 2\nLine 3"));
    card->setNotesExpanded(false);
    show();
    NotesTextView* editor = edit(card);
    ASSERT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->string(), QStringLiteral("Line 1\nLine 2\nLine 3"));
    EXPECT_TRUE(cell(card)->isSelected()) << "the card becomes the selected card";
    EXPECT_FALSE(cell(card)->editingButtons().first()->isHidden());
    QTextCursor caret = editor->textCursor();
    caret.setPosition(2);
    editor->setTextCursor(caret);
    EXPECT_EQ(card->notesExpanded(), std::optional<bool>(false)) << "a caret in line 1 does not expand";
    caret.setPosition(9);
    editor->setTextCursor(caret);
    EXPECT_EQ(card->notesExpanded(), std::optional<bool>(true));
}

TEST_F(ListItemCellView, SearchHighlightsEveryOccurrenceWithoutTouchingTheNotes)
{
    ListItem* card = addCard(stage(0), QStringLiteral("Milk and MILK and milkshake"));
    card->setNotesExpanded(true);
    ListItem* collapsed = addCard(stage(0), QStringLiteral("milk\nmore milk"));
    board.setSearchTerm(QStringLiteral("mIlK"));
    show();
    NotesTextView* editor = cell(card)->noteTextView();
    EXPECT_EQ(editor->searchHighlights(), (QList<TextRange> {{0, 4}, {9, 4}, {18, 4}}));
    EXPECT_EQ(cell(collapsed)->noteTextView()->searchHighlights(), (QList<TextRange> {{0, 4}}));
    cell(collapsed)->noteButtonTapped();
    EXPECT_EQ(cell(collapsed)->noteTextView()->searchHighlights(), (QList<TextRange> {{0, 4}, {10, 4}}))
        << "the lines an expanding card shows are highlighted too";
    EXPECT_GT(yellowPixels(editor->viewport()), 0) << "the finds are drawn in yellow under the text";

    edit(card);
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, " milk");
    endEditing(card);
    const AttributedString stored = *card->attributedNotes();
    EXPECT_EQ(stored.string(), QStringLiteral("Milk and MILK and milkshake milk"));
    bool background = false;
    stored.enumerateAttributes({0, stored.length()}, [&](const QVariantMap& attributes, TextRange) {
        background = background || attributes.contains(QStringLiteral("NSBackgroundColor"));
    });
    EXPECT_FALSE(background);

    board.setSearchTerm(QStringLiteral("absent"));
    cell(card)->configure();
    EXPECT_TRUE(editor->searchHighlights().isEmpty()) << "an earlier search's highlights go";
    EXPECT_EQ(yellowPixels(editor->viewport()), 0);
}

// What a card's notes repaint while a search changes its finds: the places of the finds that came
// or went, not the lines between them nor the rest of their lines; and the card shows exactly what
// a paint of it whole shows.
TEST_F(ListItemCellView, ASearchKeystrokeRepaintsOnlyThePlacesOfTheFindsThatChanged)
{
    QString notes = QStringLiteral("apple pie, and plain words after it");
    for (int line = 0; line < 8; ++line)
        notes += QStringLiteral("\nzzz");
    notes += QStringLiteral("\nmaple");
    ListItem* card = addCard(stage(0), notes);
    card->setNotesExpanded(true);
    board.setSearchTerm(QStringLiteral("ap"));
    show();
    NotesTextView* editor = cell(card)->noteTextView();
    ASSERT_EQ(editor->searchHighlights(), (QList<TextRange> {{0, 2}, {69, 2}}));
    QCoreApplication::processEvents();
    PaintedRegion painted(editor->viewport());

    board.setSearchTerm(QStringLiteral("app"));
    cell(card)->showFiltered(card);
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->searchHighlights(), (QList<TextRange> {{0, 3}}));
    const auto lineOf = [editor](int block) {
        return editor->document()
            ->documentLayout()
            ->blockBoundingRect(editor->document()->findBlockByNumber(block))
            .toAlignedRect();
    };
    EXPECT_TRUE(painted.region.intersects(lineOf(0)));
    EXPECT_TRUE(painted.region.intersects(lineOf(9)));
    for (int between = 2; between < 8; ++between)
        EXPECT_FALSE(painted.region.intersects(lineOf(between))) << "the lines between them stay as they were";
    const QTextLine first = editor->document()->firstBlock().layout()->lineAt(0);
    QRect restOfLine = lineOf(0);
    restOfLine.setLeft(qCeil(first.cursorToX(int(notes.indexOf(QStringLiteral("plain"))))));
    EXPECT_FALSE(painted.region.intersects(restOfLine)) << "the words after the find stay as they were";

    const QImage shown = shownPixels(editor->viewport());
    editor->viewport()->update();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, shownPixels(editor->viewport())) << "the places repainted show what a whole paint shows";

    painted.region = QRegion();
    cell(card)->showFiltered(card);
    QCoreApplication::processEvents();
    EXPECT_TRUE(painted.region.isEmpty()) << "the same finds draw nothing again";
}

TEST_F(ListItemCellView, AReusedCellStartsCleanAndKeepsTypingInTheOldCard)
{
    ListItem* first = addCard(stage(0), QStringLiteral("First"));
    ListItem* second = addCard(stage(0), QStringLiteral("Second"));
    ListItem* empty = addCard(stage(0), QString());
    empty->setAttributedNotes(std::nullopt);
    board.setSearchTerm(QStringLiteral("first"));
    show();
    ::ListItemCellView* shown = cell(first);
    NotesTextView* editor = edit(first);
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, "!");
    ASSERT_TRUE(shown->isTypingStepOpen());
    shown->checkButton()->setTickShown(true);

    shown->setObjectValue(second);
    EXPECT_EQ(notes(first), QStringLiteral("First!"));
    EXPECT_EQ(notes(second), QStringLiteral("Second"));
    EXPECT_FALSE(shown->isTypingStepOpen());

    shown->setObjectValue(empty);
    EXPECT_EQ(editor->string(), QString());
    EXPECT_TRUE(editor->searchHighlights().isEmpty());
    EXPECT_FALSE(shown->checkButton()->isTickShown());
    EXPECT_TRUE(shown->noteButton()->isHidden());
}

TEST_F(ListItemCellView, TheBoxHandsTheCardToTheBoard)
{
    AnimatedCheckButton::setTimeScale(0.01);
    ListItem* card = addCard(stage(0));
    show();
    QTest::mouseClick(cell(card)->checkButton(), Qt::LeftButton, {}, QPoint(9, 9));
    (void)QTest::qWaitFor([&] { return !board.flippedItems.isEmpty(); });
    EXPECT_EQ(board.flippedItems, QList<ListItem*> {card});
    AnimatedCheckButton::setTimeScale(1.0);
}

TEST_F(ListItemCellView, TypingIsSavedOnceItPausesAndAtLeastEveryTwoSecondsAndEndingEditingAtOnce)
{
    ListItem* card = addCard(stage(0), QStringLiteral("Note"));
    show();
    NotesTextView* editor = edit(card);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, "abc");
    EXPECT_EQ(notes(card), QStringLiteral("Noteabc")) << "typing reaches the card at once";
    EXPECT_EQ(board.saves, 0) << "no save in a keystroke";
    const DeferredSave* saving = cell(card)->deferredSave();
    // What a user may lose to a crash: less than half a second after the last key (the rest is for
    // encoding long notes), two seconds of typing.
    constexpr int pause = 300;
    constexpr int longestWait = 2000;
    // Keys 120 ms apart for two and a half seconds: each one puts the save off by the pause, never
    // further than two seconds after the first key since the last save. A busy machine only spaces
    // the keys further, which brings saves sooner: a save must come while they do.
    int saves = board.saves;
    for (int key = 0; key < 20; ++key) {
        type(editor, QStringLiteral("a"));
        if (board.saves != saves) {
            // The longest wait ran out as the key was handled: the save took it along.
            saves = board.saves;
            QTest::qWait(120);
            continue;
        }
        const int remaining = saving->remainingMilliseconds();
        EXPECT_GE(remaining, 0) << "a save is due after key " << key;
        EXPECT_LE(remaining, pause);
        QTest::qWait(120);
    }
    EXPECT_GE(board.saves, 1) << "typing for longer than " << longestWait << " ms saved meanwhile";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !saving->isPending(); }, 5000));
    EXPECT_EQ(notes(card), editor->string()) << "the card has the notes saved";

    type(editor, QStringLiteral("b"));
    saves = board.saves;
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(cell(card)->hasFocus()) << "Escape leaves the card focused";
    EXPECT_FALSE(editor->isFirstResponder());
    EXPECT_EQ(board.saves, saves + 1);
    EXPECT_FALSE(saving->isPending());
    EXPECT_TRUE(notes(card).endsWith(QStringLiteral("ab")));
    EXPECT_TRUE(cell(card)->editingButtons().first()->isHidden());
}

// The menu bar lends the keyboard for a while (a menu opened from the keyboard), as does another
// window come in front: the card stays in editing, with its caret where it was and its typing,
// and what was typed is saved as the window goes behind. Editing ends, saved, once the keyboard
// lands anywhere else instead of coming back.
TEST_F(ListItemCellView, AMenuOrAWindowLendingTheKeyboardLeavesTheCardInEditingWithItsCaret)
{
    ListItem* card = addCard(stage(0), QStringLiteral("Note"));
    ListItem* other = addCard(stage(0), QStringLiteral("Other"));
    show();
    QWidget* window = cell(card)->window();
    auto* bar = new QMenuBar(window);
    bar->show();
    QWidget front;
    const struct
    {
        const char* name;
        std::function<void()> lend;
        std::function<void()> giveBack;
        int saves;
    } lenders[] {
        {"the menu bar", [&] { bar->setFocus(Qt::MenuBarFocusReason); },
            [&] { cell(card)->noteTextView()->setFocus(Qt::MenuBarFocusReason); }, 0},
        {"another window",
            [&] {
                front.show();
                QApplication::setActiveWindow(&front);
            },
            [&] { QApplication::setActiveWindow(window); }, 1},
    };
    for (const auto& lender : lenders) {
        SCOPED_TRACE(lender.name);
        card->setAttributedNotes(AttributedString(QStringLiteral("Note")));
        cell(card)->configure();
        NotesTextView* editor = edit(card);
        QTest::keyClick(editor, Qt::Key_Home);
        QTest::keyClick(editor, Qt::Key_Right);
        type(editor, QStringLiteral("a"));
        const int saves = board.saves;

        lender.lend();
        ASSERT_FALSE(editor->hasFocus());
        EXPECT_TRUE(editor->isFirstResponder());
        EXPECT_FALSE(cell(card)->editingButtons().first()->isHidden());
        EXPECT_EQ(board.saves, saves + lender.saves);
        lender.giveBack();
        ASSERT_TRUE(editor->hasFocus());
        EXPECT_EQ(editor->textCursor().position(), 2) << "the caret stayed";
        type(editor, QStringLiteral("b"));
        EXPECT_EQ(notes(card), QStringLiteral("Nabote"));

        lender.lend();
        cell(other)->setFocus(Qt::MouseFocusReason);
        QApplication::setActiveWindow(window);
        EXPECT_FALSE(editor->isFirstResponder());
        EXPECT_TRUE(cell(card)->editingButtons().first()->isHidden());
        EXPECT_GT(board.saves, saves + lender.saves);
    }
}

TEST_F(ListItemCellView, RelayoutStopsAtTheTopOrAfterTwoPasses)
{
    ListItem* card = addCard(stage(0));
    show();
    ConsoleLog::Capture log;
    cell(card)->relayoutNotesTextView();
    EXPECT_EQ(log.lines(), QStringList {QStringLiteral("relayout called")});
    EXPECT_EQ(cell(card)->noteTextView()->y(), ::ListItemCellView::notesTop);
}

// A picture twice as wide as high, 600 pixels wide, in a folder of its own under `data`, which
// becomes the data folder until the test puts it back; the attributes of a character showing it.
QVariantMap widePicture(const QTemporaryDir& data)
{
    DataFolders::setBaseFolderForTesting(data.path());
    const QString folderName = QStringLiteral("0000000A-0000-4000-8000-000000000000");
    const std::optional<QString> folder
        = PictureFolders::pictureFolderPath(PictureFolders::attachmentPicturesFolderURL().value(), folderName);
    EXPECT_TRUE(folder && QDir().mkpath(*folder));
    QImage image(600, 300, QImage::Format_RGB32);
    image.fill(Qt::blue);
    EXPECT_TRUE(image.save(QDir(folder.value_or(QString())).filePath(QStringLiteral("wide.png"))));
    QVariantMap attributes = normalAttributes();
    attributes.insert(AttributeKey::fileFolderUUID, folderName);
    attributes.insert(AttributeKey::filename, QStringLiteral("wide.png"));
    return attributes;
}

TEST_F(ListItemCellView, APictureWiderThanTheCardFitsItsLinesAndTheTextStartsAtTheLeftInset)
{
    QTemporaryDir data;
    const QVariantMap pictureAttributes = widePicture(data);
    AttributedString notes(QStringLiteral("Title\n"), titleAttributes());
    notes.append(AttributedString(QString(AttributedString::attachmentCharacter), pictureAttributes));
    ListItem* card = addCard(stage(0));
    card->setAttributedNotes(notes);
    card->setNotesExpanded(true);
    show();
    DataFolders::setBaseFolderForTesting(QString());

    // The caret ends after the picture; a view that scrolled to show it would cut the text.
    NotesTextView* view = cell(card)->noteTextView();
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(view->cursorRect(QTextCursor(view->document())).left(), NotesTextView::lineFragmentPadding);
    const QRectF pictureLine = view->document()->documentLayout()->blockBoundingRect(view->document()->lastBlock());
    EXPECT_LE(pictureLine.right(), view->viewport()->width() - NotesTextView::lineFragmentPadding);
    EXPECT_NEAR(pictureLine.height(), (view->viewport()->width() - 2 * NotesTextView::lineFragmentPadding) / 2.0, 2);
}

// Notes as an import stores them: line styles, checklist lines, a link card and a hashtag, with no
// tag styling in the stored runs (the editor adds it when it shows them).
AttributedString importedNotes()
{
    const QByteArray json = R"({"string": "Groceries\nShopping list\nBread\nApples\nFor the weekend #errand\n\ufffc",
        "runs": [{"range": {"location": 0, "length": 10}, "NOTESTYLENAME": "title"},
                 {"range": {"location": 10, "length": 14}, "NOTESTYLENAME": "header"},
                 {"range": {"location": 24, "length": 6}, "isChecklistChecked": true},
                 {"range": {"location": 30, "length": 7}, "isChecklistChecked": false},
                 {"range": {"location": 37, "length": 24}, "NOTESTYLENAME": "body"},
                 {"range": {"location": 61, "length": 1}, "attachmentLinkData":
                     {"URL": "https://www.debian.org/", "title": "Debian", "body": "www.debian.org"}}]})";
    return JSONReader::attributedStringFrom(QJsonDocument::fromJson(json).object()).value_or(AttributedString());
}

// Body text ending in a plain hashtag that fits the line's end at `width` while bold pushes it to
// a line of its own.
AttributedString wrapsOtherwiseInBold(qreal width)
{
    const auto bold = [](AttributedString notes) {
        styleHashtagsByTheirLines(notes, [](const QString&) { return std::optional<int>(); });
        return notes;
    };
    QString words = QStringLiteral("See");
    for (int n = 0; n < 200; ++n) {
        const AttributedString plain(words + QStringLiteral(" #wwwwwwww"), normalAttributes());
        if (heightToFit(plain, width) != heightToFit(bold(plain), width))
            return plain;
        words += n % 3 == 0 ? QStringLiteral(" i") : QStringLiteral("i");
    }
    ADD_FAILURE() << "no text wraps otherwise in bold";
    return {};
}

// Clicking into a card and leaving it, whatever was selected or copied on the way, leaves its
// stored notes byte for byte as they were: no undo step, nothing for the store to save.
TEST_F(ListItemCellView, EditingThatChangesNothingStoresNothing)
{
    Tag* errand = builder.addTag(kanban, QStringLiteral("errand"));
    ListItem* expanded = builder.addCard(stage(0), {errand});
    expanded->setAttributedNotes(importedNotes());
    expanded->setNotesExpanded(true);
    ListItem* collapsed = builder.addCard(stage(0), {errand});
    collapsed->setAttributedNotes(importedNotes());
    collapsed->setNotesExpanded(false);
    ListItem* other = addCard(stage(0), QStringLiteral("Other"));
    ASSERT_TRUE(store.context().save());
    show();
    const std::pair<const char*, std::function<void(NotesTextView*)>> visits[] {
        {"Escape", [](NotesTextView* editor) { QTest::keyClick(editor, Qt::Key_Escape); }},
        {"select all, copy, Escape",
            [](NotesTextView* editor) {
                QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
                QTest::keyClick(editor, Qt::Key_Escape);
            }},
        {"select all, copy, another card",
            [&](NotesTextView* editor) {
                QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
                edit(other);
            }},
    };
    for (ListItem* card : {expanded, collapsed}) {
        const QByteArray stored = card->attributedNotesData();
        for (const auto& [name, visit] : visits) {
            const char* shown = card == expanded ? "expanded" : "collapsed";
            // Clicked into the title, as a user does.
            NotesTextView* editor = edit(card);
            QTextCursor caret = editor->textCursor();
            caret.setPosition(2);
            editor->setTextCursor(caret);
            visit(editor);
            QCoreApplication::processEvents();
            EXPECT_FALSE(cell(card)->noteTextView()->isFirstResponder()) << name;
            EXPECT_EQ(card->attributedNotesData(), stored) << shown << ", " << name;
            EXPECT_FALSE(undo.canUndo()) << shown << ", " << name;
            EXPECT_FALSE(store.context().hasChanges()) << shown << ", " << name;
            // Each visit starts from the stored card.
            store.context().save();
        }
    }
}

// A card typed into is measured off its editor's lines, each keystroke, as a fresh measure of the
// notes written would measure them, pictures and link cards included; notes the editor has not
// written, shown with their hashtags styled, are measured off it too.
TEST_F(ListItemCellView, ACardTypedIntoIsMeasuredOffItsEditorAsAFreshMeasureWould)
{
    const auto notesOf = [](const QList<std::pair<const char*, QVariantMap>>& lines) {
        AttributedString notes;
        for (const auto& [text, attributes] : lines)
            notes.append(AttributedString(QString::fromUtf8(text), attributes));
        return notes;
    };
    QVariantMap ticked = checkListAttributes();
    ticked.insert(AttributeKey::isChecklistChecked, true);
    const QString words = QStringLiteral("and a great many more words besides, enough to wrap the line twice over ");
    const QByteArray wrapping = (words + words).toUtf8();
    struct Case
    {
        const char* name;
        AttributedString notes;
        bool expanded;
    };
    QTemporaryDir data;
    const QVariantMap picture = widePicture(data);
    const QByteArray attachment = QString(AttributedString::attachmentCharacter).toUtf8();
    const QList<Case> cases {
        {"one short line, collapsed", notesOf({{"Milk", normalAttributes()}}), false},
        {"one line that wraps, collapsed", notesOf({{wrapping.constData(), normalAttributes()}}), false},
        {"a title that wraps, collapsed",
            notesOf({{wrapping.constData(), titleAttributes()}, {"\nbody", normalAttributes()}}), false},
        {"an empty first line, collapsed", notesOf({{"\nsecond line", normalAttributes()}}), false},
        {"a title that wraps and its body, expanded",
            notesOf({{wrapping.constData(), titleAttributes()}, {"\nbody\nmore", normalAttributes()}}), true},
        {"a header, checklist lines and a hashtag, expanded",
            notesOf({{"Trip\n", titleAttributes()}, {"Packing\n", headerAttributes()}, {"passport\n", ticked},
                {"tickets\n", checkListAttributes()}, {"See the plan #travel", normalAttributes()}}),
            true},
        {"an empty last line after a title, expanded", notesOf({{"Heading\n", titleAttributes()}}), true},
        {"a picture wider than the card, expanded",
            notesOf(
                {{"Title\n", titleAttributes()}, {attachment.constData(), picture}, {"\nbelow", normalAttributes()}}),
            true},
    };
    const qreal width = ::ListItemCellView::notesWidth;
    for (const Case& each : cases) {
        ListItem* card = builder.addCard(stage(0));
        card->setAttributedNotes(each.notes);
        card->setNotesExpanded(each.expanded);
        show();
        NotesTextView* editor = edit(card);
        QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
        type(editor, QStringLiteral("x"));
        const std::optional<qreal> laidOut = cell(card)->laidOutNotesHeight(width);
        ASSERT_TRUE(laidOut) << each.name;
        // As the column reads the notes of an expanded card: its pictures from their folders.
        AttributedString written = card->attributedNotes().value_or(AttributedString());
        restoreImageAttachments(written);
        const qsizetype lineFeed = written.string().indexOf(QLatin1Char('\n'));
        // Notes of one line are their own first line, collapsed or not.
        const AttributedString measured = each.expanded || lineFeed < 0
            ? written
            : written.attributedSubstring(TextRange {0, int(lineFeed)});
        EXPECT_DOUBLE_EQ(*laidOut, heightToFit(measured, width)) << each.name;
        endEditing(card);
        card->setColumn(stage(1));
        board.removeColumns();
    }

    ListItem* imported = builder.addCard(stage(0));
    imported->setAttributedNotes(importedNotes());
    imported->setNotesExpanded(true);
    show();
    NotesTextView* editor = edit(imported);
    // Its hashtags, stored plain, are measured as the editor shows them: styled.
    AttributedString shown = importedNotes();
    restoreImageAttachments(shown);
    styleHashtagsByTheirLines(shown, [](const QString&) { return std::optional<int>(); });
    const std::optional<qreal> shownHeight = cell(imported)->laidOutNotesHeight(width);
    ASSERT_TRUE(shownHeight) << "not written yet";
    EXPECT_DOUBLE_EQ(*shownHeight, heightToFit(shown, width));
    type(editor, QStringLiteral("x"));
    const std::optional<qreal> laidOut = cell(imported)->laidOutNotesHeight(width);
    ASSERT_TRUE(laidOut) << "written, with its link card";
    AttributedString written = imported->attributedNotes().value_or(AttributedString());
    restoreImageAttachments(written);
    EXPECT_DOUBLE_EQ(*laidOut, heightToFit(written, width));
    DataFolders::setBaseFolderForTesting(QString());
}

// A card shown from its stored notes, not edited, is measured off the lines its editor laid out
// to show them: the column lays them out once. What it reads off them is what a fresh measure of
// the notes gives, for long notes of which the card holds the first lines too; at a zoom the card
// keeps that height scaled, and lines laid out at another width tell nothing. Hashtags stored
// plain count as the editor shows them, bold: one that wraps otherwise in bold gives the card the
// height it shows, and the stored notes stay plain.
TEST_F(ListItemCellView, ACardShownFromItsStoredNotesIsMeasuredOffItsEditorAsAFreshMeasureWould)
{
    Tag* big = builder.addTag(kanban, QStringLiteral("big"));
    big->setColour(2);
    const TagColourLookup boardColours = [](const QString& name) -> std::optional<int> {
        return name == QLatin1String("big") ? std::optional(2) : std::nullopt;
    };
    const auto styled = [&](AttributedString notes) {
        styleTags(notes, boardColours);
        return notes;
    };
    const QString words = QStringLiteral("and a great many more words besides, enough to wrap the line twice over ");
    QVariantMap ticked = checkListAttributes();
    ticked.insert(AttributeKey::isChecklistChecked, true);
    AttributedString runs(QStringLiteral("Trip\n"), titleAttributes());
    runs.append(AttributedString(QStringLiteral("Packing\n"), headerAttributes()));
    runs.append(AttributedString(QStringLiteral("passport\n"), ticked));
    runs.append(AttributedString(QStringLiteral("tickets\n"), checkListAttributes()));
    runs.append(AttributedString(QStringLiteral("See the plan #big"), normalAttributes()));
    AttributedString wrappingTitle((words + words).trimmed(), titleAttributes());
    wrappingTitle.append(AttributedString(QStringLiteral("\nbody"), normalAttributes()));
    struct Case
    {
        const char* name;
        AttributedString notes;
        bool expanded;
    };
    const QList<Case> cases {
        {"one paragraph far longer than the card shows", AttributedString(words.repeated(400), normalAttributes()),
            true},
        {"many short lines, far more than the card shows, their hashtags styled",
            styled(AttributedString(QStringLiteral("line of text #big\n").repeated(3000), normalAttributes())), true},
        {"a title, a header, checklist lines and a hashtag styled", styled(runs), true},
        {"a title that wraps, collapsed", wrappingTitle, false},
        {"many short lines whose hashtags are stored unstyled",
            AttributedString(QStringLiteral("line of text #big\n").repeated(3000), normalAttributes()), true},
        {"a plain hashtag that wraps otherwise in bold", wrapsOtherwiseInBold(::ListItemCellView::notesWidth), true},
    };
    const qreal width = ::ListItemCellView::notesWidth;
    for (const Case& each : cases) {
        ListItem* card = builder.addCard(stage(0));
        card->setAttributedNotes(each.notes);
        card->setNotesExpanded(each.expanded);
        show();
        const QByteArray stored = card->attributedNotesData();
        const qsizetype lineFeed = each.notes.string().indexOf(QLatin1Char('\n'));
        const qreal fresh = heightToFit(
            styled(each.expanded ? each.notes : each.notes.attributedSubstring(TextRange {0, int(lineFeed)})), width);
        const std::optional<qreal> laidOut = cell(card)->laidOutNotesHeight(width);
        ASSERT_TRUE(laidOut) << each.name;
        EXPECT_DOUBLE_EQ(*laidOut, fresh) << each.name;
        const qreal cardHeight = column(0).heightOfFixedItems() + fresh;
        EXPECT_EQ(column(0).collectionView()->itemFrame({0, 0}).height(), qRound(cardHeight)) << each.name;
        EXPECT_FALSE(cell(card)->laidOutNotesHeight(width - 40)) << each.name << ": laid out at another width";

        for (const qreal zoom : {0.5, 1.0}) {
            board.setStoredMagnification(zoom);
            for (MacKanbanColumnController* controller : board.columnControllers())
                controller->scrollView()->setMagnification(zoom);
            EXPECT_EQ(column(0).collectionView()->itemFrame({0, 0}).height(), qRound(cardHeight * zoom))
                << each.name << " at " << zoom;
        }
        EXPECT_EQ(card->attributedNotesData(), stored) << each.name;
        card->setColumn(stage(1));
        board.removeColumns();
    }
}

// A collapsed card shows its first line; the rest its editor puts in when it is clicked into or
// expanded by its chevron. Those lines' hashtags are drawn in their tag's colour as the first
// line's are, and the stored notes stay as they were.
TEST_F(ListItemCellView, TheLinesBelowACollapsedCardsFirstShowTheirTagsStyled)
{
    Tag* errand = builder.addTag(kanban, QStringLiteral("errand"));
    errand->setColour(1);
    ListItem* card = builder.addCard(stage(0), {errand});
    card->setAttributedNotes(AttributedString(QStringLiteral("Return library books\n#errand")));
    show();
    const std::pair<const char*, std::function<void()>> expansions[] {
        {"clicked into", [&] { edit(card); }},
        {"chevron", [&] { cell(card)->noteButton()->click(); }},
    };
    for (const auto& [name, expand] : expansions) {
        card->setNotesExpanded(false);
        cell(card)->configure();
        const QByteArray stored = card->attributedNotesData();
        expand();
        NotesTextView* editor = cell(card)->noteTextView();
        ASSERT_EQ(editor->string(), QStringLiteral("Return library books\n#errand")) << name;
        QTextCursor at(editor->document());
        at.setPosition(int(editor->string().indexOf('#')) + 2);
        EXPECT_EQ(at.charFormat().foreground().color(), tagColourPalette().at(1)) << name;
        EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold) << name;
        endEditing(card);
        EXPECT_EQ(card->attributedNotesData(), stored) << name;
    }
}

// Typing into such a card stores the notes as the editor shows them, hashtags styled, in one step
// to undo, and ending editing saves them; undoing puts the stored notes back as they were.
TEST_F(ListItemCellView, TypingIntoImportedNotesStoresThemWithTheirTagsStyled)
{
    Tag* errand = builder.addTag(kanban, QStringLiteral("errand"));
    errand->setColour(2);
    ListItem* card = builder.addCard(stage(0), {errand});
    card->setAttributedNotes(importedNotes());
    card->setNotesExpanded(true);
    const QByteArray stored = card->attributedNotesData();
    show();
    NotesTextView* editor = edit(card);
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    type(editor, QStringLiteral("Big "));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(board.saves, 1);
    const AttributedString notes = card->attributedNotes().value_or(AttributedString());
    EXPECT_TRUE(notes.string().startsWith(QStringLiteral("Big Groceries\n")));
    const int tag = int(notes.string().indexOf(QStringLiteral("#errand")));
    EXPECT_EQ(notes.attribute(AttributeKey::foregroundColor, tag).value<QColor>(), tagColourPalette().at(2));
    EXPECT_TRUE(notes.attribute(AttributeKey::font, tag).value<QFont>().bold());
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Typing"));
    undo.undo();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(card->attributedNotesData(), stored);
}

} // namespace cards
