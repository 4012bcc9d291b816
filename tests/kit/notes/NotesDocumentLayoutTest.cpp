#include "PelorinsKit/notes/NotesDocumentLayout.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/TextDocumentTextStorage.h"
#include "support/TestImages.h"
#include "support/TextShapes.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <private/qtextengine_p.h>

namespace {

AttributedString picture(int width, int height)
{
    TextAttachment attachment;
    attachment.fileWrapper = TextAttachment::FileWrapper {QStringLiteral("p.png"), pngOf(width, height, Qt::red)};
    return AttributedString::withAttachment(attachment);
}

// Notes of every kind of line: styles, checklists, a line that wraps, a word too long for a line,
// tabs, an empty line, a picture wider than the notes, and a line break at the end.
AttributedString mixedNotes()
{
    AttributedString notes(QStringLiteral("A title\n"), titleAttributes());
    notes.append(AttributedString(QStringLiteral("A header\n"), headerAttributes()));
    notes.append(AttributedString(QStringLiteral("Milk\nEggs and more eggs\n"), checkListAttributes()));
    QVariantMap tag = normalAttributes();
    tag.insert(AttributeKey::font, systemFontOfSize(12, QFont::Bold));
    notes.append(AttributedString(QString(QStringLiteral("words that wrap ")).repeated(12), normalAttributes()));
    notes.append(AttributedString(QStringLiteral("#tag\n\nfirst\tsecond\tthird\n"), tag));
    notes.append(AttributedString(QStringLiteral("x").repeated(90) + QStringLiteral("\n"), normalAttributes()));
    notes.append(picture(600, 40));
    notes.append(AttributedString(QStringLiteral("\nlast line\n"), normalAttributes()));
    return notes;
}

// A document set up as the notes editor sets up its own, laid out by Qt's layout or by ours.
struct Notes
{
    explicit Notes(bool ours)
    {
        if (ours)
            document.setDocumentLayout(new NotesDocumentLayout(&document));
        storage = std::make_unique<TextDocumentTextStorage>(&document);
        document.setUndoRedoEnabled(false);
        document.setDocumentMargin(0);
        document.setDefaultFont(systemFontOfSize(12, QFont::Normal));
        QTextFrameFormat root = document.rootFrame()->frameFormat();
        root.setLeftMargin(10);
        root.setRightMargin(10);
        root.setTopMargin(5);
        root.setBottomMargin(5);
        document.rootFrame()->setFrameFormat(root);
        document.setPageSize(QSizeF(280, -1));
    }

    QTextDocument document;
    std::unique_ptr<TextDocumentTextStorage> storage;
};

// Every line of both documents in the same place, as far down as ours lays them out (the lines
// starting above its height), and both documents of the same size when ours lays out all of them.
void expectLaidOutAlike(
    const QTextDocument& qt, const QTextDocument& ours, qreal laidOutHeight = std::numeric_limits<qreal>::infinity())
{
    ASSERT_EQ(qt.blockCount(), ours.blockCount());
    if (std::isinf(laidOutHeight)) {
        EXPECT_EQ(qt.documentLayout()->documentSize(), ours.documentLayout()->documentSize());
    }
    for (QTextBlock a = qt.begin(), b = ours.begin();
         a.isValid() && a.isVisible() && qt.documentLayout()->blockBoundingRect(a).top() <= laidOutHeight;
         a = a.next(), b = b.next()) {
        SCOPED_TRACE(a.blockNumber());
        const qreal top = qt.documentLayout()->blockBoundingRect(a).top();
        int shown = 1;
        while (shown < a.layout()->lineCount() && top + a.layout()->lineAt(shown).y() <= laidOutHeight)
            ++shown;
        ASSERT_EQ(b.layout()->lineCount(), shown);
        if (shown == a.layout()->lineCount()) {
            EXPECT_EQ(qt.documentLayout()->blockBoundingRect(a), ours.documentLayout()->blockBoundingRect(b));
        }
        for (int i = 0; i < shown; ++i) {
            EXPECT_EQ(a.layout()->lineAt(i).rect(), b.layout()->lineAt(i).rect());
            EXPECT_EQ(a.layout()->lineAt(i).textLength(), b.layout()->lineAt(i).textLength());
        }
    }
}

QImage drawn(QTextDocument& document, const QTextCursor& selection, int caret)
{
    QImage image(300, int(document.size().height()) + 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = QPalette(Qt::black, Qt::white);
    context.cursorPosition = caret;
    QTextCharFormat selected;
    selected.setBackground(Qt::blue);
    selected.setForeground(Qt::white);
    context.selections.append({selection, selected});
    document.documentLayout()->draw(&painter, context);
    return image;
}

// Whether the layout, drawn clipped to its top `height` pixels, puts ink anywhere in `area`.
bool inkedIn(QAbstractTextDocumentLayout* layout, qreal height, const QRect& area)
{
    QImage image(300, int(height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = QPalette(Qt::black, Qt::white);
    context.clip = QRectF(0, 0, 300, height);
    layout->draw(&painter, context);
    painter.end();
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (image.pixelColor(x, y) != Qt::white)
                return true;
    return false;
}

// The edit that replaces the characters from `from` up to `to` by `text`.
std::function<void(Notes&)> replace(int from, int to, const QString& text)
{
    return [=](Notes& notes) {
        QTextCursor cursor(&notes.document);
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.insertText(text);
    };
}

// Makes the same edit in the document laid out by Qt and in ours, and compares their lines.
void editBoth(Notes& qt, Notes& ours, const std::function<void(Notes&)>& edit)
{
    edit(qt);
    edit(ours);
    expectLaidOutAlike(qt.document, ours.document);
}

} // namespace

TEST(NotesDocumentLayout, PutsEveryLineWhereQtsLayoutPutsItThroughEdits)
{
    Notes qt(false);
    Notes ours(true);
    const auto both = [&](const std::function<void(Notes&)>& edit) { editBoth(qt, ours, edit); };
    both([](Notes& notes) { notes.storage->setAttributedString(mixedNotes()); });
    // A letter typed, a line broken in two, lines taken out, a style changed, another width.
    both([](Notes& notes) { QTextCursor(notes.document.findBlockByNumber(3)).insertText(QStringLiteral("more ")); });
    both([](Notes& notes) {
        QTextCursor cursor(notes.document.findBlockByNumber(4));
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 20);
        cursor.insertBlock();
    });
    both([](Notes& notes) {
        QTextCursor cursor(notes.document.findBlockByNumber(1));
        cursor.setPosition(notes.document.findBlockByNumber(3).position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    });
    both([](Notes& notes) { notes.storage->addAttributes(titleAttributes(), TextRange {0, 20}); });
    both([](Notes& notes) { notes.document.setPageSize(QSizeF(170, -1)); });
}

// Text whose formats leave its font to the document's default is laid out again in a new default
// font, though the layout kept what it had shaped of it: the text and its formats are the same.
TEST(NotesDocumentLayout, LaysOutTextAgainInANewDefaultFont)
{
    Notes qt(false);
    Notes ours(true);
    editBoth(qt, ours, [](Notes& notes) {
        QTextCursor(&notes.document).insertText(QStringLiteral("words in the default font ").repeated(20));
    });
    // As an editor has it: the lines drawn keep their glyphs.
    ours.document.begin().layout()->setCacheEnabled(true);
    editBoth(qt, ours, [](Notes& notes) { notes.document.setDefaultFont(systemFontOfSize(20, QFont::Bold)); });
}

// Each rule for the height of a paragraph's lines spaces them as Qt's layout does.
TEST(NotesDocumentLayout, SpacesTheLinesOfEachLineHeightAsQtsLayoutDoes)
{
    for (const auto& [type, height] : {std::pair {QTextBlockFormat::ProportionalHeight, 150.0},
             std::pair {QTextBlockFormat::FixedHeight, 30.0}, std::pair {QTextBlockFormat::MinimumHeight, 25.0},
             std::pair {QTextBlockFormat::LineDistanceHeight, 4.0}}) {
        SCOPED_TRACE(type);
        Notes qt(false);
        Notes ours(true);
        editBoth(qt, ours, [](Notes& notes) { notes.storage->setAttributedString(mixedNotes()); });
        editBoth(qt, ours, [&](Notes& notes) {
            QTextCursor cursor(&notes.document);
            cursor.select(QTextCursor::Document);
            QTextBlockFormat spaced;
            spaced.setLineHeight(height, type);
            cursor.mergeBlockFormat(spaced);
        });
    }
}

TEST(NotesDocumentLayout, FindsAndDrawsWhatQtsLayoutFindsAndDraws)
{
    Notes qt(false);
    Notes ours(true);
    for (Notes* notes : {&qt, &ours})
        notes->storage->setAttributedString(mixedNotes());
    for (int y = -5; y < qt.document.size().height() + 10; y += 7) {
        for (int x = -5; x < 300; x += 13) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(x).arg(y).toStdString());
            for (const Qt::HitTestAccuracy accuracy : {Qt::FuzzyHit, Qt::ExactHit})
                EXPECT_EQ(qt.document.documentLayout()->hitTest(QPointF(x, y), accuracy),
                    ours.document.documentLayout()->hitTest(QPointF(x, y), accuracy));
        }
    }

    // A selection over three lines and the caret on another.
    const auto paint = [](QTextDocument& document) {
        QTextCursor selection(&document);
        selection.setPosition(12);
        selection.setPosition(40, QTextCursor::KeepAnchor);
        return drawn(document, selection, 60);
    };
    EXPECT_EQ(paint(qt.document), paint(ours.document));
}

TEST(NotesDocumentLayout, LeavesOutEveryLineFromTheFirstHiddenOne)
{
    Notes qt(false);
    Notes ours(true);
    const QString lines = QString(QStringLiteral("a line of text\n")).repeated(2000);
    for (Notes* notes : {&qt, &ours}) {
        // The lines are hidden as the editor hides them: before the layout hears of them.
        QObject::connect(&notes->document, &QTextDocument::contentsChange, &notes->document, [notes] {
            for (QTextBlock block = notes->document.findBlockByNumber(40); block.isValid(); block = block.next())
                block.setVisible(false);
        });
        notes->storage->setAttributedString(AttributedString(lines, normalAttributes()));
        QTextCursor(notes->document.findBlockByNumber(2)).insertText(QStringLiteral("typed "));
        QTextCursor end(&notes->document);
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral("at the end"));
    }
    expectLaidOutAlike(qt.document, ours.document);
    EXPECT_EQ(ours.document.documentLayout()->blockBoundingRect(ours.document.findBlockByNumber(40)), QRectF());
    for (QTextBlock block = ours.document.findBlockByNumber(40); block.isValid(); block = block.next())
        ASSERT_EQ(block.layout()->lineCount(), 0) << block.blockNumber();
}

TEST(NotesDocumentLayout, LeavesOutTheLinesStartingBelowItsHeightAndLaysThemOutWhenTheyComeUp)
{
    constexpr qreal height = 300;
    Notes qt(false);
    Notes ours(true);
    static_cast<NotesDocumentLayout*>(ours.document.documentLayout())->setLaidOutHeight(height);
    const auto leftOut = [&] {
        int first = 0;
        while (ours.document.findBlockByNumber(first).layout()->lineCount() > 0)
            ++first;
        for (QTextBlock block = ours.document.findBlockByNumber(first); block.isValid(); block = block.next()) {
            EXPECT_EQ(block.layout()->lineCount(), 0) << block.blockNumber();
            EXPECT_GT(ours.document.documentLayout()->blockBoundingRect(block).top(), height) << block.blockNumber();
        }
        return first;
    };
    const auto both = [&](const std::function<void(Notes&)>& edit) {
        edit(qt);
        edit(ours);
        expectLaidOutAlike(qt.document, ours.document, height);
        return leftOut();
    };
    const int first = both([](Notes& notes) {
        notes.storage->setAttributedString(
            AttributedString(QString(QStringLiteral("a line\n")).repeated(100), normalAttributes()));
    });
    EXPECT_GT(first, 10);
    EXPECT_LT(first, 30);
    // Lines pushed down below the height lose their lines; pulled back up, they are laid out anew,
    // at the width of the day.
    EXPECT_EQ(both([](Notes& notes) {
        QTextCursor(&notes.document).insertText(QString(QStringLiteral("new\n")).repeated(8));
    }),
        first);
    both([](Notes& notes) { notes.document.setPageSize(QSizeF(40, -1)); });
    both([](Notes& notes) {
        QTextCursor cursor(&notes.document);
        cursor.setPosition(notes.document.findBlockByNumber(30).position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    });
}

TEST(NotesDocumentLayout, LaysOutALongParagraphOnlyAsFarAsItsHeightThroughEdits)
{
    // One paragraph of about 1,500 lines, in a card that shows 20 of them.
    constexpr qreal height = 300;
    const QString paragraph = QString(QStringLiteral("words in one long paragraph ")).repeated(2000);
    Notes qt(false);
    Notes ours(true);
    static_cast<NotesDocumentLayout*>(ours.document.documentLayout())->setLaidOutHeight(height);
    const auto both = [&](const std::function<void(Notes&)>& edit) {
        edit(qt);
        edit(ours);
        expectLaidOutAlike(qt.document, ours.document, height);
        EXPECT_LT(ours.document.begin().layout()->lineCount(), 30);
    };
    both([&](Notes& notes) { notes.storage->setAttributedString(AttributedString(paragraph, normalAttributes())); });
    ASSERT_GT(qt.document.begin().layout()->lineCount(), 1000);
    const auto typeAt = [](int position, const QString& text) {
        return [=](Notes& notes) {
            QTextCursor cursor(&notes.document);
            cursor.setPosition(position);
            cursor.insertText(text);
        };
    };
    // Typed at the start, in the middle and at the end; a word taken out near the start, which
    // pulls lines up from below; a line broken in two below, and the paragraph moved down by
    // a line above it.
    both(typeAt(3, QStringLiteral("typed ")));
    both(typeAt(paragraph.size() / 2, QStringLiteral("x")));
    both(typeAt(paragraph.size(), QStringLiteral(" the end")));
    both([](Notes& notes) {
        QTextCursor cursor(&notes.document);
        cursor.setPosition(10);
        cursor.setPosition(200, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    });
    both(typeAt(paragraph.size() / 2, QStringLiteral("\n")));
    both(typeAt(0, QStringLiteral("above\n")));
}

TEST(NotesDocumentLayout, DrawsNoCaretPastTheLinesOfAParagraphLaidOutPartly)
{
    Notes ours(true);
    static_cast<NotesDocumentLayout*>(ours.document.documentLayout())->setLaidOutHeight(100);
    ours.storage->setAttributedString(
        AttributedString(QString(QStringLiteral("words in one long paragraph ")).repeated(200), normalAttributes()));
    QTextCursor none(&ours.document);
    const QImage withoutCaret = drawn(ours.document, none, -1);
    EXPECT_EQ(drawn(ours.document, none, 4000), withoutCaret);
    EXPECT_NE(drawn(ours.document, none, 4), withoutCaret);
}

// Laid out from a block far down, the lines from it on are where Qt's layout puts them, moved up to
// start at the top, as far down as the height; the blocks above hold no lines and are neither hit
// nor drawn, through edits above; laid out from the first block again, the first lines are.
TEST(NotesDocumentLayout, LaysOutFromABlockFarDownAsFarAsItsHeight)
{
    constexpr qreal height = 300;
    Notes qt(false);
    Notes ours(true);
    auto* layout = static_cast<NotesDocumentLayout*>(ours.document.documentLayout());
    layout->setLaidOutHeight(height);
    AttributedString notes;
    for (int i = 0; i < 30; ++i)
        notes.append(mixedNotes());
    qt.storage->setAttributedString(notes);
    ours.storage->setAttributedString(notes);
    const auto expectFrom = [&](int first) {
        SCOPED_TRACE(first);
        ASSERT_EQ(layout->firstLaidOutBlock(), first);
        const qreal moved = qt.document.documentLayout()->blockBoundingRect(qt.document.findBlockByNumber(first)).top()
            - ours.document.rootFrame()->frameFormat().topMargin();
        for (QTextBlock block = ours.document.begin(); block.blockNumber() < first; block = block.next())
            ASSERT_EQ(block.layout()->lineCount(), 0) << block.blockNumber();
        QTextBlock a = qt.document.findBlockByNumber(first);
        QTextBlock b = ours.document.findBlockByNumber(first);
        int laidOut = 0;
        for (; b.isValid() && b.layout()->lineCount() > 0; a = a.next(), b = b.next(), ++laidOut) {
            EXPECT_EQ(ours.document.documentLayout()->blockBoundingRect(b).top(),
                qt.document.documentLayout()->blockBoundingRect(a).top() - moved)
                << b.blockNumber();
            for (int i = 0; i < b.layout()->lineCount(); ++i)
                EXPECT_EQ(a.layout()->lineAt(i).rect(), b.layout()->lineAt(i).rect()) << b.blockNumber();
        }
        EXPECT_GT(laidOut, 3);
        ASSERT_TRUE(b.isValid());
        EXPECT_GT(ours.document.documentLayout()->blockBoundingRect(b).top(), height);
        for (; b.isValid(); b = b.next())
            ASSERT_EQ(b.layout()->lineCount(), 0) << b.blockNumber();
        // The top is the first block's first line, drawn there.
        const int hit = layout->hitTest(QPointF(15, 8), Qt::FuzzyHit);
        EXPECT_EQ(ours.document.findBlock(hit).blockNumber(), first);
        EXPECT_TRUE(inkedIn(layout, height, QRect(QPoint(10, 5), QPoint(59, 19))))
            << "the first line is drawn at the top";
    };
    // A title ten lines after each title, far down.
    const int far = ours.document.blockCount() * 2 / 3 / 10 * 10;
    ASSERT_EQ(ours.document.findBlockByNumber(far).text(), QStringLiteral("A title"));
    layout->setFirstLaidOutBlock(far);
    expectFrom(far);
    // Further down and back up a little: the lines laid out already serve again.
    layout->setFirstLaidOutBlock(far + 4);
    expectFrom(far + 4);
    layout->setFirstLaidOutBlock(far - 3);
    expectFrom(far - 3);
    // Lines added above move the blocks, not the first one laid out.
    for (Notes* edited : {&qt, &ours})
        QTextCursor(&edited->document).insertText(QStringLiteral("new\n").repeated(10));
    expectFrom(far - 3);
    layout->setFirstLaidOutBlock(0);
    expectLaidOutAlike(qt.document, ours.document, height);
    EXPECT_EQ(ours.document.findBlockByNumber(far).layout()->lineCount(), 0);
}

// A paragraph far longer than the height, shown from a line far down it: that line is at the top,
// every line laid out where Qt's layout puts it within the paragraph, and the lines go as far as
// the height below it, through edits before and after it; the top is hit and drawn there.
// Asked for a character far down, the paragraph is laid out through it.
TEST(NotesDocumentLayout, ShowsALongParagraphFromALineFarDownIt)
{
    constexpr qreal height = 300;
    const QString paragraph = QString(QStringLiteral("words in one long paragraph ")).repeated(2000);
    Notes qt(false);
    Notes ours(true);
    auto* layout = static_cast<NotesDocumentLayout*>(ours.document.documentLayout());
    layout->setLaidOutHeight(height);
    for (Notes* notes : {&qt, &ours})
        notes->storage->setAttributedString(AttributedString(paragraph, normalAttributes()));
    const QTextLayout& all = *qt.document.begin().layout();
    const QTextLayout& laidOut = *ours.document.begin().layout();
    ASSERT_GT(all.lineCount(), 1000);
    ASSERT_LT(laidOut.lineCount(), 30);

    // Through a character far down: its line, and lines a height further, not all of them.
    const int far = all.lineAt(900).textStart() + 3;
    layout->blockHeight(ours.document.begin(), height, far);
    EXPECT_TRUE(laidOut.lineForTextPosition(far).isValid());
    EXPECT_LT(laidOut.lineCount(), 960);

    const auto expectShownFrom = [&](int line) {
        SCOPED_TRACE(line);
        ASSERT_EQ(layout->firstShownLine(), line);
        ASSERT_GT(laidOut.lineCount(), line + 15);
        EXPECT_LT(laidOut.lineCount(), line + 70) << "a height or two below the line shown first";
        for (int i = 0; i < laidOut.lineCount(); ++i) {
            ASSERT_EQ(all.lineAt(i).rect(), laidOut.lineAt(i).rect()) << i;
            ASSERT_EQ(all.lineAt(i).textLength(), laidOut.lineAt(i).textLength()) << i;
        }
        const qreal top = ours.document.rootFrame()->frameFormat().topMargin();
        EXPECT_EQ(layout->blockBoundingRect(ours.document.begin()).top() + laidOut.lineAt(line).y(), top);
        const int hit = layout->hitTest(QPointF(15, top + 4), Qt::FuzzyHit);
        EXPECT_EQ(laidOut.lineForTextPosition(hit).lineNumber(), line);
        EXPECT_LT(layout->documentSize().height(), 3 * height);
        // The line's first word is drawn at the top.
        const QString drawnAtTop = paragraph.mid(laidOut.lineAt(line).textStart(), 4);
        EXPECT_TRUE(inkedIn(layout, height, QRect(QPoint(10, 5), QPoint(39, 17)))) << qPrintable(drawnAtTop);
    };
    layout->setFirstLaidOutBlock(0, 900);
    expectShownFrom(900);
    layout->setFirstLaidOutBlock(0, 950);
    expectShownFrom(950);
    layout->setFirstLaidOutBlock(0, 400);
    expectShownFrom(400);
    const auto typeAt = [&](int position, const QString& text) {
        for (Notes* notes : {&qt, &ours}) {
            QTextCursor cursor(&notes->document);
            cursor.setPosition(position);
            cursor.insertText(text);
        }
    };
    typeAt(all.lineAt(420).textStart(), QStringLiteral("typed "));
    expectShownFrom(400);
    typeAt(5, QStringLiteral("more words at the start "));
    expectShownFrom(400);
    // Back at the top, the paragraph lays out its first lines only.
    layout->setFirstLaidOutBlock(0);
    expectLaidOutAlike(qt.document, ours.document, height);
}

TEST(NotesDocumentLayout, BreaksALongParagraphAsQtDoesAfterEditsPastItsFirstLines)
{
    // Words of every length, punctuation that must not start a line, and a word longer than a
    // line: where each line ends depends on the word after it.
    const QStringList words = {QStringLiteral("a"), QStringLiteral("tiny"), QStringLiteral("paragraph"),
        QStringLiteral("(opened"), QStringLiteral("closed)"), QStringLiteral("extraordinarily"), QStringLiteral("of"),
        QStringLiteral("words,"), QStringLiteral("wide-ranging"), QStringLiteral("WWW"), QStringLiteral("ii")};
    QString paragraph;
    for (int i = 0; i < 1200; ++i)
        paragraph += words.at((i * 7 + i / 11) % words.size()) + QLatin1Char(' ');
    paragraph.insert(paragraph.size() / 3, QStringLiteral("y").repeated(120));
    Notes qt(false);
    Notes ours(true);
    const auto both = [&](const std::function<void(Notes&)>& edit) { editBoth(qt, ours, edit); };
    both([&](Notes& notes) { notes.storage->setAttributedString(AttributedString(paragraph, normalAttributes())); });
    ASSERT_GT(qt.document.begin().layout()->lineCount(), 200);

    // Where line `line` of the paragraph starts, as Qt's layout has it now.
    const auto lineStart = [&](int line) { return qt.document.begin().layout()->lineAt(line).textStart(); };
    const struct
    {
        const char* edit;
        std::function<std::function<void(Notes&)>()> make;
    } edits[] = {
        {"a letter in the middle of a line", [&] { return replace(lineStart(100) + 5, lineStart(100) + 5, "x"); }},
        {"a word at the start of a line", [&] { return replace(lineStart(90), lineStart(90), "wider "); }},
        {"the first word of a line taken out, which may fit the line above",
            [&] { return replace(lineStart(80), lineStart(80) + 3, QString()); }},
        {"the first word of a line made short enough to fit the line above",
            [&] {
                const QTextLayout& lines = *qt.document.begin().layout();
                const QString text = qt.document.begin().text();
                const QString word = QStringLiteral("extraordinarily");
                int line = 20;
                while (line < lines.lineCount()
                    && (!QStringView(text).mid(lines.lineAt(line).textStart()).startsWith(word)
                        || lines.lineAt(line - 1).width() - lines.lineAt(line - 1).naturalTextWidth() < 30))
                    ++line;
                EXPECT_LT(line, lines.lineCount());
                return replace(lineStart(line) + 1, lineStart(line) + int(word.size()), QString());
            }},
        {"a space taken out before a line, joining two words",
            [&] { return replace(lineStart(60) - 1, lineStart(60), QString()); }},
        {"text taken out across a line start", [&] { return replace(lineStart(50) - 6, lineStart(50) + 6, ""); }},
        {"punctuation that must not start a line, after a line's last space",
            [&] { return replace(lineStart(40), lineStart(40), "!"); }},
        {"a letter in the word longer than a line",
            [&] {
                const int word = int(qt.document.toPlainText().indexOf(QStringLiteral("yyyyyyyy")));
                return replace(word + 90, word + 90, " ");
            }},
        {"Return in the middle of a line", [&] { return replace(lineStart(120) + 7, lineStart(120) + 7, "\n"); }},
        {"a paste of lines",
            [&] {
                return replace(lineStart(30) + 2, lineStart(30) + 2, "pasted words\nand more\nand the last of them");
            }},
        {"a letter at the very end",
            [&] {
                const int end = qt.document.characterCount() - 1;
                return replace(end, end, "z");
            }},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.edit);
        both(edit.make());
    }
}

// As the notes editor wraps: a word longer than a line is broken anywhere. A pasted key, hash,
// address or data blob is one word of thousands of characters.
namespace {

// Cards break a word longer than a line anywhere, as the notes editor sets its documents up.
void wrapAnywhereAsCards(QTextDocument& document)
{
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
}

} // namespace

TEST(NotesDocumentLayout, BreaksAWordOfManyLinesAnywhereAsQtDoesThroughEdits)
{
    const QString word = QStringLiteral("abcdefghij").repeated(600);
    const QString paragraph
        = QStringLiteral("Long ") + word + QStringLiteral(" and words after it that wrap").repeated(20);
    Notes qt(false);
    Notes ours(true);
    for (Notes* notes : {&qt, &ours})
        wrapAnywhereAsCards(notes->document);
    const auto both = [&](const std::function<void(Notes&)>& edit) { editBoth(qt, ours, edit); };
    both([&](Notes& notes) { notes.storage->setAttributedString(AttributedString(paragraph, normalAttributes())); });
    ASSERT_GT(qt.document.begin().layout()->lineCount(), 150);

    const int wordStart = 5;
    const int wordEnd = wordStart + int(word.size());
    const struct
    {
        const char* edit;
        std::function<void(Notes&)> change;
    } edits[] = {
        {"a letter at the end of the word", replace(wordEnd, wordEnd, "x")},
        {"a letter in its middle", replace(wordStart + 3000, wordStart + 3000, "y")},
        {"a letter on its first line", replace(wordStart + 3, wordStart + 3, "z")},
        {"a space splitting it", replace(wordStart + 2000, wordStart + 2000, " ")},
        {"a letter before it", replace(2, 2, "n")},
        {"most of its second half taken out", replace(wordStart + 2200, wordEnd - 20, QString())},
        {"a letter at the very end", replace(paragraph.size() - 1, paragraph.size() - 1, "q")},
        {"Return in it", replace(wordStart + 1500, wordStart + 1500, "\n")},
        {"a paste of another long word",
            replace(wordStart + 100, wordStart + 100, QStringLiteral("0123456789").repeated(300))},
        {"all of a word but what fits a line taken out", replace(wordStart + 1510, wordStart + 1510 + 2900, QString())},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.edit);
        both(edit.change);
    }
}

TEST(NotesDocumentLayout, DrawsTheLinesItKeepsOfAJustifiedParagraphSpreadAsQtDoes)
{
    // A card of about 80 lines: lines of fewer are laid out anew.
    constexpr qreal height = 1200;
    Notes qt(false);
    Notes ours(true);
    auto* layout = static_cast<NotesDocumentLayout*>(ours.document.documentLayout());
    layout->setLaidOutHeight(height);
    for (Notes* notes : {&qt, &ours}) {
        notes->storage->setAttributedString(AttributedString(
            QString(QStringLiteral("words of a justified paragraph ")).repeated(400), normalAttributes()));
        QTextBlockFormat format;
        format.setAlignment(Qt::AlignJustify);
        QTextCursor(&notes->document).mergeBlockFormat(format);
    }
    // As an editor has it: the lines drawn keep their glyphs.
    ours.document.begin().layout()->setCacheEnabled(true);
    const auto top = [](QTextDocument& document) { return drawn(document, QTextCursor(), -1).copy(0, 0, 300, 300); };
    EXPECT_EQ(top(qt.document), top(ours.document));
    // Lines laid out further down, for a caret there, keep those drawn already.
    const int shown = ours.document.begin().layout()->lineCount();
    layout->blockHeight(ours.document.begin(), height, 8000);
    ASSERT_GT(ours.document.begin().layout()->lineCount(), shown);
    EXPECT_EQ(top(qt.document), top(ours.document));
    // So do those drawn after the lines below them were found ahead in the paragraph's layout.
    int pieces = 0;
    while (layout->findLinesAhead())
        ASSERT_LT(++pieces, 100);
    EXPECT_EQ(top(qt.document), top(ours.document));
}

// Words before a word longer than any line end the line before it as Qt ends it, whatever comes
// before the word on the line: words, spaces, a tab, a space that holds words together.
TEST(NotesDocumentLayout, EndsALineBeforeAWordLongerThanAnyLineAsQtDoes)
{
    const QString word = QStringLiteral("abcdefghij").repeated(400);
    const QString words = QStringLiteral(" and words after it that wrap").repeated(6);
    const struct
    {
        const char* name;
        QString paragraph;
    } paragraphs[] = {
        {"a short word before it", QStringLiteral("Long ") + word + words},
        {"spaces before it", QStringLiteral("   ") + word + words},
        {"a tab before it", QStringLiteral("\t") + word + words},
        {"a space that holds it to a word", QStringLiteral("Long") + QChar(0x00A0) + word + words},
        {"lines of words before it", words + QLatin1Char(' ') + word + words + QLatin1Char(' ') + word},
        {"a word almost as long before it", QStringLiteral("x").repeated(1000) + QLatin1Char(' ') + word + words},
        {"punctuation that must not start a line after it", words + QLatin1Char(' ') + word + QStringLiteral("!")},
    };
    for (const auto& each : paragraphs) {
        SCOPED_TRACE(each.name);
        Notes qt(false);
        Notes ours(true);
        for (Notes* notes : {&qt, &ours})
            wrapAnywhereAsCards(notes->document);
        editBoth(qt, ours, [&](Notes& notes) {
            notes.storage->setAttributedString(AttributedString(each.paragraph, normalAttributes()));
        });
        // And again after a letter typed in the word, as a line is kept up to it.
        const int letter = int(each.paragraph.indexOf(word)) + 2000;
        editBoth(qt, ours, replace(letter, letter, QStringLiteral("y")));
    }
}

namespace {

// How many characters of the block its lines measured: Qt shapes its text in pieces of at most
// 4,096 characters as the lines reach them.
int charactersMeasured(const QTextBlock& block)
{
    const QTextEngine* engine = block.layout()->engine();
    if (!engine->layoutData)
        return 0;
    int measured = 0;
    for (int i = 0; i < engine->layoutData->items.size(); ++i)
        measured += engine->layoutData->items.at(i).num_glyphs > 0 ? engine->length(i) : 0;
    return measured;
}

// A card's notes of one long paragraph, wrapped as the notes editor wraps, laid out as far as a
// card shows them.
struct CardNotes : Notes
{
    explicit CardNotes(const QString& paragraph)
        : Notes(true)
    {
        wrapAnywhereAsCards(document);
        static_cast<NotesDocumentLayout*>(document.documentLayout())->setLaidOutHeight(2000);
        storage->setAttributedString(AttributedString(paragraph, normalAttributes()));
        // As an editor keeps the shapes of the lines it shows.
        document.begin().layout()->setCacheEnabled(true);
    }
};

} // namespace

// A key typed into a paragraph of 200,000 characters measures the text of the lines the card
// shows, not the whole paragraph: one word of all of it after a short one was measured whole for
// the first line.
TEST(NotesDocumentLayout, MeasuresOnlyTheLinesShownOfAParagraphOfOneLongWord)
{
    for (const auto& [row, paragraph] : {std::pair {"Lu", TextShapes::Lu()}, std::pair {"Lw", TextShapes::Lw()},
             std::pair {"B", TextShapes::B()}, std::pair {"K", TextShapes::K()}}) {
        SCOPED_TRACE(row);
        CardNotes notes(paragraph);
        const QTextBlock block = notes.document.begin();
        block.layout()->engine()->itemize();
        ASSERT_GT(block.layout()->engine()->layoutData->items.size(), 20) << "pieces of text to shape";
        for (const int at : {0, 3, int(paragraph.size()) / 2}) {
            replace(at, at, QStringLiteral("a"))(notes);
            EXPECT_LE(charactersMeasured(block), 3 * 4096) << "typed at " << at;
            EXPECT_LT(block.layout()->lineCount(), 200) << "typed at " << at;
        }
    }
}

namespace {

// Every line of `lines` starts, ends and lies where the same line of `fresh` does.
void expectSameLines(const QTextLayout& lines, const QTextLayout& fresh)
{
    ASSERT_EQ(lines.lineCount(), fresh.lineCount());
    for (int i = 0; i < lines.lineCount(); ++i) {
        ASSERT_EQ(lines.lineAt(i).textStart(), fresh.lineAt(i).textStart()) << "line " << i;
        ASSERT_EQ(lines.lineAt(i).textLength(), fresh.lineAt(i).textLength()) << "line " << i;
        ASSERT_EQ(lines.lineAt(i).rect(), fresh.lineAt(i).rect()) << "line " << i;
    }
}

} // namespace

// Lines laid out after edits anywhere in a long paragraph, keeping those before each edit, are the
// lines a layout of the edited text from its start gives, line by line, whatever the edits did to
// the places a line may break.
TEST(NotesDocumentLayout, LaysOutALongParagraphAfterEditsAsItsTextLaidOutAfresh)
{
    const QString shortParagraph = QStringLiteral("A short paragraph of words that wraps over a few lines of a card.");
    for (const auto& [row, paragraph] :
        {std::pair {"Lu", TextShapes::Lu()}, std::pair {"Lw", TextShapes::Lw()}, std::pair {"K", TextShapes::K()},
            std::pair {"J", TextShapes::J()}, std::pair {"a short paragraph", shortParagraph}}) {
        SCOPED_TRACE(row);
        Notes edited(true);
        edited.storage->setAttributedString(AttributedString(paragraph, normalAttributes()));
        QRandomGenerator random(66);
        const auto somewhere = [&] { return int(random.bounded(edited.document.characterCount() - 1)); };
        const int end = int(paragraph.size());
        const struct
        {
            const char* edit;
            int from;
            int to;
            QString text;
        } edits[] = {
            {"a letter at the start", 0, 0, QStringLiteral("x")},
            {"a space in the middle", end / 2, end / 2, QStringLiteral(" ")},
            {"the space taken out again", end / 2, end / 2 + 1, QString()},
            {"a letter at the end", end, end, QStringLiteral("z")},
            {"a comma and a space somewhere", somewhere(), -1, QStringLiteral(", ")},
            {"a word somewhere", somewhere(), -1, QStringLiteral("inserted")},
            {"text taken out somewhere", somewhere(), -2, QString()},
        };
        for (const auto& edit : edits) {
            SCOPED_TRACE(edit.edit);
            const int length = edited.document.characterCount() - 1;
            const int from = std::min(edit.from, length);
            const int to = edit.to == -1 ? from : edit.to == -2 ? std::min(from + 40, length) : edit.to;
            replace(from, to, edit.text)(edited);
            Notes afresh(true);
            afresh.storage->setAttributedString(edited.storage->attributedString());
            const QTextLayout& lines = *edited.document.begin().layout();
            const QTextLayout& fresh = *afresh.document.begin().layout();
            ASSERT_NO_FATAL_FAILURE(expectSameLines(lines, fresh));
            EXPECT_EQ(
                edited.document.documentLayout()->documentSize(), afresh.document.documentLayout()->documentSize());
        }
    }
}

// The lines of a long paragraph found ahead of those shown, a piece at a time, and kept through
// edits before each one: a caret put at its end lays out and draws its last lines without shaping
// any of the text again (they were shaped as they were found), nor analysing the paragraph again
// (where its lines may break, its scripts), and every line is the one a layout of the whole text
// from its start gives.
TEST(NotesDocumentLayout, FindsTheLinesOfALongParagraphAheadAndPutsACaretAtItsEndWithoutShapingItAgain)
{
    for (const auto& [row, paragraph] : {std::pair {"Lu", TextShapes::Lu()}, std::pair {"Lw", TextShapes::Lw()},
             std::pair {"K", TextShapes::K()}, std::pair {"J", TextShapes::J()}}) {
        SCOPED_TRACE(row);
        CardNotes notes(paragraph);
        auto* layout = static_cast<NotesDocumentLayout*>(notes.document.documentLayout());
        const QTextBlock block = notes.document.begin();
        const int end = int(paragraph.size());
        // An edit leaves the lines before it found: only those after it are found again.
        for (const auto& [edit, at, text, piecesLeft] : {std::tuple {"none", -1, QString(), true},
                 std::tuple {"a letter in the middle", end / 2, QStringLiteral("y"), true},
                 std::tuple {"a space near the start", 30, QStringLiteral(" "), true},
                 std::tuple {"a letter at the end", end + 2, QStringLiteral("z"), false}}) {
            SCOPED_TRACE(edit);
            if (at >= 0)
                replace(at, at, text)(notes);
            const QList<QScriptLine> shown = block.layout()->engine()->lines;
            int pieces = 0;
            while (layout->findLinesAhead())
                ASSERT_LT(++pieces, 100);
            EXPECT_EQ(pieces > 0, piecesLeft) << "found a piece at a time";
            ASSERT_EQ(block.layout()->lineCount(), shown.size()) << "the lines shown are those found";
            const QTextLine lastShown = block.layout()->lineAt(int(shown.size()) - 1);
            EXPECT_EQ(lastShown.textStart(), shown.last().from);
            EXPECT_EQ(lastShown.y(), shown.last().y.toReal());
            const int length = block.length() - 1;
            const int measured = charactersMeasured(block);
            const QTextEngine* engine = block.layout()->engine();
            const bool analysed = engine->layoutData && engine->layoutData->haveCharAttributes;
            layout->blockHeight(block, 2000, length);
            // The lines found are taken, and the paragraph is neither shaped nor analysed again
            // for them.
            EXPECT_EQ(charactersMeasured(block), measured) << "shaped again, or its shapes dropped";
            if (analysed) {
                EXPECT_TRUE(engine->layoutData && engine->layoutData->haveCharAttributes)
                    << "where its lines may break found again";
            }
            Notes afresh(true);
            wrapAnywhereAsCards(afresh.document);
            afresh.storage->setAttributedString(notes.storage->attributedString());
            const QTextLayout& lines = *block.layout();
            const QTextLayout& fresh = *afresh.document.begin().layout();
            ASSERT_NO_FATAL_FAILURE(expectSameLines(lines, fresh));
            // The caret drawn on the last line, where Qt draws it.
            const QTextLine last = lines.lineForTextPosition(length);
            EXPECT_EQ(last.lineNumber(), lines.lineCount() - 1);
            EXPECT_EQ(last.cursorToX(length), fresh.lineAt(fresh.lineCount() - 1).cursorToX(length));
            EXPECT_EQ(charactersMeasured(block), measured) << "the last lines shaped again for the caret";
        }
    }
}

// Lines are found ahead a pause after lines were last laid out, even while pieces of them were being
// found one after another: a key typed then is drawn before another piece is found.
TEST(NotesDocumentLayout, FindsNoLinesAheadBetweenAChangeAndItsDrawing)
{
    // Longer than pieces found in the waits below find.
    CardNotes notes(TextShapes::Lw().repeated(4));
    auto* layout = static_cast<NotesDocumentLayout*>(notes.document.documentLayout());
    const QTextBlock block = notes.document.begin();
    layout->setFindsLinesAhead(true);
    const int shownMeasured = charactersMeasured(block);
    // The pause over, pieces are found one after another.
    ASSERT_TRUE(QTest::qWaitFor([&] { return charactersMeasured(block) > shownMeasured; }, 5000)) << "no piece found";
    EXPECT_FALSE(layout->isPausedBeforeFindingAhead());
    // Below the lines shown, where the next piece is not shaped yet: the change holds the next piece
    // back for a whole pause, and so does its drawing.
    replace(20000, 20000, QStringLiteral("a"))(notes);
    const int measured = charactersMeasured(block);
    EXPECT_TRUE(layout->isPausedBeforeFindingAhead()) << "a piece may be found before the change is drawn";
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    layout->draw(&painter, {});
    EXPECT_TRUE(layout->isPausedBeforeFindingAhead());
    ASSERT_TRUE(QTest::qWaitFor([&] { return charactersMeasured(block) > measured; }, 5000))
        << "no piece found after the pause";
}

// A letter typed at the end of a web address of 200,000 characters gives the whole address its new
// link, a change of formats from the paragraph's start that leaves every line as it was: the lines
// shown at the end are laid out without shaping the address before them again. A change the lines
// do depend on, a wider font over part of it, lays them out anew from there.
TEST(NotesDocumentLayout, KeepsTheLinesOfAParagraphThroughAFormatChangeTheyDoNotDependOn)
{
    const QString address = TextShapes::U();
    CardNotes notes(address);
    notes.storage->addAttributes({{AttributeKey::link, QUrl(address)}}, TextRange {0, int(address.size())});
    auto* layout = static_cast<NotesDocumentLayout*>(notes.document.documentLayout());
    const QTextBlock block = notes.document.begin();
    const auto showEnd = [&] {
        layout->blockHeight(block, 2000, block.length() - 1);
        layout->setFirstLaidOutBlock(0, block.layout()->lineCount() - 1);
    };
    showEnd();
    const struct
    {
        const char* change;
        QVariantMap attributes;
        int from;
        bool linesKept;
    } changes[] = {
        {"the link grown with the letter", {{AttributeKey::link, QUrl(address + QLatin1Char('z'))}}, 0, true},
        {"a wider font near the end", {{AttributeKey::font, systemFontOfSize(20, QFont::Bold)}},
            int(address.size()) - 3000, false},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.change);
        const int end = block.length() - 1;
        replace(end, end, QStringLiteral("z"))(notes);
        showEnd();
        notes.storage->addAttributes(change.attributes, TextRange {change.from, block.length() - 1 - change.from});
        if (change.linesKept) {
            EXPECT_LE(charactersMeasured(block), 2 * 4096) << "the address before the lines shown shaped again";
            for (const int at : {0, block.length() - 2})
                EXPECT_EQ(notes.storage->attribute(AttributeKey::link, at), change.attributes.value(AttributeKey::link));
        }
        while (layout->findLinesAhead()) { }
        showEnd();
        Notes afresh(true);
        wrapAnywhereAsCards(afresh.document);
        afresh.storage->setAttributedString(notes.storage->attributedString());
        const QTextLayout& lines = *block.layout();
        const QTextLayout& fresh = *afresh.document.begin().layout();
        ASSERT_NO_FATAL_FAILURE(expectSameLines(lines, fresh));
    }
}
