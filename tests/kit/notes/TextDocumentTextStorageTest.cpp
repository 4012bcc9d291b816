/*
 * Checks that TextDocumentTextStorage keeps a QTextDocument and an attributed string in step.
 * Sample notes are written in and read back, edited in parallel with an
 * AttributedStringTextStorage, and changed directly through QTextCursor and QTextDocument calls.
 * Each result is compared with the plain form or with a fresh storage built over the same
 * document. Line styles are expected to become block formats, and attachments object characters
 * handled by TextAttachmentObject, which the layout tests draw into images and check pixel by
 * pixel. Each TEST_F starts from the fixture's empty document; the TextAttachmentObject tests
 * build their own.
 */
#include "PelorinsKit/notes/TextDocumentTextStorage.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/AttributedStringTextStorage.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/ParagraphStyle.h"
#include "PelorinsKit/notes/PictureCache.h"
#include "PelorinsKit/notes/RichTextCodec.h"
#include "PelorinsKit/notes/TextAttachmentObject.h"
#include "support/AttributedStringPrinting.h"
#include "support/TestImages.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>
#include <string_view>

namespace {

// Builds a one-character link attachment whose contents are the encoded link dictionary, and also
// sets that same dictionary as link data over the single character, so a round trip must carry
// both the attachment and the side attribute.
AttributedString linkCard()
{
    const QVariantMap link {{QStringLiteral("URL"), QUrl(QStringLiteral("https://example.org/page"))},
        {QStringLiteral("title"), QStringLiteral("Example")}, {QStringLiteral("body"), QString()}};
    AttributedString card = AttributedString::withAttachment(
        TextAttachment {AttributeKey::link, RichTextCodec::encodeDictionary(link), std::nullopt});
    card.addAttribute(AttributeKey::attachmentLinkData, link, TextRange {0, 1});
    return card;
}

// A one-character picture attachment whose file wrapper holds a 30 by 20 red PNG; unlike the link
// card, it gives no type and no contents.
AttributedString picture()
{
    TextAttachment attachment;
    attachment.fileWrapper = TextAttachment::FileWrapper {QStringLiteral("red.png"), pngOf(30, 20, Qt::red)};
    return AttributedString::withAttachment(attachment);
}

// Notes as the editor makes them: one style per line, tags and strikethrough inside lines, a
// link card and a picture on lines of their own, characters the document could mistake.
AttributedString sampleNotes()
{
    AttributedString notes(QStringLiteral("Shopping\n"), titleAttributes());
    notes.append(AttributedString(QStringLiteral("Milk\n"), checkListAttributes()));
    QVariantMap ticked = checkListAttributes();
    ticked.insert(AttributeKey::isChecklistChecked, true);
    ticked.insert(AttributeKey::strikethroughStyle, 1);
    notes.append(AttributedString(QStringLiteral("Eggs\n"), ticked));
    notes.append(AttributedString(QStringLiteral("Ask\u00a0about\u2028"), normalAttributes()));
    QVariantMap tag = normalAttributes();
    tag.insert(AttributeKey::font, systemFontOfSize(12, QFont::Bold));
    tag.insert(AttributeKey::foregroundColor, QColor(255, 59, 48));
    notes.append(AttributedString(QStringLiteral("#home"), tag));
    notes.append(AttributedString(QStringLiteral("\n"), normalAttributes()));
    notes.append(linkCard());
    notes.append(AttributedString(QStringLiteral("\n")));
    notes.append(picture());
    notes.append(AttributedString(QStringLiteral("\n")));
    notes.append(AttributedString(QStringLiteral("Later"), headerAttributes()));
    return notes;
}

// m_document is declared before m_storage, so it is built first and destroyed last; the storage
// only holds its address.
class TextDocumentTextStorageTest : public ::testing::Test
{
protected:
    QTextDocument m_document;
    TextDocumentTextStorage m_storage {&m_document};
};

TEST_F(TextDocumentTextStorageTest, RoundTrip_KeepsStylesChecklistsAttachmentsAndLinkData)
{
    const AttributedString notes = sampleNotes();
    m_storage.setAttributedString(notes);

    EXPECT_EQ(m_storage.length(), notes.length());
    EXPECT_EQ(m_storage.string(), notes.string());
    EXPECT_EQ(m_storage.attributedString(), notes);
    // Range {9, 10} starts after the 9 characters of "Shopping\n", so it covers exactly "Milk\n"
    // and "Eggs\n", the two checklist lines.
    EXPECT_EQ(m_storage.attributedSubstring(TextRange {9, 10}), notes.attributedSubstring(TextRange {9, 10}));
    // Index 13 is the line feed ending "Milk", an unticked checklist line, so the flag reads false
    // rather than absent; the whole sample is 44 characters, so index 100 is past the end and
    // gives an invalid QVariant.
    EXPECT_EQ(m_storage.attribute(AttributeKey::isChecklistChecked, 13), QVariant(false));
    EXPECT_EQ(m_storage.attribute(AttributeKey::isChecklistChecked, 100), QVariant());

    // Line styles are block formats the layout follows; attachments are object characters.
    const QTextBlock milk = m_document.findBlock(9);
    // The checklist line's block is expected to carry a left margin of 22 and a top margin of 4,
    // and the title's block a bottom margin of 4.
    EXPECT_EQ(milk.blockFormat().leftMargin(), 22);
    EXPECT_EQ(milk.blockFormat().topMargin(), 4);
    EXPECT_EQ(m_document.findBlock(0).blockFormat().bottomMargin(), 4);
    // The link card comes before the picture, so the first attachment character found is the
    // card's.
    const int card = int(notes.string().indexOf(AttributedString::attachmentCharacter));
    const QTextBlock cardBlock = m_document.findBlock(card);
    EXPECT_EQ(cardBlock.begin().fragment().charFormat().objectType(), TextAttachmentObject::objectType);

    // And the document's form reads back into a new document unchanged.
    QTextDocument copy;
    TextDocumentTextStorage copyStorage(&copy);
    // Writing the read-back string into a second document checks that what is read is itself a
    // complete form, not only that the first write was remembered.
    copyStorage.setAttributedString(m_storage.attributedString());
    EXPECT_EQ(copyStorage.attributedString(), notes);
}

// The same edits on both forms give the same text, as long as lines keep one style.
TEST_F(TextDocumentTextStorageTest, Edits_MatchTheRichTextForm)
{
    // Both storages start from the same notes. Each edit runs on the plain one first and then on
    // the document one, and the two must match after every step, so a mismatch points to a single
    // edit.
    AttributedStringTextStorage plain(sampleNotes());
    m_storage.setAttributedString(sampleNotes());
    const auto both = [&](const std::function<void(NoteTextStorage&)>& edit) {
        edit(plain);
        edit(m_storage);
        EXPECT_EQ(m_storage.attributedString(), plain.attributedString());
    };

    // Range {9, 5} is the whole "Milk\n" line, so the header style covers one complete line and
    // every line still has a single style.
    both([](NoteTextStorage& s) { s.addAttributes(headerAttributes(), TextRange {9, 5}); });
    // Removing every known attribute name from the 9 title characters leaves that line with no
    // attributes at all.
    both([](NoteTextStorage& s) { s.remove(knownAttributeNames(), TextRange {0, 9}); });
    // Strikethrough is a character attribute, so the range 2 to 11 may cross the title's line feed
    // at index 8 without giving a line two styles.
    both([](NoteTextStorage& s) { s.addAttributes({{AttributeKey::strikethroughStyle, 1}}, TextRange {2, 10}); });
    both([](NoteTextStorage& s) {
        AttributedString lines(QStringLiteral("New one\n"), titleAttributes());
        lines.append(AttributedString(QStringLiteral("New two\n"), checkListAttributes()));
        // Replaces the 5-character header line with two whole lines in different styles, each
        // ending in its own line feed.
        s.replaceCharacters(TextRange {9, 5}, lines);
    });
    // Deletes the now unstyled first line of 9 characters, with nothing put in its place.
    both([](NoteTextStorage& s) { s.replaceCharacters(TextRange {0, 9}, AttributedString()); });
    both([](NoteTextStorage& s) { s.append(AttributedString(QStringLiteral("\n"), headerAttributes())); });
    both([](NoteTextStorage& s) { s.append(AttributedString(QStringLiteral("Tail"), normalAttributes())); });
    // Clearing the whole text must leave the document storage with length zero, as well as
    // matching the plain form.
    both([](NoteTextStorage& s) { s.replaceCharacters(TextRange {0, s.length()}, AttributedString()); });
    EXPECT_EQ(m_storage.length(), 0);
}

// The empty line after a text put in whole has no characters, so no line style: never the
// style of the last line of the text it replaced, which drew a box or an indent on an empty card.
// A replacement that keeps the end of a line keeps that line's style.
TEST_F(TextDocumentTextStorageTest, AWholeTextReplacedLeavesNoLineStyleOnTheEmptyLineAfterIt)
{
    QVariantMap ticked = checkListAttributes();
    ticked.insert(AttributeKey::isChecklistChecked, true);
    AttributedString endsInItem(QStringLiteral("List\n"), titleAttributes());
    endsInItem.append(AttributedString(QStringLiteral("Milk"), ticked));
    AttributedString endsInHeader(QStringLiteral("Later"), headerAttributes());
    // Two replacements: an empty text, and a single body line that ends in a line break.
    const struct
    {
        const char* name;
        AttributedString text;
    } replacements[] {
        {"nothing", AttributedString()},
        {"lines ending in a line break", AttributedString(QStringLiteral("Buy\n"), normalAttributes())},
    };
    // Each starting text ends in a styled line with no line break after it, checklist or header,
    // so the document's last block holds that style before the replacement.
    for (const AttributedString& before : {endsInItem, endsInHeader}) {
        for (const auto& replacement : replacements) {
            SCOPED_TRACE(before.string().toStdString() + " replaced by " + replacement.name);
            m_storage.setAttributedString(before);
            // Setting a second string replaces the whole text; the last block, empty in both
            // cases, must then have a default block format.
            m_storage.setAttributedString(replacement.text);
            EXPECT_EQ(m_storage.attributedString(), replacement.text);
            EXPECT_EQ(m_document.lastBlock().blockFormat(), QTextBlockFormat());
        }
    }

    m_storage.setAttributedString(endsInItem);
    // Range {0, 7} covers "List\n" and the "Mi" of "Milk", so the end of the ticked line survives:
    // the text becomes "Shop\n" plus "lk", and index 5, the "l", still reads as checked.
    m_storage.replaceCharacters(TextRange {0, 7}, AttributedString(QStringLiteral("Shop\n"), titleAttributes()));
    EXPECT_EQ(m_storage.string(), QStringLiteral("Shop\nlk"));
    EXPECT_EQ(m_storage.attribute(AttributeKey::isChecklistChecked, 5), QVariant(true));
}

// Text put in takes, line by line, the style of each line's first character; the line it goes
// on keeps its own, and so does the line it ends before. Every line break is one character,
// carriage returns included.
TEST_F(TextDocumentTextStorageTest, LinesPutInTakeTheStyleOfTheirFirstCharacter)
{
    QVariantMap ticked = checkListAttributes();
    ticked.insert(AttributeKey::isChecklistChecked, true);
    AttributedString before(QStringLiteral("Title\n"), titleAttributes());
    before.append(AttributedString(QStringLiteral("Body"), normalAttributes()));
    // The text put in has lines starting at x (body), z (header) and w (ticked checklist), then an
    // empty line, then v and q (body). Its "\r\n" counts as two line breaks and "\r" as one, and
    // both read back as line feeds, so "w\r\nv\rq" becomes "w\n\nv\nq".
    AttributedString text(QStringLiteral("x"), normalAttributes());
    text.append(AttributedString(QStringLiteral("y\nz"), headerAttributes()));
    text.append(AttributedString(QStringLiteral("\nw"), ticked));
    text.append(AttributedString(QStringLiteral("\r\nv\rq"), normalAttributes()));
    // Each case gives the range replaced, the text expected back, and one style name for each
    // block in block order.
    const struct
    {
        const char* name;
        TextRange range;
        QString string;
        QStringList lineStyles;
    } cases[] {
        {"inside a line", {2, 0}, QStringLiteral("Tixy\nz\nw\n\nv\nqtle\nBody"),
            {"title", "header", "checklist", "body", "body", "body", "body"}},
        {"at a line's start, over its first character", {6, 1}, QStringLiteral("Title\nxy\nz\nw\n\nv\nqody"),
            {"title", "body", "header", "checklist", "body", "body", "body"}},
        {"ending with a line break before a line", {6, 0}, QStringLiteral("Title\nxy\nz\nw\n\nv\nq\nBody"),
            {"title", "body", "header", "checklist", "body", "body", "body", "body"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        m_storage.setAttributedString(before);
        AttributedString inserted = text;
        // Only the case that ends before a line gets a final line feed, so the last inserted line,
        // "q", is closed and "Body" stays a whole line of its own.
        if (std::string_view(each.name).starts_with("ending"))
            inserted.append(AttributedString(QStringLiteral("\n"), normalAttributes()));
        m_storage.replaceCharacters(each.range, inserted);
        EXPECT_EQ(m_storage.string(), each.string);
        QStringList styles;
        for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
            // Reading attributes from the block format alone, with an empty character format,
            // gives only the line's style.
            const QVariantMap line = TextDocumentTextStorage::attributes(QTextCharFormat(), block.blockFormat());
            // A block carrying the checked flag is reported as "checklist" whatever style name it
            // has; any other block is reported by its note style name.
            styles.append(line.contains(AttributeKey::isChecklistChecked)
                    ? QStringLiteral("checklist")
                    : line.value(AttributeKey::noteStyleName).toString());
        }
        EXPECT_EQ(styles, each.lineStyles);
        // x is the first character put in, and it keeps its body font even where its line keeps
        // another style, as in the first case, where its line stays a title.
        EXPECT_EQ(m_storage.attribute(AttributeKey::font, int(each.string.indexOf(QLatin1Char('x')))),
            normalAttributes().value(AttributeKey::font));
        // What the storage keeps is what a fresh reading of the document gives.
        TextDocumentTextStorage fresh(&m_document);
        EXPECT_EQ(m_storage.attributedString(), fresh.attributedString());
    }
}

TEST_F(TextDocumentTextStorageTest, TextTypedAfterAnAttachment_IsNoAttachment)
{
    m_storage.setAttributedString(linkCard());
    QTextCursor cursor(&m_document);
    cursor.setPosition(1);
    // Typing at position 1, just after the attachment character, goes straight to the document
    // past the storage; the typed characters must not take on the attachment from the character
    // format before them.
    cursor.insertText(QStringLiteral("ab"));

    EXPECT_EQ(m_storage.string(), QString(AttributedString::attachmentCharacter) + QStringLiteral("ab"));
    EXPECT_TRUE(m_storage.attribute(AttributeKey::attachment, 0).isValid());
    EXPECT_FALSE(m_storage.attribute(AttributeKey::attachment, 1).isValid());
}

TEST_F(TextDocumentTextStorageTest, LayoutGivesLinkCardsTheirSizeAndDrawsThem)
{
    AttributedString notes = linkCard();
    // The line feed puts the card on a line of its own.
    notes.append(AttributedString(QStringLiteral("\n")));
    m_storage.setAttributedString(notes);
    m_document.setTextWidth(400);

    const QRectF block = m_document.documentLayout()->blockBoundingRect(m_document.firstBlock());
    // At a text width of 400, the card's block must be at least 40 high.
    EXPECT_GE(block.height(), 40);

    QImage image(400, 80, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    m_document.drawContents(&painter);
    painter.end();
    // A point 2 to the right of and 20 below the document margin lies inside the card.
    const QPoint inside = QPointF(m_document.documentMargin() + 2, m_document.documentMargin() + 20).toPoint();
    EXPECT_NE(image.pixelColor(inside).alpha(), 0);
    // A point 270 further right must still be transparent, so the card ends well short of the
    // 400-wide line.
    EXPECT_EQ(image.pixelColor(inside.x() + 270, inside.y()).alpha(), 0);
    // An unselected card's inside is drawn in the palette's window colour.
    EXPECT_EQ(image.pixelColor(inside), QGuiApplication::palette().color(QPalette::Window));

    // A selected card is drawn highlighted.
    auto* drawing = dynamic_cast<TextAttachmentObject*>(
        m_document.documentLayout()->handlerForObject(TextAttachmentObject::objectType));
    ASSERT_TRUE(drawing);
    drawing->setHighlightedRange(TextRange {0, 1});
    image.fill(Qt::transparent);
    QPainter highlighted(&image);
    m_document.drawContents(&highlighted);
    highlighted.end();
    EXPECT_EQ(image.pixelColor(inside), QGuiApplication::palette().color(QPalette::Highlight));
}

// Pictures decoded ahead (as printing does on its threads) at the zoom they are drawn at are
// then only drawn, at zooms that scale them down and at the size they are laid out at.
TEST(TextAttachmentObjectTest, PicturesDecodedAheadForAZoomAreOnlyDrawnAtIt)
{
    for (const qreal zoom : {1.0, 0.75, 0.6}) {
        QTextDocument document;
        TextDocumentTextStorage storage(&document);
        TextAttachment attachment;
        // At 300 by 170, the picture is wider than the text width of 265 set below.
        attachment.fileWrapper = TextAttachment::FileWrapper {QStringLiteral("red.png"), pngOf(300, 170, Qt::red)};
        storage.setAttributedString(AttributedString::withAttachment(attachment));
        // Narrower than the picture: it is laid out scaled down to the lines.
        document.setTextWidth(265);
        // Asking for the document size makes the layout run now, so the picture's laid-out size is
        // known before it is decoded ahead.
        document.documentLayout()->documentSize();
        auto* drawing = dynamic_cast<TextAttachmentObject*>(
            document.documentLayout()->handlerForObject(TextAttachmentObject::objectType));
        ASSERT_TRUE(drawing);
        PictureCache pictures;
        drawing->setPictureCache(pictures);
        // Decoding ahead for this zoom counts exactly one decode in the cache; drawing at the same
        // zoom must add none.
        drawing->decodePictures(&document, zoom);
        EXPECT_EQ(pictures.decodes(), 1) << zoom;

        QImage image(300, 200, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(zoom, zoom);
        document.drawContents(&painter);
        painter.end();
        EXPECT_EQ(pictures.decodes(), 1) << zoom;
        // Point 100, 60 in document units lies inside the scaled-down picture at every zoom tried,
        // so it must be pure red.
        EXPECT_EQ(image.pixelColor(QPointF(100 * zoom, 60 * zoom).toPoint()), QColor(Qt::red)) << zoom;
    }
}

// A picture is kept ready to draw, whether it is opaque or not: one with alpha blends over what
// lies under it, at zooms drawn as at 1.
TEST(TextAttachmentObjectTest, PicturesWithAndWithoutAlphaDrawAsTheyLook)
{
    struct Case
    {
        const char* name;
        QColor fill;
        QImage::Format format;
        QColor drawn;
    };
    // Expected colours are over a white ground: red at alpha 128 blends to about 255, 127, 127,
    // and a fully clear picture leaves the white as it is.
    const Case cases[] = {
        {"opaque", Qt::red, QImage::Format_RGB32, Qt::red},
        {"half transparent", QColor(255, 0, 0, 128), QImage::Format_ARGB32, QColor(255, 127, 127)},
        {"clear", Qt::transparent, QImage::Format_ARGB32, Qt::white},
    };
    for (const Case& test : cases) {
        for (const qreal zoom : {1.0, 0.5}) {
            QTextDocument document;
            TextDocumentTextStorage storage(&document);
            TextAttachment attachment;
            attachment.fileWrapper
                = TextAttachment::FileWrapper {QStringLiteral("p.png"), pngOf(60, 40, test.fill, test.format)};
            storage.setAttributedString(AttributedString::withAttachment(attachment));
            document.setTextWidth(200);

            // Drawing goes into a premultiplied image filled with white, so any alpha in the
            // picture shows as blending with that white.
            QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.scale(zoom, zoom);
            document.drawContents(&painter);
            painter.end();
            // Point 30, 25 in document units lies inside the 60 by 40 picture; the checks allow
            // each channel to differ by up to 2.
            const QColor drawn = image.pixelColor(QPointF(30 * zoom, 25 * zoom).toPoint());
            EXPECT_NEAR(drawn.red(), test.drawn.red(), 2) << test.name << zoom;
            EXPECT_NEAR(drawn.green(), test.drawn.green(), 2) << test.name << zoom;
            EXPECT_NEAR(drawn.blue(), test.drawn.blue(), 2) << test.name << zoom;
        }
    }
}

// The text kept follows every change of the document, whoever makes it: it always reads as a
// fresh reading of the document does.
TEST_F(TextDocumentTextStorageTest, KeptText_FollowsEveryChangeOfTheDocument)
{
    struct Case
    {
        const char* name;
        std::function<void(QTextDocument&, TextDocumentTextStorage&)> change;
    };
    // Each change starts from fresh sample notes in a document of its own. Some changes go through
    // QTextCursor or QTextDocument directly, some through the storage, and some mix both inside
    // one edit block.
    const QList<Case> cases {
        {"a letter typed",
            [](QTextDocument& document, TextDocumentTextStorage&) {
                QTextCursor(document.findBlockByNumber(1)).insertText(QStringLiteral("x"));
            }},
        {"a line break typed at a line's start",
            [](QTextDocument& document, TextDocumentTextStorage&) {
                QTextCursor(document.findBlockByNumber(2)).insertBlock();
            }},
        {"lines joined",
            [](QTextDocument& document, TextDocumentTextStorage&) {
                QTextCursor cursor(&document);
                cursor.setPosition(3);
                // Positions 3 to 16 run from inside "Shopping" across "Milk\n" into "Eggs",
                // joining three lines into one.
                cursor.setPosition(16, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            }},
        {"a line restyled",
            [](QTextDocument& document, TextDocumentTextStorage&) {
                // Block 3 is the line starting with "Ask"; its U+2028 separator is not a block
                // break, so "#home" is in the same block and is restyled along with it.
                QTextCursor(document.findBlockByNumber(3))
                    .setBlockFormat(
                        TextDocumentTextStorage::blockFormat({{AttributeKey::noteStyleName, QStringLiteral("title")}}));
            }},
        {"characters restyled",
            [](QTextDocument&, TextDocumentTextStorage& storage) {
                storage.addAttributes({{AttributeKey::strikethroughStyle, 1}}, TextRange {2, 12});
            }},
        {"a line feed's format",
            [](QTextDocument& document, TextDocumentTextStorage&) {
                QTextCursor cursor(&document);
                // Position 8 is the line feed that ends "Shopping", and only that one character
                // gets strikethrough.
                cursor.setPosition(8);
                cursor.setPosition(9, QTextCursor::KeepAnchor);
                cursor.setCharFormat(TextDocumentTextStorage::charFormat({{AttributeKey::strikethroughStyle, 1}}));
            }},
        {"lines pasted with \\r\\n",
            [](QTextDocument&, TextDocumentTextStorage& storage) {
                // Inserted at 5, inside "Shopping", so the pasted line breaks split the title
                // line.
                storage.insert(AttributedString(QStringLiteral("one\r\ntwo\rthree\n"), normalAttributes()), 5);
            }},
        {"the last line removed",
            [](QTextDocument& document, TextDocumentTextStorage& storage) {
                QTextCursor cursor(&document);
                // The last five characters are "Later", the last line, with no line break after
                // it.
                cursor.setPosition(storage.length() - 5);
                cursor.setPosition(storage.length(), QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            }},
        {"many edits in one edit block",
            [](QTextDocument& document, TextDocumentTextStorage& storage) {
                QTextCursor outer(&document);
                // Groups an append through the storage, a direct insert at the top, and a restyle
                // through the storage inside one edit block of the document.
                outer.beginEditBlock();
                storage.append(AttributedString(QStringLiteral("\nadded #tag"), normalAttributes()));
                QTextCursor(document.firstBlock()).insertText(QStringLiteral("Top "));
                storage.addAttributes({{AttributeKey::foregroundColor, QColor(Qt::red)}}, TextRange {0, 3});
                outer.endEditBlock();
            }},
        {"tags styled at once, one of them styled already",
            [](QTextDocument&, TextDocumentTextStorage& storage) {
                const QVariantMap bold {{AttributeKey::font, systemFontOfSize(12, QFont::Bold)}};
                // Four ranges are styled in a single call; the last one runs to the very end of
                // the text.
                storage.addCharacterAttributes({{TextRange {0, 4}, bold}, {TextRange {10, 2}, bold},
                    {TextRange {32, 5}, {{AttributeKey::foregroundColor, QColor(255, 59, 48)}}},
                    {TextRange {storage.length() - 3, 3}, bold}});
            }},
        {"tags styled out of order",
            [](QTextDocument&, TextDocumentTextStorage& storage) {
                const QVariantMap blue {{AttributeKey::foregroundColor, QColor(Qt::blue)}};
                // The ranges are out of order and overlap: {1, 3} and {2, 4} share characters 2
                // and 3.
                storage.addCharacterAttributes(
                    {{TextRange {15, 3}, blue}, {TextRange {1, 3}, blue}, {TextRange {2, 4}, blue}});
            }},
        {"tags styled inside an edit block after a change",
            [](QTextDocument& document, TextDocumentTextStorage& storage) {
                QTextCursor outer(&document);
                outer.beginEditBlock();
                // Inserting "#new " at the start moves every later character along by 5 before the
                // styling, all inside one edit block; range {0, 4} is then "#new".
                QTextCursor(document.firstBlock()).insertText(QStringLiteral("#new "));
                storage.addCharacterAttributes(
                    {{TextRange {0, 4}, {{AttributeKey::foregroundColor, QColor(Qt::blue)}}}});
                outer.endEditBlock();
            }},
        {"everything replaced",
            [](QTextDocument&, TextDocumentTextStorage& storage) {
                storage.setAttributedString(AttributedString(QStringLiteral("new\nnotes"), headerAttributes()));
            }},
        {"plain text set",
            [](QTextDocument& document, TextDocumentTextStorage&) {
                // setPlainText and clear change the document without going through the storage at
                // all.
                document.setPlainText(QStringLiteral("plain\ntext"));
            }},
        {"cleared", [](QTextDocument& document, TextDocumentTextStorage&) { document.clear(); }},
    };
    for (const Case& each : cases) {
        QTextDocument document;
        TextDocumentTextStorage storage(&document);
        storage.setAttributedString(sampleNotes());
        each.change(document, storage);
        const TextDocumentTextStorage fresh(&document);
        EXPECT_EQ(storage.attributedString(), fresh.attributedString()) << each.name;
        EXPECT_EQ(storage.string(), fresh.string()) << each.name;
        // The qualified call skips any override, so the fresh side's ranges come from the base
        // class's own search of the text and are checked against the storage's kept ranges.
        EXPECT_EQ(storage.attachmentRanges(), fresh.NoteTextStorage::attachmentRanges()) << each.name;
    }
}

} // namespace
