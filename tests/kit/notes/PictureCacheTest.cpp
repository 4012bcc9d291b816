#include "PelorinsKit/notes/PictureCache.h"
#include "PelorinsKit/notes/TextAttachmentObject.h"
#include "PelorinsKit/notes/TextDocumentTextStorage.h"
#include "support/TestImages.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Bytes of the same content held apart, as two cards reading one picture file each hold theirs.
QByteArray copyOf(const QByteArray& bytes)
{
    return QByteArray(bytes.constData(), bytes.size());
}

} // namespace

// A picture asked for while a view draws is decoded elsewhere, once however often and by
// whomever it is asked for, told once it is in, and then kept once for its content.
TEST(PictureCacheTest, APictureAskedForIsDecodedElsewhereOnceAndKeptOncePerContent)
{
    PictureCache cache;
    int told = 0;
    QObject::connect(&cache, &PictureCache::pictureDecoded, [&told] { ++told; });
    const QByteArray red = pngOf(40, 30, Qt::red);
    const QSize shown(20, 15);

    EXPECT_FALSE(cache.decodedOrQueued(red, shown));
    EXPECT_FALSE(cache.decodedOrQueued(copyOf(red), shown));
    // Nothing was decoded on this thread: what was decoded elsewhere arrives through its events.
    EXPECT_EQ(cache.decodes(), 0);
    cache.waitForDecodes();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(cache.decodes(), 1);

    const QImage drawn = cache.decodedOrQueued(copyOf(red), shown).value_or(QImage());
    EXPECT_EQ(drawn.size(), shown);
    EXPECT_EQ(drawn.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(cache.keptPictures(), 1);

    // Another content, or the same at another size, is a picture of its own.
    EXPECT_FALSE(cache.decodedOrQueued(pngOf(40, 30, Qt::blue), shown));
    EXPECT_FALSE(cache.decodedOrQueued(red, QSize(40, 30)));
    cache.waitForDecodes();
    EXPECT_EQ(cache.keptPictures(), 3);
    EXPECT_EQ(cache.decodes(), 3);
    EXPECT_EQ(cache.decodedOrQueued(red, QSize(40, 30)).value_or(QImage()).size(), QSize(40, 30));

    // Bytes that decode to no picture are kept as such, not asked for again.
    const QByteArray broken("not a picture");
    EXPECT_FALSE(cache.decodedOrQueued(broken, shown));
    cache.waitForDecodes();
    const std::optional<QImage> none = cache.decodedOrQueued(broken, shown);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isNull());
}

// What is kept stays under the cap; a picture too large to keep at all is decoded as it is
// drawn, rather than queued again after every decode.
TEST(PictureCacheTest, WhatIsKeptStaysUnderTheCap)
{
    const QSize shown(20, 15);
    const qsizetype onePicture = qsizetype(shown.width()) * shown.height() * 4 + pngOf(20, 15, Qt::red).size();
    PictureCache cache(3 * onePicture);
    for (const QColor colour : {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan})
        EXPECT_FALSE(cache.decoded(pngOf(20, 15, colour), shown).isNull());
    EXPECT_LE(cache.keptBytes(), 3 * onePicture);
    EXPECT_LE(cache.keptPictures(), 3);

    const QImage large = cache.decodedOrQueued(pngOf(200, 150, Qt::red), QSize(200, 150)).value_or(QImage());
    EXPECT_EQ(large.size(), QSize(200, 150));
    EXPECT_EQ(large.pixelColor(100, 75), QColor(Qt::red));
}

// Forgotten pictures are gone at once and decoded again when they are asked for.
TEST(PictureCacheTest, ForgottenPicturesAreDecodedAgainWhenAskedFor)
{
    PictureCache cache;
    const QByteArray red = pngOf(40, 30, Qt::red);
    const QSize shown(20, 15);
    EXPECT_FALSE(cache.decoded(red, shown).isNull());
    EXPECT_FALSE(cache.decoded(pngOf(40, 30, Qt::blue), shown).isNull());
    ASSERT_EQ(cache.keptPictures(), 2);

    cache.forgetPictures();
    EXPECT_EQ(cache.keptPictures(), 0);
    EXPECT_EQ(cache.keptBytes(), 0);
    EXPECT_FALSE(cache.decodedOrQueued(red, shown));
    cache.waitForDecodes();
    EXPECT_EQ(cache.decodes(), 3);
    EXPECT_EQ(cache.decodedOrQueued(red, shown).value_or(QImage()).pixelColor(5, 5), QColor(Qt::red));
}

// Drawn off the thread, a picture not decoded yet shows as a placeholder of its size, and the
// notes are told to draw again once it is in; then it draws as it looks.
TEST(PictureCacheTest, NotesDrawAPlaceholderUntilThePictureIsIn)
{
    QTextDocument document;
    TextDocumentTextStorage storage(&document);
    TextAttachment attachment;
    attachment.fileWrapper = TextAttachment::FileWrapper {QStringLiteral("red.png"), pngOf(60, 40, Qt::red)};
    storage.setAttributedString(AttributedString::withAttachment(attachment));
    document.setTextWidth(200);
    auto* drawing = dynamic_cast<TextAttachmentObject*>(
        document.documentLayout()->handlerForObject(TextAttachmentObject::objectType));
    ASSERT_TRUE(drawing);
    PictureCache cache;
    drawing->setPictureCache(cache);
    drawing->setDecodesOffThread(true);
    int arrived = 0;
    QObject::connect(drawing, &TextAttachmentObject::picturesArrived, [&arrived] { ++arrived; });

    const auto draw = [&document] {
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        document.drawContents(&painter);
        return image;
    };
    const QPoint inside(30, 25);
    const QImage before = draw();
    EXPECT_NE(before.pixelColor(inside), QColor(Qt::red));
    EXPECT_NE(before.pixelColor(inside), QColor(Qt::white)) << "the placeholder shows where the picture goes";
    EXPECT_EQ(cache.decodes(), 0);
    cache.waitForDecodes();
    EXPECT_EQ(arrived, 1);
    EXPECT_EQ(draw().pixelColor(inside), QColor(Qt::red));
    EXPECT_EQ(cache.decodes(), 1);
    EXPECT_EQ(arrived, 1);
}
