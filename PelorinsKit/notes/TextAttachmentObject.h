#pragma once

#include "PelorinsKit/notes/TextAttachment.h"
#include "PelorinsKit/notes/TextRange.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QTextObjectInterface>
#include <optional>
#include <utility>

class FileIconProvider;
class PictureCache;

// Lays out and draws the attachments of notes held in a QTextDocument: a link card at its fixed
// size through LinkAttachmentCell, a picture at its size, scaled down to fit the text width.
// A picture's size is read from its header; it is decoded at the size it is shown, kept by the
// program's picture cache, and painting only draws what was decoded.
class TextAttachmentObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    static constexpr int objectType = QTextFormat::UserObject + 1;

    explicit TextAttachmentObject(const FileIconProvider* fileIcons, QObject* parent = nullptr);

    // The attachments inside `range` are drawn highlighted; the editor sets it to its selection.
    void setHighlightedRange(TextRange range) { m_highlightedRange = range; }

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
        const QTextFormat& format) override;

    // Decodes the pictures of the laid-out document ahead, at the size drawing them at this zoom
    // asks for, so that drawing them later only draws; on another thread, before it is drawn.
    void decodePictures(QTextDocument* document, qreal zoom);

    // A view scrolling through notes never waits for a picture: one not decoded yet is drawn as
    // a placeholder of its size and decoded on the cache's threads, and picturesArrived() asks
    // for drawing it again. Off, a picture is decoded when it is drawn (a printed page draws
    // whole at once).
    void setDecodesOffThread(bool offThread);
    // The cache the pictures are kept in; the program's shared one unless set.
    void setPictureCache(PictureCache& pictures);

signals:
    // Pictures drawn as placeholders are decoded now.
    void picturesArrived();

private:
    // None while the picture is decoded elsewhere.
    std::optional<QImage> picture(const QByteArray& bytes, QSize pixels);
    void pictureDecoded(const QByteArray& bytes, QSize pixels);

    const FileIconProvider* m_fileIcons;
    PictureCache* m_pictures;
    TextRange m_highlightedRange;
    bool m_offThread = false;
    // What was drawn as a placeholder, until it arrives.
    QList<std::pair<QByteArray, QSize>> m_awaited;
    QMetaObject::Connection m_arrivals;
};
