#include "PelorinsKit/notes/PictureCache.h"

#include "Platform/core/FreedMemory.h"
#include "Platform/core/ThreadPriority.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <algorithm>
#include <climits>

namespace {

// Decoding pictures ahead is worth less than drawing what shows: on a machine busy with other
// work the decoding threads give way to the program's own thread first.
constexpr int decodingNiceness = 10;
// A row rarely shows more than a few pictures at once; more threads would only take turns from
// the thread that draws.
constexpr int decodingThreads = 2;

} // namespace

PictureCache& PictureCache::shared()
{
    static PictureCache cache;
    return cache;
}

PictureCache::PictureCache(qsizetype byteCap, QObject* parent)
    : QObject(parent)
    , m_pictures(std::clamp<qsizetype>(byteCap, 1, INT_MAX))
{
    m_threads.setMaxThreadCount(decodingThreads);
}

PictureCache::~PictureCache()
{
    m_threads.clear();
    m_threads.waitForDone();
}

PictureCache::Key PictureCache::keyOf(const QByteArray& bytes, QSize pixels) const
{
    return Key {qHash(bytes), bytes.size(), pixels};
}

std::optional<QImage> PictureCache::find(const Key& key, const QByteArray& bytes) const
{
    const Entry* entry = m_pictures.object(key);
    // Shared bytes are the same content without comparing them.
    if (!entry || (entry->bytes.constData() != bytes.constData() && entry->bytes != bytes))
        return std::nullopt;
    return entry->image;
}

QSize PictureCache::size(const QByteArray& bytes)
{
    const Key key = keyOf(bytes, QSize());
    {
        const QMutexLocker locker(&m_mutex);
        if (const Header* known = m_sizes.object(key);
            known && (known->bytes.constData() == bytes.constData() || known->bytes == bytes))
            return known->size;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    const QSize size = QImageReader(&buffer).size();
    const QMutexLocker locker(&m_mutex);
    m_sizes.insert(key, new Header {bytes, size});
    return size;
}

int PictureCache::keptPictures() const
{
    const QMutexLocker locker(&m_mutex);
    return int(m_pictures.count());
}

qsizetype PictureCache::keptBytes() const
{
    const QMutexLocker locker(&m_mutex);
    return m_pictures.totalCost();
}

int PictureCache::decodes() const
{
    const QMutexLocker locker(&m_mutex);
    return m_decodes;
}

QImage PictureCache::decoded(const QByteArray& bytes, QSize pixels)
{
    const Key key = keyOf(bytes, pixels);
    {
        const QMutexLocker locker(&m_mutex);
        if (std::optional<QImage> kept = find(key, bytes))
            return *kept;
    }
    const QImage image = decode(bytes, pixels);
    keep(key, bytes, image);
    return image;
}

std::optional<QImage> PictureCache::decodedOrQueued(const QByteArray& bytes, QSize pixels)
{
    const Key key = keyOf(bytes, pixels);
    {
        const QMutexLocker locker(&m_mutex);
        if (std::optional<QImage> kept = find(key, bytes))
            return kept;
        // A picture too large to keep would be decoded again at each draw, and drawn never.
        if (cost(bytes, qsizetype(pixels.width()) * pixels.height() * 4) > m_pictures.maxCost())
            return decode(bytes, pixels);
        if (m_queued.contains(key))
            return std::nullopt;
        m_queued.insert(key);
    }
    m_threads.start([this, key, bytes, pixels] {
        ThreadPriority::giveWay(decodingNiceness);
        const QImage image = decode(bytes, pixels);
        // Told on the cache's thread; a cache gone meanwhile drops the call with itself.
        QMetaObject::invokeMethod(
            this, [this, key, bytes, image] { arrived(key, bytes, image); }, Qt::QueuedConnection);
    });
    return std::nullopt;
}

void PictureCache::arrived(const Key& key, const QByteArray& bytes, const QImage& image)
{
    {
        const QMutexLocker locker(&m_mutex);
        m_queued.remove(key);
    }
    keep(key, bytes, image);
    emit pictureDecoded(bytes, key.pixels);
}

void PictureCache::keep(const Key& key, const QByteArray& bytes, const QImage& image)
{
    const QMutexLocker locker(&m_mutex);
    ++m_decodes;
    // A picture larger than the whole cap is not kept: it is drawn once from what was decoded.
    m_pictures.insert(key, new Entry {bytes, image}, int(cost(bytes, image.sizeInBytes())));
}

qsizetype PictureCache::cost(const QByteArray& bytes, qsizetype imageBytes)
{
    return std::clamp<qsizetype>(imageBytes + bytes.size(), 1, INT_MAX);
}

void PictureCache::forgetPictures()
{
    {
        const QMutexLocker locker(&m_mutex);
        if (m_pictures.isEmpty() && m_sizes.isEmpty())
            return;
        m_pictures.clear();
        // A size holds the bytes it was read from.
        m_sizes.clear();
    }
    // Pictures are decoded, so allocated, on the cache's threads, whose heaps keep what is
    // freed until they are told otherwise.
    m_threads.start([] { FreedMemory::returnFreed(); });
}

void PictureCache::waitForDecodes()
{
    for (;;) {
        {
            const QMutexLocker locker(&m_mutex);
            if (m_queued.isEmpty())
                return;
        }
        m_threads.waitForDone();
        QCoreApplication::sendPostedEvents(this);
    }
}

QImage PictureCache::decode(const QByteArray& bytes, QSize pixels)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Decoded straight at the size shown; the reader's allocation limit refuses a huge picture.
    if (pixels.isValid() && pixels != reader.size())
        reader.setScaledSize(pixels);
    QImage image = reader.read();
    // Kept in the format the raster engine draws from, so that every draw blends and none
    // converts each line of the picture first.
    if (!image.isNull()) {
        const QImage::Format format
            = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        image = std::move(image).convertToFormat(format);
    }
    return image;
}
