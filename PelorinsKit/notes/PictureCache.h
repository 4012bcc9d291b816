#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QThreadPool>
#include <optional>

// The pictures of notes, decoded at the size they are drawn and kept by their content: a
// picture shown in two cards, or in a card that scrolls away and back, is decoded once and kept
// once. Decoding a picture for a row coming into view runs on threads of the cache's own, below
// the program's priority, so that neither the rows nor the work of other pools wait for it;
// each picture decoded so is told by pictureDecoded(). What is kept stays under a byte cap, the
// picture drawn longest ago going first. Pictures may be asked for on any thread; decodes that
// are queued, and what tells of them, belong to the cache's own thread.
class PictureCache : public QObject
{
    Q_OBJECT
public:
    // The program's pictures, shared by every view of notes.
    static PictureCache& shared();

    explicit PictureCache(qsizetype byteCap = 64 * 1024 * 1024, QObject* parent = nullptr);
    // Waits for the decodes under way; those not started yet are dropped.
    ~PictureCache() override;

    // The size of the picture as its header gives it; invalid for bytes that are no picture.
    QSize size(const QByteArray& bytes);
    // The picture decoded at `pixels` when it is kept (a null image for bytes that decode to
    // none); else none, and it is decoded on another thread (once however often it is asked
    // for), pictureDecoded() telling when it is in.
    std::optional<QImage> decodedOrQueued(const QByteArray& bytes, QSize pixels);
    // The picture decoded at `pixels`, decoded on this thread unless it is kept; for what must
    // draw whole at once, as a printed page.
    QImage decoded(const QByteArray& bytes, QSize pixels);

    // Forgets every picture and size kept and hands the memory they took back to the system, on
    // one of the cache's threads: a board that is left calls it, since the pictures kept are
    // nearly all of its cards. Decodes under way are kept when they come in.
    void forgetPictures();

    // Pictures decoded so far, on any thread; those kept now and their bytes, for tests.
    int decodes() const;
    int keptPictures() const;
    qsizetype keptBytes() const;
    // Waits until every decode asked for is done and told; for tests and benchmarks.
    void waitForDecodes();

signals:
    // A picture asked for by decodedOrQueued() is kept now: views that drew it as a placeholder
    // draw it again.
    void pictureDecoded(const QByteArray& bytes, QSize pixels);

private:
    // A picture by its content and the size it is decoded at.
    struct Key
    {
        size_t contentHash = 0;
        qsizetype length = 0;
        QSize pixels;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.contentHash, key.length, key.pixels.width(), key.pixels.height());
        }
    };
    // An entry holds the bytes it was decoded from, so that equal hashes of other contents are
    // told apart, and the bytes of one content are held once however many notes hold them.
    struct Entry
    {
        QByteArray bytes;
        QImage image;
    };
    struct Header
    {
        QByteArray bytes;
        QSize size;
    };

    Key keyOf(const QByteArray& bytes, QSize pixels) const;
    // With the mutex held.
    std::optional<QImage> find(const Key& key, const QByteArray& bytes) const;
    void keep(const Key& key, const QByteArray& bytes, const QImage& image);
    void arrived(const Key& key, const QByteArray& bytes, const QImage& image);
    static QImage decode(const QByteArray& bytes, QSize pixels);
    static qsizetype cost(const QByteArray& bytes, qsizetype imageBytes);

    // Printing lays out and decodes its pages' pictures on threads of its own.
    mutable QMutex m_mutex;
    QCache<Key, Entry> m_pictures;
    QCache<Key, Header> m_sizes {4096};
    QSet<Key> m_queued;
    int m_decodes = 0;
    QThreadPool m_threads;
};
