/*
 * Exercises attaching pictures and files to a card's notes: a photo copied into a new picture
 * folder, a chosen file or a pasted web address turned into a link attachment, unreadable pictures
 * refused, text typed beside a picture, and a card view drawing pictures decoded off its thread.
 * The NotesAttachments fixture writes its inputs into a temporary directory and lists the picture
 * folders before and after each step. Each test can then check the editor's text and attributes,
 * and also what reached disk, the card record, the undo stack and the console log.
 */
#include "PelorinsKit/model/ImageAttachment.h"
#include "PelorinsKit/model/PictureFolders.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/PictureCache.h"
#include "PelorinsKit/notes/TextAttachmentObject.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/widgets/ScriptedFilePanelPresenter.h"
#include "support/CardCellFixture.h"
#include "support/TestImages.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QUuid>

namespace {

// Counts the paints of a widget.
class PaintCount : public QObject
{
public:
    // The filter is installed on construction, so only paints after this point are counted; the
    // drawing test creates it after its first render so that only later repaints register.
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // Returning false passes the paint on, so counting never stops the widget from drawing.
        return false;
    }
    int count = 0;
};

class NotesAttachments : public CardCellFixture
{
protected:
    // Lists the direct subfolders of the attachment pictures folder; the difference between a list
    // taken before an insert and one taken after it is the folder that the insert created.
    QStringList pictureFolders() const
    {
        // The folder URL is dereferenced as it comes, so these tests need it to be set.
        return QDir(*PictureFolders::attachmentPicturesFolderURL()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // Writes the bytes to name inside the temporary directory and returns the full path; a failed
    // open is recorded as a test failure but the path is still returned.
    QString file(const QString& name, const QByteArray& contents)
    {
        QFile out(files.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(contents);
        return out.fileName();
    }

    // Saves a 64x48 solid-colour JPEG; every call rewrites the same holiday.jpg path.
    QString photo()
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = files.filePath(QStringLiteral("holiday.jpg"));
        EXPECT_TRUE(image.save(path, "JPG"));
        return path;
    }

    // An attachment character without link data gives an empty map, so the lookups on it then
    // return invalid values.
    static QVariantMap linkData(NotesTextView* editor, int position)
    {
        return editor->storage().attribute(AttributeKey::attachmentLinkData, position).toMap();
    }

    // A PNG whose header reads, so that it passes for a picture until its pixels are decoded.
    QString damagedPicture()
    {
        QByteArray bytes = pngOf(64, 48, Qt::darkCyan);
        EXPECT_FALSE(bytes.isEmpty()) << "the picture was not written";
        // Inverts every byte from just past the IDAT tag up to 16 bytes before the end: the bytes
        // ahead of IDAT and the last 16 are left as they were, and the bytes in between are
        // scrambled.
        for (qsizetype i = bytes.indexOf("IDAT") + 4; i < bytes.size() - 16; ++i)
            bytes[i] = char(~bytes.at(i));
        const QString path = file(QStringLiteral("damaged.png"), bytes);
        // Checks that the header still gives a valid size, so a refusal must come from decoding
        // and not from reading the header.
        EXPECT_TRUE(QImageReader(path).size().isValid());
        return path;
    }

    // Holds every input file for the fixture's lifetime.
    QTemporaryDir files;
};

} // namespace

TEST_F(NotesAttachments, APhotoIsCopiedRecordedAndShownAloneOnAnUnstyledLine)
{
    ListItem* card = addCard(stage(0));
    card->setAttributedNotes(AttributedString(QStringLiteral("My title"), titleAttributes()));
    card->setNotesExpanded(true);
    show();
    NotesTextView* editor = edit(card);
    const QStringList before = pictureFolders();
    // Position 3 falls after "My " inside the title, so the picture splits the title line.
    editor->setSelectedRanges({{3, 0}});
    ASSERT_TRUE(editor->insertImageAttachment(photo()));

    const QStringList after = pictureFolders();
    ASSERT_EQ(after.size(), before.size() + 1);
    QString folder;
    for (const QString& name : after)
        if (!before.contains(name))
            folder = name;
    EXPECT_TRUE(PictureFolders::isPictureFolderName(folder));
    // Folder names are upper case, like the uppercased UUIDs that the drawing test creates by
    // hand.
    EXPECT_EQ(folder, folder.toUpper());
    EXPECT_TRUE(QFile::exists(QDir(*PictureFolders::attachmentPicturesFolderURL()).filePath(folder + "/holiday.jpg")));
    ASSERT_EQ(card->imageAttachments().size(), 1);
    EXPECT_EQ(card->imageAttachments().first()->folderUUID(), folder);

    const QString picture(AttributedString::attachmentCharacter);
    // Tracing "My title" with the caret at 3 gives "My ", a line feed, the picture at index 4, a
    // line feed, then "title": the picture gets a line to itself.
    EXPECT_EQ(editor->string(), QStringLiteral("My \n") + picture + QStringLiteral("\ntitle"));
    EXPECT_EQ(editor->storage().attribute(AttributeKey::fileFolderUUID, 4).toString(), folder);
    EXPECT_FALSE(editor->storage().attribute(AttributeKey::noteStyleName, 4).isValid()) << "its line has no style";
    // Indices 0 and 6 lie in the two halves of the split title, and both keep the title style
    // while the picture's line has none.
    EXPECT_EQ(editor->storage().attribute(AttributeKey::noteStyleName, 0).toString(), QStringLiteral("title"));
    EXPECT_EQ(editor->storage().attribute(AttributeKey::noteStyleName, 6).toString(), QStringLiteral("title"));
    EXPECT_EQ(card->getAttributedNotes()->string(), editor->string());
    EXPECT_EQ(undo.undoActionName(), NotesTextView::addAttachmentActionName);
    EXPECT_GE(board.saves, 1) << "the new record is saved";
}

TEST_F(NotesAttachments, AFileBecomesALinkCardWithABookmarkAndAWebAddressOneWithout)
{
    // Empty notes put the first attachment at index 0.
    ListItem* card = addCard(stage(0), QString());
    card->setNotesExpanded(true);
    show();
    NotesTextView* editor = edit(card);
    // The scripted presenter answers the editor's open panel with the queued path and records each
    // panel it was asked to show.
    ScriptedFilePanelPresenter panels;
    editor->setFilePanelPresenter(&panels);
    panels.enqueueOpenAnswer(file(QStringLiteral("report.pdf"), "%PDF-1.4\n"));
    editor->addAttachment();
    ASSERT_EQ(panels.openPanels().size(), 1);
    EXPECT_EQ(panels.openPanels().first().message, QStringLiteral("Choose files to attach."));
    const QVariantMap pdf = linkData(editor, 0);
    EXPECT_EQ(pdf.value("title").toString(), QStringLiteral("report.pdf"));
    EXPECT_EQ(pdf.value("body").toString(), QStringLiteral("body"));
    EXPECT_EQ(pdf.value("URL").toUrl(), QUrl::fromLocalFile(files.filePath(QStringLiteral("report.pdf"))));
    // A local file is expected to carry a non-empty bookmark.
    EXPECT_FALSE(pdf.value("secureScopeBookmark").toByteArray().isEmpty());
    EXPECT_EQ(card->getAttributedNotes()->attribute(AttributeKey::attachmentLinkData, 0).toMap().value("title"),
        QStringLiteral("report.pdf"));

    ConsoleLog::Capture console;
    auto* web = new QMimeData;
    web->setUrls({QUrl(QStringLiteral("https://example.org/guide"))});
    QApplication::clipboard()->setMimeData(web);
    // The caret at the end of the text places the pasted link after the PDF card.
    editor->setSelectedRanges({{int(editor->string().size()), 0}});
    editor->paste();
    // The last attachment character is the new one; requiring it past 0 rules out finding the PDF
    // card again.
    const int at = int(editor->string().lastIndexOf(AttributedString::attachmentCharacter));
    ASSERT_GT(at, 0);
    const QVariantMap link = linkData(editor, at);
    // The title comes from the address's last path segment.
    EXPECT_EQ(link.value("title").toString(), QStringLiteral("guide"));
    // A web address gets no bookmark; the failed attempt is expected in the log instead.
    EXPECT_FALSE(link.contains("secureScopeBookmark"));
    EXPECT_TRUE(std::any_of(console.lines().cbegin(), console.lines().cend(),
        [](const QString& line) { return line.startsWith("Could not bookmark data "); }));
    EXPECT_TRUE(console.lines().contains(QStringLiteral("Add attachment, length 1")));
}

TEST_F(NotesAttachments, APictureThatCannotBeReadMakesNothing)
{
    ListItem* card = addCard(stage(0), QStringLiteral("text"));
    card->setNotesExpanded(true);
    show();
    NotesTextView* editor = edit(card);
    const QStringList before = pictureFolders();
    ConsoleLog::Capture console;
    // Three kinds of failure: bytes that are no image under a .png name, a path that does not
    // exist, and a PNG whose header reads but whose data is damaged.
    for (const QString& path : {file(QStringLiteral("broken.png"), "not a picture at all"),
             files.filePath(QStringLiteral("missing.jpg")), damagedPicture()}) {
        EXPECT_FALSE(editor->insertImageAttachment(path)) << path.toStdString();
        // The capture accumulates, so after the first input this only shows that the message was
        // logged at least once.
        EXPECT_TRUE(console.contains(QStringLiteral("Could not attach the image attachment")));
    }
    // A refused picture must leave no folder behind.
    EXPECT_EQ(pictureFolders(), before) << "no folder made";
    EXPECT_TRUE(card->imageAttachments().isEmpty());
    EXPECT_EQ(editor->string(), QStringLiteral("text"));
    // Nothing is recorded for undo either.
    EXPECT_FALSE(undo.canUndo());
}

// Text typed beside a picture goes onto a line of its own, and the caret stays after what was
// typed, so that the next keys follow it.
TEST_F(NotesAttachments, TextTypedBesideAPictureKeepsItsOrder)
{
    const QString picture(AttributedString::attachmentCharacter);
    const struct
    {
        int caret;
        QString expected;
    } cases[] {
        {5, QStringLiteral("Trip\nGo on\n") + picture + QStringLiteral("\n")},
        {6, QStringLiteral("Trip\n") + picture + QStringLiteral("\nGo on\n")},
    };
    QList<ListItem*> cards;
    for (int i = 0; i < 2; ++i) {
        cards << addCard(stage(0), QStringLiteral("Trip"));
        cards.last()->setNotesExpanded(true);
    }
    show();
    for (const auto& typed : cases) {
        // Subtracting the array start from the case's address gives its index, so each case gets
        // its own card, fresh from "Trip".
        ListItem* card = cards.at(&typed - cases);
        NotesTextView* editor = edit(card);
        // After the insert, "Trip" is at 0 to 3, a line feed at 4, the picture at 5 and a line
        // feed at 6.
        editor->setSelectedRanges({{4, 0}});
        ASSERT_TRUE(editor->insertImageAttachment(photo()));
        ASSERT_EQ(editor->string(), QStringLiteral("Trip\n") + picture + QStringLiteral("\n"));
        // Caret 5 is just before the picture, so the typed text goes above it; caret 6 is just
        // after it, so a line feed is put ahead of the typed text.
        editor->setSelectedRanges({{typed.caret, 0}});
        type(editor, QStringLiteral("Go on"));
        EXPECT_EQ(editor->string(), typed.expected) << "typed at " << typed.caret;
        EXPECT_EQ(notes(card), typed.expected);
    }
}

// A card coming into view shows at once: its pictures are decoded on another thread, and drawn
// as they arrive. Pictures are kept by their content, so a card shown again, or another card
// holding the same picture, draws it without decoding it again.
TEST_F(NotesAttachments, ACardViewDrawsItsPicturesOnceTheyAreDecodedElsewhere)
{
    // The first two colours give identical PNG bytes in different folders; the third gives
    // different content.
    const QColor colours[] = {Qt::darkCyan, Qt::darkCyan, Qt::darkMagenta};
    QList<ListItem*> cards;
    for (const QColor& colour : colours) {
        const QString folder = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const std::optional<QString> path
            = PictureFolders::pictureFolderPath(*PictureFolders::attachmentPicturesFolderURL(), folder);
        // The folder path must be produced and created, or the card would point at nothing.
        ASSERT_TRUE(path && QDir().mkpath(*path));
        QFile out(QDir(*path).filePath(QStringLiteral("picture.png")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(pngOf(64, 48, colour));
        out.close();
        QVariantMap picture = normalAttributes();
        picture.insert(AttributeKey::fileFolderUUID, folder);
        picture.insert(AttributeKey::filename, QStringLiteral("picture.png"));
        // Each card's text is numbered, so the notes differ even where the pictures match.
        AttributedString notes(QStringLiteral("Picture %1\n").arg(cards.size()), normalAttributes());
        notes.append(AttributedString(QString(AttributedString::attachmentCharacter), picture));
        ListItem* card = addCard(stage(0));
        card->setAttributedNotes(notes);
        card->setNotesExpanded(true);
        cards << card;
    }
    show();
    ListItemCellView* view = cell(cards.first());
    ASSERT_NE(view, nullptr);
    // Looks up the handler that the view's document layout uses for attachment objects, the object
    // that draws the pictures.
    auto* pictures = dynamic_cast<TextAttachmentObject*>(
        view->noteTextView()->document()->documentLayout()->handlerForObject(TextAttachmentObject::objectType));
    ASSERT_NE(pictures, nullptr);
    // A cache of this view's own, which the other cards of the column never fill.
    PictureCache cache;
    // Giving the handler a fresh cache makes the decode counts reflect only this view.
    pictures->setPictureCache(cache);
    // Renders the view onto white and looks for an exact pixel of the colour; the PNG is lossless,
    // so a drawn picture holds that exact value.
    const auto shows = [view](const QColor& colour) {
        QImage frame(view->size(), QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::white);
        QPainter painter(&frame);
        view->render(&painter);
        painter.end();
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (frame.pixelColor(x, y) == colour)
                    return true;
        return false;
    };

    view->setObjectValue(cards.at(0));
    // The first render must neither show the picture nor decode it on the drawing path.
    EXPECT_FALSE(shows(colours[0])) << "the row shows before its picture is in";
    EXPECT_EQ(cache.decodes(), 0) << "nothing decoded while the row was drawn";
    // Counting starts after the first render, so any count comes from paints that follow the
    // decode.
    PaintCount painted(view->noteTextView()->viewport());
    cache.waitForDecodes();
    // Processing events lets the repaint queued when the decode finished actually run.
    QCoreApplication::processEvents();
    EXPECT_GT(painted.count, 0) << "the row is drawn again as its picture arrives";
    EXPECT_TRUE(shows(colours[0]));
    // The same picture in another card is in already.
    view->setObjectValue(cards.at(1));
    // Same content, so it draws without waiting for a decode.
    EXPECT_TRUE(shows(colours[1]));
    view->setObjectValue(cards.at(2));
    // New content, so the first render comes before its picture is in.
    EXPECT_FALSE(shows(colours[2]));
    cache.waitForDecodes();
    EXPECT_TRUE(shows(colours[2]));
    for (ListItem* card : cards) {
        view->setObjectValue(card);
        EXPECT_TRUE(shows(colours[cards.indexOf(card)])) << notes(card).toStdString();
    }
    // Three cards but only two contents give two decodes and two kept pictures.
    EXPECT_EQ(cache.decodes(), 2) << "one decode per content";
    EXPECT_EQ(cache.keptPictures(), 2);
}
