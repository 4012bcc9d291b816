#include "PelorinsKit/notes/RichTextCodec.h"

#include "PelorinsKit/notes/RichTextCodecValues.h"
#include "Platform/core/ConsoleLog.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <variant>
#include <zlib.h>

using RichTextCodecValues::decodeMap;
using RichTextCodecValues::encodeAttributes;
using RichTextCodecValues::encodeMap;
using RichTextCodecValues::maximumInflation;

namespace {

constexpr QCborTag selfDescribeTag = QCborTag(55799);

constexpr QLatin1StringView versionKey("version");
constexpr QLatin1StringView contentKey("content");
constexpr QLatin1StringView stringKey("string");
constexpr QLatin1StringView attributesKey("attributes");
constexpr QLatin1StringView runsKey("runs");

std::optional<QString> textFromUtf16Bytes(const QByteArray& bytes)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QString text(bytes.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<quint16>(bytes.constData(), text.size(), text.data());
    return text;
}

// The document is written by hand, byte for byte as QCborValue writes it (heads in their
// shortest form, maps of definite length in insertion order): building a QCborValue tree for
// each note cost more than compressing it.
enum class Major : quint8 { unsignedInteger = 0, byteString = 2, textString = 3, array = 4, map = 5, tag = 6 };

// Writes the head at `at`, which has room for 9 bytes; returns where the next item goes.
char* writeHead(char* at, Major major, quint64 value)
{
    const auto type = quint8(quint8(major) << 5);
    auto* head = reinterpret_cast<uchar*>(at);
    if (value < 24) {
        head[0] = uchar(type | value);
        return at + 1;
    }
    if (value <= 0xFF) {
        head[0] = uchar(type | 24);
        head[1] = uchar(value);
        return at + 2;
    }
    if (value <= 0xFFFF) {
        head[0] = uchar(type | 25);
        qToBigEndian<quint16>(quint16(value), head + 1);
        return at + 3;
    }
    if (value <= 0xFFFFFFFFu) {
        head[0] = uchar(type | 26);
        qToBigEndian<quint32>(quint32(value), head + 1);
        return at + 5;
    }
    head[0] = uchar(type | 27);
    qToBigEndian<quint64>(value, head + 1);
    return at + 9;
}

void appendHead(QByteArray& out, Major major, quint64 value)
{
    char head[9];
    out.append(head, writeHead(head, major, value) - head);
}

void appendKey(QByteArray& out, QLatin1StringView key)
{
    appendHead(out, Major::textString, quint64(key.size()));
    out.append(key.data(), key.size());
}

// A reason why stored bytes are not a readable document.
struct DecodeError
{
    QString reason;
};

template <typename T> using Decoded = std::variant<T, DecodeError>;

// The one CBOR item of `data`, with nothing after it.
std::optional<QCborValue> readDocument(const QByteArray& data)
{
    QCborStreamReader reader(data);
    const QCborValue value = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError || reader.currentOffset() != data.size())
        return std::nullopt;
    return value;
}

// The inflated content, or none when the size header is impossible or the stream is damaged.
std::optional<QByteArray> uncompressed(const QByteArray& compressed)
{
    if (compressed.size() <= 4)
        return std::nullopt;
    const auto* header = reinterpret_cast<const uchar*>(compressed.constData());
    const quint32 size = quint32(header[0]) << 24 | quint32(header[1]) << 16 | quint32(header[2]) << 8 | header[3];
    if (size == 0 || qint64(size) > qint64(compressed.size() - 4) * maximumInflation)
        return std::nullopt;
    QByteArray content = qUncompress(compressed);
    if (content.size() != qsizetype(size))
        return std::nullopt;
    return content;
}

Decoded<AttributedString> decodeText(const QByteArray& data)
{
    QString reason;
    const std::optional<RichTextCodec::StoredNotes> stored = RichTextCodec::readStored(data, &reason);
    if (!stored)
        return DecodeError {reason};
    QList<QVariantMap> sets;
    for (const QCborValue& set : stored->attributeSets) {
        std::optional<QVariantMap> attributes = RichTextCodec::decodeAttributeSet(set);
        if (!attributes)
            return DecodeError {QStringLiteral("unreadable attribute value")};
        sets.append(std::move(*attributes));
    }
    // Each run is appended as it is read, without a text of its own made for it: long notes hold
    // hundreds of thousands of runs.
    AttributedString result;
    const QStringView text(stored->text);
    qsizetype position = 0;
    for (const RichTextCodec::StoredRun& run : stored->runs) {
        result.append(text.mid(position, run.length), sets.at(run.set));
        position += run.length;
    }
    return result;
}

// Notes read in one pass over their stored bytes, as the store reader takes them apart, without
// a tree of their whole document built first: building it cost long notes more than half of their
// decoding. Nothing where the reader or a set refuses them: decodeText() then says why.
std::optional<AttributedString> decodeInOnePass(const QByteArray& data)
{
    RichTextCodec::StoredReader reader;
    QString reason;
    const RichTextCodec::StoredReader::Parts* parts = reader.read(data, &reason);
    if (!parts)
        return std::nullopt;
    QList<QVariantMap> sets;
    sets.reserve(parts->attributeSets.size());
    for (const QByteArrayView bytes : parts->attributeSets) {
        std::optional<QVariantMap> attributes = RichTextCodec::decodeAttributeSet(bytes);
        if (!attributes)
            return std::nullopt;
        sets.append(std::move(*attributes));
    }
    QList<std::pair<qsizetype, qsizetype>> runs;
    runs.reserve(parts->runs.size());
    for (const RichTextCodec::StoredRun& run : parts->runs)
        runs.append({run.length, run.set});
    return AttributedString::fromRuns(parts->text, sets, runs);
}

} // namespace

QByteArray RichTextCodec::encode(const AttributedString& text)
{
    return Encoder().encode(text);
}

std::optional<QByteArray> RichTextCodec::encodeAttributeSet(const QVariantMap& attributes)
{
    const std::optional<QCborMap> encoded = encodeAttributes(attributes, false);
    return encoded ? std::optional<QByteArray>(QCborValue(*encoded).toCbor()) : std::nullopt;
}

RichTextCodec::Encoder::Encoder()
    : m_stream(std::make_unique<z_stream_s>())
{
    // The settings of qCompress's default level, so that stored bytes do not change.
    if (deflateInit(m_stream.get(), Z_DEFAULT_COMPRESSION) != Z_OK)
        m_stream.reset();
}

RichTextCodec::Encoder::~Encoder()
{
    if (m_stream)
        deflateEnd(m_stream.get());
}

void RichTextCodec::Encoder::compress(const QByteArray& data)
{
    if (!m_stream || data.isEmpty()) {
        m_compressed = qCompress(data);
        return;
    }
    z_stream& stream = *m_stream;
    // deflateInit leaves the stream reset: resetting it again would clear its hash table a second
    // time, which costs a note encoded alone more than a quarter of its compressing.
    if (m_streamUsed)
        deflateReset(&stream);
    m_streamUsed = true;
    const uLong bound = deflateBound(&stream, uLong(data.size()));
    m_compressed.resize(qsizetype(bound) + 4);
    qToBigEndian<quint32>(quint32(data.size()), m_compressed.data());
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(m_compressed.data() + 4);
    stream.avail_out = uInt(bound);
    // The bound holds the whole stream, so one call finishes it.
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        m_compressed = qCompress(data);
        return;
    }
    m_compressed.resize(qsizetype(stream.total_out) + 4);
}

QByteArray RichTextCodec::Encoder::encode(const AttributedString& text)
{
    // Notes reuse a handful of line styles, so each distinct attribute set is stored once and
    // runs refer to it by index.
    QList<QVariantMap> sets;
    QList<QByteArray> attributeSets;
    QList<StoredRun> runs;
    qsizetype last = -1;
    text.enumerateAttributes(TextRange {0, text.length()}, [&](const QVariantMap& attributes, TextRange range) {
        // Runs mostly hold the very map of a set met before (the last one or another of the
        // handful): finding it so spares comparing values. Sets are unequal to each other, so the
        // set found is the one comparing would find.
        qsizetype index = -1;
        if (last >= 0 && sets.at(last).isSharedWith(attributes)) {
            index = last;
        } else {
            for (qsizetype i = 0; i < sets.size() && index < 0; ++i) {
                if (sets.at(i).isSharedWith(attributes))
                    index = i;
            }
            if (index < 0)
                index = sets.indexOf(attributes);
        }
        if (index < 0) {
            index = sets.size();
            sets.append(attributes);
            attributeSets.append(QCborValue(*encodeAttributes(attributes, true)).toCbor());
        }
        last = index;
        runs.append(StoredRun {range.length, index});
    });
    QList<const QByteArray*> setsGiven;
    setsGiven.reserve(attributeSets.size());
    for (const QByteArray& set : std::as_const(attributeSets))
        setsGiven.append(&set);
    return encode(text.string(), setsGiven, runs);
}

QByteArray RichTextCodec::Encoder::encode(
    const QString& text, std::span<const QByteArray* const> attributeSets, std::span<const StoredRun> runs)
{
    // {"attributes": [sets], "runs": [length, set, ...], "string": UTF-16 bytes}
    // The text comes last, so that its first lines can be read without inflating the rest of it
    // (StoredReader::readStart); readers take the keys in any order. It travels as its UTF-16 code
    // units, little-endian, so that every position survives, even that of a lone surrogate,
    // which UTF-8 cannot carry.
    QByteArray& content = m_content;
    content.resize(0);
    appendHead(content, Major::map, 3);
    appendKey(content, attributesKey);
    appendHead(content, Major::array, quint64(attributeSets.size()));
    for (const QByteArray* set : attributeSets)
        content.append(*set);
    appendKey(content, runsKey);
    appendHead(content, Major::array, quint64(runs.size()) * 2);
    // Written in place: appending each of hundreds of thousands of heads cost more than the rest of
    // the content.
    const qsizetype runsAt = content.size();
    content.resize(runsAt + qsizetype(runs.size()) * 2 * 9);
    char* const runsStart = content.data() + runsAt;
    char* at = runsStart;
    for (const StoredRun& run : runs) {
        at = writeHead(at, Major::unsignedInteger, quint64(run.length));
        at = writeHead(at, Major::unsignedInteger, quint64(run.set));
    }
    content.resize(runsAt + (at - runsStart));
    appendKey(content, stringKey);
    appendHead(content, Major::byteString, quint64(text.size()) * 2);
    const qsizetype textAt = content.size();
    content.resize(textAt + text.size() * 2);
    qToLittleEndian<quint16>(text.utf16(), text.size(), content.data() + textAt);
    compress(content);

    // The self-described document {"version": currentVersion, "content": compressed}.
    QByteArray head;
    head.reserve(32);
    appendHead(head, Major::tag, quint64(selfDescribeTag));
    appendHead(head, Major::map, 2);
    appendKey(head, versionKey);
    appendHead(head, Major::unsignedInteger, currentVersion);
    appendKey(head, contentKey);
    appendHead(head, Major::byteString, quint64(m_compressed.size()));
    QByteArray stored(head.size() + m_compressed.size(), Qt::Uninitialized);
    std::memcpy(stored.data(), head.constData(), size_t(head.size()));
    std::memcpy(stored.data() + head.size(), m_compressed.constData(), size_t(m_compressed.size()));
    return stored;
}

std::optional<AttributedString> RichTextCodec::decode(const QByteArray& data)
{
    if (std::optional<AttributedString> notes = decodeInOnePass(data))
        return notes;
    Decoded<AttributedString> decoded = decodeText(data);
    if (const DecodeError* error = std::get_if<DecodeError>(&decoded)) {
        ConsoleLog::write(QStringLiteral("Stored notes are unreadable (%1); they read as no notes").arg(error->reason));
        return std::nullopt;
    }
    return std::get<AttributedString>(std::move(decoded));
}

AttributedString RichTextCodec::DecodedParts::notes(TextRange range) const
{
    // As decode() builds them, run by run, over the range only.
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, text.size());
    const qsizetype end
        = std::clamp<qsizetype>(qsizetype(range.location) + std::max(range.length, 0), start, text.size());
    AttributedString result;
    qsizetype position = 0;
    for (const StoredRun& run : runs) {
        const qsizetype from = std::max(position, start);
        const qsizetype to = std::min(position + run.length, end);
        if (from < to)
            result.append(QStringView(text).sliced(from, to - from), attributeSets.at(run.set));
        position += run.length;
        if (position >= end)
            break;
    }
    return result;
}

std::optional<RichTextCodec::DecodedParts> RichTextCodec::decodeParts(
    const QByteArray& data, qsizetype wanted, bool checkRest)
{
    StoredReader reader;
    QString reason;
    qsizetype length = 0;
    if (const StoredReader::Parts* parts = reader.readStart(data, wanted, &length, &reason, checkRest)) {
        DecodedParts decoded {parts->text, {}, parts->runs, length, reader.wholeChecked()};
        decoded.attributeSets.reserve(parts->attributeSets.size());
        for (const QByteArrayView bytes : parts->attributeSets) {
            std::optional<QVariantMap> attributes = decodeAttributeSet(bytes);
            if (!attributes)
                break;
            decoded.attributeSets.append(std::move(*attributes));
        }
        if (decoded.attributeSets.size() == parts->attributeSets.size())
            return decoded;
    }
    // Whatever is not read so is left to decode(), which says why it reads no notes.
    const std::optional<AttributedString> whole = decode(data);
    if (!whole)
        return std::nullopt;
    const int taken = int(std::min<qsizetype>(wanted, whole->length()));
    DecodedParts decoded {whole->string().left(taken), {}, {}, whole->length()};
    whole->enumerateAttributes(TextRange {0, taken}, [&](const QVariantMap& attributes, TextRange run) {
        decoded.runs.append(StoredRun {run.length, decoded.attributeSets.size()});
        decoded.attributeSets.append(attributes);
    });
    return decoded;
}

bool RichTextCodec::checkWhole(const QByteArray& data, QString* reason)
{
    // As decodeParts() reads them, checked whole, none of the text built.
    StoredReader reader;
    qsizetype length = 0;
    if (const StoredReader::Parts* parts = reader.readStart(data, 0, &length, reason)) {
        const auto readable = [](QByteArrayView bytes) { return decodeAttributeSet(bytes).has_value(); };
        if (std::all_of(parts->attributeSets.cbegin(), parts->attributeSets.cend(), readable))
            return true;
    }
    // Whatever is not read so is left to decode(), which says why.
    Decoded<AttributedString> decoded = decodeText(data);
    if (const DecodeError* error = std::get_if<DecodeError>(&decoded)) {
        *reason = error->reason;
        return false;
    }
    return true;
}

std::optional<RichTextCodec::StoredNotes> RichTextCodec::readStored(const QByteArray& data, QString* reason)
{
    const auto fail = [reason](const QString& why) {
        *reason = why;
        return std::nullopt;
    };
    const std::optional<QCborValue> document = readDocument(data);
    if (!document)
        return fail(QStringLiteral("not a CBOR document"));
    if (document->tag() != selfDescribeTag || !document->taggedValue().isMap())
        return fail(QStringLiteral("not a rich-text document"));
    const QCborMap root = document->taggedValue().toMap();

    const QCborValue version = root.value(versionKey);
    if (!version.isInteger())
        return fail(QStringLiteral("no version"));
    if (version.toInteger() > currentVersion)
        return fail(QStringLiteral("version %1 is newer than this program reads").arg(version.toInteger()));
    if (version.toInteger() != currentVersion)
        return fail(QStringLiteral("unknown version %1").arg(version.toInteger()));

    const QCborValue compressed = root.value(contentKey);
    if (!compressed.isByteArray() || root.size() != 2)
        return fail(QStringLiteral("malformed document"));
    const std::optional<QByteArray> inflated = uncompressed(compressed.toByteArray());
    const std::optional<QCborValue> content = inflated ? readDocument(*inflated) : std::nullopt;
    if (!content || !content->isMap())
        return fail(QStringLiteral("unreadable content"));
    const QCborMap body = content->toMap();

    const QCborValue string = body.value(stringKey);
    const QCborValue attributeSets = body.value(attributesKey);
    const QCborValue runs = body.value(runsKey);
    std::optional<QString> text = string.isByteArray() ? textFromUtf16Bytes(string.toByteArray()) : std::nullopt;
    if (!text || !attributeSets.isArray() || !runs.isArray() || body.size() != 3)
        return fail(QStringLiteral("malformed content"));

    StoredNotes stored {std::move(*text), attributeSets.toArray(), {}};
    // Runs are pairs of a length and an index into the attribute sets.
    const QCborArray pairs = runs.toArray();
    if (pairs.size() % 2 != 0)
        return fail(QStringLiteral("malformed run"));
    stored.runs.reserve(pairs.size() / 2);
    qint64 position = 0;
    for (qsizetype i = 0; i < pairs.size(); i += 2) {
        const QCborValue length = pairs.at(i);
        const QCborValue set = pairs.at(i + 1);
        if (!length.isInteger() || !set.isInteger())
            return fail(QStringLiteral("malformed run"));
        if (length.toInteger() <= 0 || length.toInteger() > stored.text.size() - position)
            return fail(QStringLiteral("run outside the text"));
        if (set.toInteger() < 0 || set.toInteger() >= stored.attributeSets.size())
            return fail(QStringLiteral("run without attributes"));
        stored.runs.append(StoredRun {qsizetype(length.toInteger()), qsizetype(set.toInteger())});
        position += length.toInteger();
    }
    if (position != stored.text.size())
        return fail(QStringLiteral("runs do not cover the text"));
    return stored;
}

std::optional<QVariantMap> RichTextCodec::decodeAttributeSet(QByteArrayView storedSet)
{
    QCborStreamReader cbor(storedSet.data(), storedSet.size());
    const QCborValue set = QCborValue::fromCbor(cbor);
    if (cbor.lastError() != QCborError::NoError || cbor.currentOffset() != storedSet.size())
        return std::nullopt;
    return decodeAttributeSet(set);
}

std::optional<QVariantMap> RichTextCodec::decodeAttributeSet(const QCborValue& set)
{
    return set.isMap() ? decodeMap(set.toMap(), 0) : std::nullopt;
}

QByteArray RichTextCodec::encodeDictionary(const QVariantMap& dictionary)
{
    const std::optional<QCborValue> encoded = encodeMap(dictionary, 0);
    return encoded ? encoded->toCbor() : QByteArray();
}

std::optional<QVariantMap> RichTextCodec::decodeDictionary(const QByteArray& data)
{
    const std::optional<QCborValue> document = readDocument(data);
    if (!document || !document->isMap())
        return std::nullopt;
    return decodeMap(document->toMap(), 0);
}
