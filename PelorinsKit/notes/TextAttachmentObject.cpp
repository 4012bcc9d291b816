/*
 * Lays out and draws attachment characters in a QTextDocument, reading each attachment from the
 * character attributes map stored on its format. intrinsicSize gives layout a fixed cell size for
 * links, and for pictures the size the cache reads, limited to the line width. drawObject draws
 * the link cell, or asks the picture cache for an image at the pixel size being painted. With
 * decoding off the thread, a picture that is not ready is drawn as a placeholder and kept in
 * m_awaited until the cache's pictureDecoded signal removes it and raises picturesArrived.
 */
#include "PelorinsKit/notes/TextAttachmentObject.h"

#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/LinkAttachmentCell.h"
#include "PelorinsKit/notes/PictureCache.h"
#include "PelorinsKit/notes/TextDocumentTextStorage.h"
#include "Platform/core/PaintBands.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

namespace {

// Where a picture not decoded yet will show: a faint grey that reads as "still coming" on the
// colours cards take.
const QColor placeholderColour(128, 128, 128, 40);

std::optional<TextAttachment> attachmentOf(const QTextFormat& format)
{
    // A format without the property, or whose attachment value holds another type, gives nullopt;
    // every caller treats that as nothing to size or draw.
    const QVariant value
        = format.property(TextDocumentTextStorage::characterAttributesProperty).toMap().value(AttributeKey::attachment);
    if (value.typeId() != qMetaTypeId<TextAttachment>())
        return std::nullopt;
    return value.value<TextAttachment>();
}

bool isLink(const TextAttachment& attachment)
{
    // A link is told apart by its file type being the link attribute key.
    return attachment.fileType == AttributeKey::link;
}

} // namespace

// Starts with the shared cache, decoding on the drawing thread.
TextAttachmentObject::TextAttachmentObject(const FileIconProvider* fileIcons, QObject* parent)
    : QObject(parent)
    , m_fileIcons(fileIcons)
    , m_pictures(&PictureCache::shared())
{
}

void TextAttachmentObject::setPictureCache(PictureCache& pictures)
{
    m_pictures = &pictures;
    // Entries awaited from the previous cache would never be announced by this one, so they are
    // dropped; the call below moves the signal connection to the new cache.
    m_awaited.clear();
    if (m_offThread)
        setDecodesOffThread(true);
}

void TextAttachmentObject::setDecodesOffThread(bool offThread)
{
    m_offThread = offThread;
    // The previous connection is dropped first so that repeated calls leave at most one. When off,
    // nothing is queued any more, so awaited entries are forgotten.
    disconnect(m_arrivals);
    if (offThread)
        m_arrivals = connect(m_pictures, &PictureCache::pictureDecoded, this, &TextAttachmentObject::pictureDecoded);
    else
        m_awaited.clear();
}

void TextAttachmentObject::pictureDecoded(const QByteArray& bytes, QSize pixels)
{
    const auto awaited
        = [&](const std::pair<QByteArray, QSize>& entry) { return entry.second == pixels && entry.first == bytes; };
    // Emits only when something drawn as a placeholder was waiting, so decodes requested by others
    // sharing the cache cause no redraw here.
    if (m_awaited.removeIf(awaited) > 0)
        emit picturesArrived();
}

std::optional<QImage> TextAttachmentObject::picture(const QByteArray& bytes, QSize pixels)
{
    if (!m_offThread)
        return m_pictures->decoded(bytes, pixels);
    std::optional<QImage> image = m_pictures->decodedOrQueued(bytes, pixels);
    if (!image) {
        const std::pair<QByteArray, QSize> entry {bytes, pixels};
        // Each picture is awaited once, however often it is drawn before it arrives.
        if (!m_awaited.contains(entry))
            m_awaited.append(entry);
    }
    return image;
}

QSizeF TextAttachmentObject::intrinsicSize(QTextDocument* document, int, const QTextFormat& format)
{
    const std::optional<TextAttachment> attachment = attachmentOf(format);
    // Characters without an attachment take no space, and neither does a non-link without a file
    // wrapper.
    if (!attachment)
        return QSizeF();
    if (isLink(*attachment))
        return LinkAttachmentCell().cellSize();
    if (!attachment->fileWrapper)
        return QSizeF();
    QSizeF size = m_pictures->size(attachment->fileWrapper->contents);
    // Lines are narrower than the document by its margins and the root frame's side margins.
    const QTextFrameFormat root = document->rootFrame()->frameFormat();
    const double available
        = document->textWidth() - 2 * document->documentMargin() - root.leftMargin() - root.rightMargin();
    // textWidth is -1 until it is set, so an unwrapped document keeps the full size. Example: text
    // width 600, document margin 4 and side margins 0 leave 592, so a 1200×800 picture is laid out
    // at 592×394.67.
    if (document->textWidth() > 0 && size.width() > available && available > 0)
        size = size.scaled(available, size.height(), Qt::KeepAspectRatio);
    return size;
}

void TextAttachmentObject::decodePictures(QTextDocument* document, qreal zoom)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (format.objectType() != objectType)
                continue;
            const std::optional<TextAttachment> attachment = attachmentOf(format);
            if (!attachment || isLink(*attachment) || !attachment->fileWrapper)
                continue;
            // As drawObject() measures the pixels a picture covers.
            const QSizeF size = intrinsicSize(document, fragment.fragment().position(), format);
            // Decoded into the cache on this call's thread, whatever setDecodesOffThread chose.
            // The zoom's sign is ignored, and a zoom near zero still asks for at least 1% of the
            // size.
            m_pictures->decoded(attachment->fileWrapper->contents, (size * std::max(std::abs(zoom), 0.01)).toSize());
        }
    }
}

void TextAttachmentObject::drawObject(
    QPainter* painter, const QRectF& rect, QTextDocument*, int position, const QTextFormat& format)
{
    const std::optional<TextAttachment> attachment = attachmentOf(format);
    if (!attachment)
        return;
    if (isLink(*attachment)) {
        LinkAttachmentCell cell(m_fileIcons);
        cell.setHighlighted(m_highlightedRange.contains(position));
        cell.draw(*painter, rect, &*attachment);
        return;
    }
    if (!attachment->fileWrapper)
        return;
    // Without a paint device, a ratio of 1 is assumed.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The zoom of the column scales what is drawn; the picture is decoded for the pixels it covers.
    const QSize pixels = (rect.size() * ratio * std::max(std::abs(painter->transform().m11()), 0.01)).toSize();
    const std::optional<QImage> image = picture(attachment->fileWrapper->contents, pixels);
    // nullopt means the decode is pending, so the placeholder holds the picture's place until
    // picturesArrived; a null image draws nothing.
    if (!image)
        PaintBands::fillRect(*painter, rect, placeholderColour);
    else if (!image->isNull())
        painter->drawImage(rect, *image);
}
