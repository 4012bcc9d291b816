#include "PelorinsKit/notes/RichTextCodec.h"

#include "PelorinsKit/notes/Adler32.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/ParagraphStyle.h"
#include "PelorinsKit/notes/TextAttachment.h"
#include "Platform/core/ConsoleLog.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QUrl>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <variant>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Values of our own types travel as CBOR's "serialised object" tag: [type name, arguments...].
constexpr QCborTag objectTag = QCborTag(27);
constexpr QCborTag selfDescribeTag = QCborTag(55799);
// Link dictionaries nest a little (calendar data inside the link); nothing legitimate nests deep.
constexpr int maximumDepth = 16;

// Deflate never expands more than about 1032 to 1, so a size header beyond that ratio is corrupt
// and is refused before anything is allocated for it.
constexpr qsizetype maximumInflation = 1032;

constexpr QLatin1StringView versionKey("version");
constexpr QLatin1StringView contentKey("content");
constexpr QLatin1StringView stringKey("string");
constexpr QLatin1StringView attributesKey("attributes");
constexpr QLatin1StringView runsKey("runs");

const QString colourType = QStringLiteral("QColor");
const QString labelColourType = QStringLiteral("labelColor");
const QString fontType = QStringLiteral("QFont");
const QString paragraphStyleType = QStringLiteral("ParagraphStyle");
const QString attachmentType = QStringLiteral("TextAttachment");

const QString alignmentField = QStringLiteral("alignment");

// The numeric fields of a paragraph style, by their stored names.
struct ParagraphField
{
    QString name;
    double ParagraphStyle::*member;
};

const QList<ParagraphField>& paragraphFields()
{
    static const QList<ParagraphField> fields {
        {QStringLiteral("paragraphSpacing"), &ParagraphStyle::paragraphSpacing},
        {QStringLiteral("paragraphSpacingBefore"), &ParagraphStyle::paragraphSpacingBefore},
        {QStringLiteral("firstLineHeadIndent"), &ParagraphStyle::firstLineHeadIndent},
        {QStringLiteral("headIndent"), &ParagraphStyle::headIndent},
        {QStringLiteral("tailIndent"), &ParagraphStyle::tailIndent},
        {QStringLiteral("minimumLineHeight"), &ParagraphStyle::minimumLineHeight},
        {QStringLiteral("maximumLineHeight"), &ParagraphStyle::maximumLineHeight},
        {QStringLiteral("lineHeightMultiple"), &ParagraphStyle::lineHeightMultiple},
    };
    return fields;
}

std::optional<QString> textFromUtf16Bytes(const QByteArray& bytes)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QString text(bytes.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<quint16>(bytes.constData(), text.size(), text.data());
    return text;
}

QCborValue object(const QString& type, QCborArray arguments = {})
{
    arguments.prepend(type);
    return QCborValue(objectTag, arguments);
}

// Encoding -------------------------------------------------------------------------------------

std::optional<QCborValue> encodeValue(const QVariant& value, int depth);

std::optional<QCborValue> encodeMap(const QVariantMap& map, int depth)
{
    QCborMap result;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        std::optional<QCborValue> encoded = encodeValue(it.value(), depth + 1);
        if (!encoded)
            return std::nullopt;
        result.insert(it.key(), *encoded);
    }
    return QCborValue(result);
}

QCborValue encodeColour(const QColor& colour)
{
    if (colour == normalTypingColour())
        return object(labelColourType);
    if (!colour.isValid())
        return object(colourType);
    const QRgba64 rgba = colour.rgba64();
    return object(colourType, {rgba.red(), rgba.green(), rgba.blue(), rgba.alpha()});
}

QCborValue encodeParagraphStyle(const ParagraphStyle& style)
{
    QCborMap fields;
    if (style.alignment != ParagraphStyle().alignment)
        fields.insert(alignmentField, qint64(style.alignment.toInt()));
    for (const ParagraphField& field : paragraphFields()) {
        if (style.*field.member != 0)
            fields.insert(field.name, style.*field.member);
    }
    return object(paragraphStyleType, {fields});
}

QCborValue encodeAttachment(const TextAttachment& attachment)
{
    QCborArray arguments {attachment.fileType, attachment.contents};
    if (attachment.fileWrapper)
        arguments << attachment.fileWrapper->filename << attachment.fileWrapper->contents;
    return object(attachmentType, arguments);
}

std::optional<QCborValue> encodeValue(const QVariant& value, int depth)
{
    if (depth > maximumDepth)
        return std::nullopt;
    const int type = value.typeId();
    switch (type) {
    case QMetaType::QString:
        return QCborValue(value.toString());
    case QMetaType::Bool:
        return QCborValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
        return QCborValue(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QCborValue(value.toDouble());
    case QMetaType::QByteArray:
        return QCborValue(value.toByteArray());
    case QMetaType::QDateTime:
        if (!value.toDateTime().isValid())
            return std::nullopt;
        return QCborValue(value.toDateTime());
    case QMetaType::QUrl:
        return QCborValue(value.toUrl());
    case QMetaType::QVariantMap:
        return encodeMap(value.toMap(), depth);
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QCborArray result;
        for (const QVariant& element : value.toList()) {
            std::optional<QCborValue> encoded = encodeValue(element, depth + 1);
            if (!encoded)
                return std::nullopt;
            result.append(*encoded);
        }
        return QCborValue(result);
    }
    case QMetaType::QColor:
        return encodeColour(value.value<QColor>());
    case QMetaType::QFont:
        return object(fontType, {value.value<QFont>().toString()});
    default:
        break;
    }
    if (type == qMetaTypeId<ParagraphStyle>())
        return encodeParagraphStyle(value.value<ParagraphStyle>());
    if (type == qMetaTypeId<TextAttachment>())
        return encodeAttachment(value.value<TextAttachment>());
    return std::nullopt;
}

// Values without a stored form are left out with a console line when `lenient`; otherwise they
// make the whole set unstorable.
std::optional<QCborMap> encodeAttributes(const QVariantMap& attributes, bool lenient)
{
    QCborMap encoded;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        const std::optional<QCborValue> value = encodeValue(it.value(), 0);
        if (value) {
            encoded.insert(it.key(), *value);
            continue;
        }
        if (!lenient)
            return std::nullopt;
        ConsoleLog::write(QStringLiteral("Notes attribute %1 has a value of type %2 that cannot be stored")
                              .arg(it.key(), QString::fromLatin1(it.value().typeName())));
    }
    return encoded;
}

// The document is written by hand, byte for byte as QCborValue writes it (heads in their
// shortest form, maps of definite length in insertion order): building a QCborValue tree for
// each note cost more than compressing it.
enum class Major : quint8 { unsignedInteger = 0, byteString = 2, textString = 3, array = 4, map = 5, tag = 6 };

void appendHead(QByteArray& out, Major major, quint64 value)
{
    const auto type = quint8(quint8(major) << 5);
    uchar head[9];
    qsizetype size = 1;
    if (value < 24) {
        head[0] = uchar(type | value);
    } else if (value <= 0xFF) {
        head[0] = uchar(type | 24);
        head[1] = uchar(value);
        size = 2;
    } else if (value <= 0xFFFF) {
        head[0] = uchar(type | 25);
        qToBigEndian<quint16>(quint16(value), head + 1);
        size = 3;
    } else if (value <= 0xFFFFFFFFu) {
        head[0] = uchar(type | 26);
        qToBigEndian<quint32>(quint32(value), head + 1);
        size = 5;
    } else {
        head[0] = uchar(type | 27);
        qToBigEndian<quint64>(value, head + 1);
        size = 9;
    }
    out.append(reinterpret_cast<const char*>(head), size);
}

void appendKey(QByteArray& out, QLatin1StringView key)
{
    appendHead(out, Major::textString, quint64(key.size()));
    out.append(key.data(), key.size());
}

// Decoding -------------------------------------------------------------------------------------

// A reason why stored bytes are not a readable document.
struct DecodeError
{
    QString reason;
};

template <typename T> using Decoded = std::variant<T, DecodeError>;

std::optional<QVariant> decodeValue(const QCborValue& value, int depth);

std::optional<QVariantMap> decodeMap(const QCborMap& map, int depth)
{
    QVariantMap result;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!it.key().isString())
            return std::nullopt;
        std::optional<QVariant> decoded = decodeValue(it.value(), depth + 1);
        if (!decoded)
            return std::nullopt;
        result.insert(it.key().toString(), *decoded);
    }
    return result;
}

std::optional<double> finiteNumber(const QCborValue& value)
{
    if (!value.isInteger() && !value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<QVariant> decodeColour(const QCborArray& arguments)
{
    if (arguments.size() == 1)
        return QVariant(QColor());
    if (arguments.size() != 5)
        return std::nullopt;
    quint16 components[4];
    for (int i = 0; i < 4; ++i) {
        const QCborValue component = arguments.at(i + 1);
        if (!component.isInteger() || component.toInteger() < 0 || component.toInteger() > 0xFFFF)
            return std::nullopt;
        components[i] = quint16(component.toInteger());
    }
    return QVariant(QColor(QRgba64::fromRgba64(components[0], components[1], components[2], components[3])));
}

std::optional<QVariant> decodeParagraphStyle(const QCborArray& arguments)
{
    if (arguments.size() != 2 || !arguments.at(1).isMap())
        return std::nullopt;
    const QCborMap fields = arguments.at(1).toMap();
    ParagraphStyle style;
    qsizetype known = 0;
    if (fields.contains(alignmentField)) {
        const QCborValue alignment = fields.value(alignmentField);
        if (!alignment.isInteger() || alignment.toInteger() < 0 || alignment.toInteger() > 0xFFFF)
            return std::nullopt;
        style.alignment = Qt::Alignment(int(alignment.toInteger()));
        ++known;
    }
    for (const ParagraphField& field : paragraphFields()) {
        if (!fields.contains(field.name))
            continue;
        const std::optional<double> number = finiteNumber(fields.value(field.name));
        if (!number)
            return std::nullopt;
        style.*field.member = *number;
        ++known;
    }
    if (known != fields.size())
        return std::nullopt;
    return QVariant::fromValue(style);
}

std::optional<QVariant> decodeAttachment(const QCborArray& arguments)
{
    if ((arguments.size() != 3 && arguments.size() != 5) || !arguments.at(1).isString()
        || !arguments.at(2).isByteArray())
        return std::nullopt;
    TextAttachment attachment;
    attachment.fileType = arguments.at(1).toString();
    attachment.contents = arguments.at(2).toByteArray();
    if (arguments.size() == 5) {
        if (!arguments.at(3).isString() || !arguments.at(4).isByteArray())
            return std::nullopt;
        attachment.fileWrapper
            = TextAttachment::FileWrapper {arguments.at(3).toString(), arguments.at(4).toByteArray()};
    }
    return QVariant::fromValue(attachment);
}

std::optional<QVariant> decodeObject(const QCborValue& tagged)
{
    if (tagged.tag() != objectTag || !tagged.taggedValue().isArray())
        return std::nullopt;
    const QCborArray arguments = tagged.taggedValue().toArray();
    if (arguments.isEmpty() || !arguments.at(0).isString())
        return std::nullopt;
    const QString type = arguments.at(0).toString();
    if (type == labelColourType && arguments.size() == 1)
        return QVariant(normalTypingColour());
    if (type == colourType)
        return decodeColour(arguments);
    if (type == fontType && arguments.size() == 2 && arguments.at(1).isString()) {
        QFont font;
        if (!font.fromString(arguments.at(1).toString()))
            return std::nullopt;
        return QVariant(font);
    }
    if (type == paragraphStyleType)
        return decodeParagraphStyle(arguments);
    if (type == attachmentType)
        return decodeAttachment(arguments);
    return std::nullopt;
}

std::optional<QVariant> decodeValue(const QCborValue& value, int depth)
{
    if (depth > maximumDepth)
        return std::nullopt;
    if (value.isString())
        return QVariant(value.toString());
    if (value.isBool())
        return QVariant(value.toBool());
    if (value.isInteger()) {
        const qint64 number = value.toInteger();
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return QVariant(int(number));
        return QVariant(qlonglong(number));
    }
    if (value.isDouble())
        return QVariant(value.toDouble());
    if (value.isByteArray())
        return QVariant(value.toByteArray());
    if (value.isDateTime()) {
        const QDateTime dateTime = value.toDateTime();
        return dateTime.isValid() ? std::optional<QVariant>(dateTime) : std::nullopt;
    }
    if (value.isUrl())
        return QVariant(value.toUrl());
    if (value.isMap()) {
        std::optional<QVariantMap> map = decodeMap(value.toMap(), depth);
        return map ? std::optional<QVariant>(*map) : std::nullopt;
    }
    if (value.isArray()) {
        QVariantList list;
        for (const QCborValue& element : value.toArray()) {
            std::optional<QVariant> decoded = decodeValue(element, depth + 1);
            if (!decoded)
                return std::nullopt;
            list.append(*decoded);
        }
        return QVariant(list);
    }
    if (value.isTag())
        return decodeObject(value);
    return std::nullopt;
}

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
    AttributedString result;
    qsizetype position = 0;
    for (const RichTextCodec::StoredRun& run : stored->runs) {
        result.append(AttributedString(stored->text.mid(position, run.length), sets.at(run.set)));
        position += run.length;
    }
    return result;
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
    text.enumerateAttributes(TextRange {0, text.length()}, [&](const QVariantMap& attributes, TextRange range) {
        qsizetype index = sets.indexOf(attributes);
        if (index < 0) {
            index = sets.size();
            sets.append(attributes);
            attributeSets.append(QCborValue(*encodeAttributes(attributes, true)).toCbor());
        }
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
    for (const StoredRun& run : runs) {
        appendHead(content, Major::unsignedInteger, quint64(run.length));
        appendHead(content, Major::unsignedInteger, quint64(run.set));
    }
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

std::optional<RichTextCodec::DecodedParts> RichTextCodec::decodeParts(const QByteArray& data, qsizetype wanted)
{
    StoredReader reader;
    QString reason;
    qsizetype length = 0;
    if (const StoredReader::Parts* parts = reader.readStart(data, wanted, &length, &reason)) {
        DecodedParts decoded {parts->text, {}, parts->runs, length};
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

namespace {

// What every stored document starts with, as the encoder writes it: the self-describe tag, a map
// of two, "version": 1, and the key of the compressed content, whose byte string ends the document.
constexpr char usualDocumentStart[] = "\xD9\xD9\xF7\xA2\x67version\x01\x67"
                                      "content";

// Items of the stored content read straight from its bytes: each starts with a head giving its
// major type and a number (a length, a count or a value). Only definite lengths are read; anything
// else is left to readStored().
class ContentBytes
{
public:
    explicit ContentBytes(QByteArrayView data)
        : m_data(data)
    {
    }

    qsizetype offset() const { return m_offset; }
    bool atEnd() const { return m_offset == m_data.size(); }

    // The number of the head of the given major type at the current offset, which then follows it.
    std::optional<quint64> head(int major)
    {
        if (m_offset >= m_data.size() || uchar(m_data[m_offset]) >> 5 != major)
            return std::nullopt;
        return number();
    }

    // `count` runs of notes as pairs of unsigned integers, a length and a set, each checked to
    // have a length within the text of `textSize` left and one of `sets`: into `runs` those that
    // start before `wanted` (`runs` has room for them), and the text they all cover. Notes of many
    // styled words have hundreds of thousands of them, their usual lengths and sets below 24
    // taking a byte each: such pairs are read at once.
    std::optional<qsizetype> runs(
        quint64 count, RichTextCodec::StoredRun* runs, qsizetype textSize, quint64 sets, qsizetype wanted)
    {
        const auto* bytes = reinterpret_cast<const uchar*>(m_data.data());
        const qsizetype size = m_data.size();
        qsizetype position = 0;
#if defined(__SSE2__)
        // Runs past those kept are only checked, eight usual pairs at once: each number below
        // 24, each length above 0 and each set one of `sets`, the lengths summed.
        const __m128i zero = _mm_setzero_si128();
        const __m128i largest = _mm_set1_epi8(char(23));
        const __m128i largestSet = _mm_set1_epi8(char(std::clamp<quint64>(sets, 1, 24) - 1));
        const __m128i lengths = _mm_set1_epi16(0x00FF);
#endif
        for (quint64 i = 0; i < count; ++i) {
#if defined(__SSE2__)
            if (position >= wanted && sets > 0 && count - i >= 8 && size - m_offset >= 16
                && textSize - position >= 8 * 23) {
                const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + m_offset));
                const int usual = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(pairs, largest), largest));
                const int empty = _mm_movemask_epi8(_mm_cmpeq_epi8(pairs, zero));
                const int known = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(pairs, largestSet), largestSet));
                // Lengths are the even bytes, sets the odd ones.
                if (usual == 0xFFFF && (empty & 0x5555) == 0 && (known & 0xAAAA) == 0xAAAA) {
                    const __m128i sums = _mm_sad_epu8(_mm_and_si128(pairs, lengths), zero);
                    position += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
                    m_offset += 16;
                    i += 7;
                    continue;
                }
            }
#endif
            quint64 length = 0;
            quint64 set = 0;
            if (m_offset + 2 <= size && bytes[m_offset] < 24 && bytes[m_offset + 1] < 24) {
                length = bytes[m_offset];
                set = bytes[m_offset + 1];
                m_offset += 2;
            } else {
                const std::optional<quint64> head = this->head(0);
                const std::optional<quint64> next = head ? this->head(0) : std::nullopt;
                if (!next)
                    return std::nullopt;
                length = *head;
                set = *next;
            }
            if (length == 0 || length > quint64(textSize - position) || set >= sets)
                return std::nullopt;
            if (position < wanted)
                runs[i] = RichTextCodec::StoredRun {qsizetype(length), qsizetype(set)};
            position += qsizetype(length);
        }
        return position;
    }

    // The bytes of a definite string of the given major type.
    std::optional<QByteArrayView> string(int major)
    {
        const std::optional<quint64> length = head(major);
        if (!length || *length > quint64(m_data.size() - m_offset))
            return std::nullopt;
        const QByteArrayView bytes = m_data.sliced(m_offset, qsizetype(*length));
        m_offset += qsizetype(*length);
        return bytes;
    }

    void skipBytes(qsizetype count) { m_offset += count; }

    bool key(QByteArrayView expected)
    {
        const std::optional<QByteArrayView> text = string(3);
        return text && *text == expected;
    }

    // Passes over one whole item, nested ones included.
    bool skip(int depth = 0)
    {
        if (m_offset >= m_data.size() || depth > maximumDepth)
            return false;
        const int major = uchar(m_data[m_offset]) >> 5;
        const std::optional<quint64> value = number();
        if (!value)
            return false;
        switch (major) {
        case 2:
        case 3:
            if (*value > quint64(m_data.size() - m_offset))
                return false;
            m_offset += qsizetype(*value);
            return true;
        case 4:
        case 5: {
            // Every item takes a byte at least, which bounds a count before it is trusted.
            if (*value > quint64(m_data.size() - m_offset))
                return false;
            const quint64 items = *value * (major == 5 ? 2 : 1);
            for (quint64 i = 0; i < items; ++i) {
                if (!skip(depth + 1))
                    return false;
            }
            return true;
        }
        case 6:
            return skip(depth + 1);
        default:
            return true;
        }
    }

private:
    std::optional<quint64> number()
    {
        const uchar info = uchar(m_data[m_offset]) & 0x1F;
        if (info < 24) {
            ++m_offset;
            return info;
        }
        if (info > 27)
            return std::nullopt;
        const qsizetype size = qsizetype(1) << (info - 24);
        if (m_data.size() - m_offset < 1 + size)
            return std::nullopt;
        quint64 value = 0;
        for (qsizetype i = 1; i <= size; ++i)
            value = value << 8 | uchar(m_data[m_offset + i]);
        m_offset += 1 + size;
        return value;
    }

    QByteArrayView m_data;
    qsizetype m_offset = 0;
};

} // namespace

RichTextCodec::StoredReader::StoredReader()
    : m_stream(std::make_unique<z_stream_s>())
{
    if (inflateInit(m_stream.get()) != Z_OK)
        m_stream.reset();
}

RichTextCodec::StoredReader::~StoredReader()
{
    if (m_stream)
        inflateEnd(m_stream.get());
}

const RichTextCodec::StoredReader::Parts* RichTextCodec::StoredReader::read(const QByteArray& data, QString* reason)
{
    if (readUsual(data, std::numeric_limits<qsizetype>::max()))
        return &m_parts;
    std::optional<StoredNotes> stored = readStored(data, reason);
    if (!stored)
        return nullptr;
    m_unusualSets.clear();
    QList<qsizetype> ends;
    for (const QCborValue& set : std::as_const(stored->attributeSets)) {
        m_unusualSets.append(set.toCbor());
        ends.append(m_unusualSets.size());
    }
    m_parts.attributeSets.clear();
    qsizetype start = 0;
    for (qsizetype end : std::as_const(ends)) {
        m_parts.attributeSets.append(QByteArrayView(m_unusualSets).sliced(start, end - start));
        start = end;
    }
    m_parts.text = std::move(stored->text);
    m_parts.runs = std::move(stored->runs);
    return &m_parts;
}

namespace {

// The content's size from the size header of its compressed bytes, as uncompressed() reads it;
// none where that refuses it.
std::optional<qsizetype> contentSize(QByteArrayView compressed)
{
    if (compressed.size() <= 4)
        return std::nullopt;
    const auto* header = reinterpret_cast<const uchar*>(compressed.data());
    const quint32 size = quint32(header[0]) << 24 | quint32(header[1]) << 16 | quint32(header[2]) << 8 | header[3];
    if (size == 0 || qint64(size) > qint64(compressed.size() - 4) * maximumInflation)
        return std::nullopt;
    return qsizetype(size);
}

// The compressed content of a document as the encoder writes it; none for any other.
std::optional<QByteArrayView> usualCompressedContent(const QByteArray& data)
{
    constexpr qsizetype startSize = sizeof(usualDocumentStart) - 1;
    if (!data.startsWith(QByteArrayView(usualDocumentStart, startSize)))
        return std::nullopt;
    ContentBytes document(QByteArrayView(data).sliced(startSize));
    const std::optional<QByteArrayView> compressed = document.string(2);
    if (!compressed || !document.atEnd())
        return std::nullopt;
    return compressed;
}

// The stream ends with the input, and with the checksum of the content.
bool endsWithChecksumOf(QByteArrayView compressed, const QByteArray& content)
{
    // Taken faster than zlib takes it.
    return qFromBigEndian<quint32>(compressed.data() + compressed.size() - 4) == adler32Of(content);
}


// Keeps only the runs over the first `end` characters, the last one cut there.
void keepRunsOver(QList<RichTextCodec::StoredRun>& runs, qsizetype end)
{
    qsizetype position = 0;
    qsizetype kept = 0;
    for (; kept < runs.size() && position < end; ++kept)
        position += runs.at(kept).length;
    if (kept > 0)
        runs[kept - 1].length -= position - end;
    runs.resize(kept);
}

// The text of the content at the offset, its first `wanted` characters of it taken into `text`:
// the length of the whole text, which may reach past what is `available` of a content of
// `contentSize` bytes. What follows it is passed over only when the content is all there.
std::optional<qsizetype> readText(
    ContentBytes& content, QByteArrayView available, qsizetype contentSize, qsizetype wanted, QString& text)
{
    const std::optional<quint64> bytes = content.head(2);
    if (!bytes || *bytes % 2 != 0 || *bytes > quint64(contentSize - content.offset()))
        return std::nullopt;
    const auto size = qsizetype(*bytes / 2);
    const qsizetype taken = std::min(size, wanted);
    if (content.offset() + taken * 2 > available.size())
        return std::nullopt;
    text.resize(taken);
    qFromLittleEndian<quint16>(available.data() + content.offset(), taken, text.data());
    if (available.size() == contentSize)
        content.skipBytes(qsizetype(*bytes));
    return size;
}

// The attribute sets and the runs of the content at the offset, each run checked against a text
// of `textSize` characters: the runs over the first `wanted` characters are kept. What the runs
// cover, and in `leastNeeded` how far into the content the runs and the text wanted reach at
// least, each of their numbers a byte.
std::optional<qsizetype> readSetsAndRuns(ContentBytes& content, QByteArrayView wholeContent, qsizetype textSize,
    qsizetype wanted, RichTextCodec::StoredReader::Parts& parts, qsizetype& leastNeeded)
{
    if (!content.key("attributes"))
        return std::nullopt;
    const std::optional<quint64> sets = content.head(4);
    if (!sets || *sets > quint64(wholeContent.size()))
        return std::nullopt;
    parts.attributeSets.clear();
    for (quint64 i = 0; i < *sets; ++i) {
        const qsizetype start = content.offset();
        if (!content.skip())
            return std::nullopt;
        parts.attributeSets.append(wholeContent.sliced(start, content.offset() - start));
    }

    if (!content.key("runs"))
        return std::nullopt;
    const std::optional<quint64> numbers = content.head(4);
    if (!numbers || *numbers % 2 != 0 || *numbers > quint64(wholeContent.size()))
        return std::nullopt;
    leastNeeded = content.offset() + qsizetype(*numbers) + 16 + 2 * std::min(wanted, wholeContent.size());
    // Written in place: notes of many styled words have hundreds of thousands of runs. Each run
    // holds a character at least, so the text wanted takes no more runs than characters.
    parts.runs.clear();
    parts.runs.resize(std::min(qsizetype(*numbers / 2), wanted));
    const std::optional<qsizetype> covered
        = content.runs(*numbers / 2, parts.runs.data(), textSize, quint64(parts.attributeSets.size()), wanted);
    if (covered)
        keepRunsOver(parts.runs, std::min(wanted, *covered));
    return covered;
}

} // namespace

const RichTextCodec::StoredReader::Parts* RichTextCodec::StoredReader::readStart(
    const QByteArray& data, qsizetype wanted, qsizetype* length, QString* reason)
{
    if (readUsual(data, wanted)) {
        *length = m_wholeLength;
        return &m_parts;
    }
    if (!read(data, reason))
        return nullptr;
    *length = m_parts.text.size();
    m_parts.text.truncate(wanted);
    keepRunsOver(m_parts.runs, m_parts.text.size());
    return &m_parts;
}

std::pair<qsizetype, qsizetype> RichTextCodec::StoredReader::inflated() const
{
    return {m_stream ? qsizetype(m_stream->total_out) : 0, m_content.size()};
}

bool RichTextCodec::StoredReader::startInflating(QByteArrayView compressed)
{
    const std::optional<qsizetype> size = contentSize(compressed);
    if (!m_stream || !size)
        return false;
    m_content.resize(*size);
    z_stream& stream = *m_stream;
    // The checksum is compared once the whole content is out (endsWithChecksumOf).
    if (inflateReset(&stream) != Z_OK || inflateValidate(&stream, 0) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(compressed.data() + 4));
    stream.avail_in = uInt(compressed.size() - 4);
    stream.next_out = reinterpret_cast<Bytef*>(m_content.data());
    stream.avail_out = 0;
    return true;
}

bool RichTextCodec::StoredReader::inflateTo(qsizetype end)
{
    z_stream& stream = *m_stream;
    const auto out = qsizetype(stream.total_out);
    if (out >= end)
        return true;
    stream.next_out = reinterpret_cast<Bytef*>(m_content.data() + out);
    stream.avail_out = uInt(end - out);
    const int result = inflate(&stream, end == m_content.size() ? Z_FINISH : Z_NO_FLUSH);
    if (end < m_content.size())
        return result == Z_OK && qsizetype(stream.total_out) == end;
    return result == Z_STREAM_END && qsizetype(stream.total_out) == end && stream.avail_in == 0;
}

bool RichTextCodec::StoredReader::readContent(QByteArrayView available, qsizetype wanted)
{
    const bool whole = available.size() == m_content.size();
    ContentBytes content(available);
    const std::optional<quint64> entries = content.head(5);
    if (!entries || *entries != 3)
        return false;
    // {"string": UTF-16 bytes, "attributes": [sets], "runs": [length, set, ...]} as stores written
    // before were, or the text last, as the encoder writes it now.
    ContentBytes textFirst = content;
    if (textFirst.key("string")) {
        content = textFirst;
        const std::optional<qsizetype> size = readText(content, available, m_content.size(), wanted, m_parts.text);
        m_wholeLength = size.value_or(0);
        return size && readSetsAndRuns(content, m_content, *size, wanted, m_parts, m_leastNeeded) == *size
            && content.atEnd();
    }
    const std::optional<qsizetype> covered = readSetsAndRuns(
        content, m_content, std::numeric_limits<qsizetype>::max() / 2, wanted, m_parts, m_leastNeeded);
    if (!covered || !content.key("string"))
        return false;
    const std::optional<qsizetype> size = readText(content, available, m_content.size(), wanted, m_parts.text);
    m_wholeLength = size.value_or(0);
    return size == covered && (!whole || content.atEnd());
}

bool RichTextCodec::StoredReader::readUsual(const QByteArray& data, qsizetype wanted)
{
    const std::optional<QByteArrayView> compressed = usualCompressedContent(data);
    if (!compressed || !startInflating(*compressed))
        return false;
    const qsizetype size = m_content.size();
    // The text taken and a little more, at first: a content written with its text first, as stores
    // written before hold it, is inflated whole; one with the text last is as far as its runs and
    // the text taken reach.
    qsizetype end = wanted >= size / 2 ? size : std::min(size, 4096 + 2 * wanted);
    m_leastNeeded = 0;
    for (;;) {
        if (!inflateTo(end))
            return false;
        const bool whole = end == size;
        if (whole && !endsWithChecksumOf(*compressed, m_content))
            return false;
        const QByteArrayView available(m_content.constData(), end);
        ContentBytes start(available);
        if (!whole && start.head(5) && start.key("string")) {
            end = size;
            continue;
        }
        if (readContent(available, wanted))
            return true;
        if (whole)
            return false;
        end = std::min(size, std::max(end * 2, m_leastNeeded));
    }
}

std::optional<QByteArray> RichTextCodec::withAttributeOverAll(
    const QByteArray& data, const QString& key, const std::optional<QVariant>& value)
{
    return AttributeEditor().withAttributeOverAll(data, key, value);
}

RichTextCodec::AttributeEditor::AttributeEditor() = default;

RichTextCodec::AttributeEditor::~AttributeEditor() = default;

RichTextCodec::AttributeEditor::Set& RichTextCodec::AttributeEditor::set(QByteArrayView bytes)
{
    // Looked up in place: only a set met for the first time is copied.
    const QByteArray key = QByteArray::fromRawData(bytes.data(), bytes.size());
    if (const auto known = m_sets.constFind(key); known != m_sets.cend())
        return **known;
    auto made = std::make_shared<Set>();
    made->attributes = decodeAttributeSet(bytes);
    m_sets.insert(bytes.toByteArray(), made);
    return *made;
}

RichTextCodec::AttributeEditor::Edit* RichTextCodec::AttributeEditor::edit(
    Set& set, const QString& key, const std::optional<QVariant>& value)
{
    const bool valid = value && value->isValid();
    for (Edit& known : set.edits)
        if (known.key == key && known.value.has_value() == valid && (!valid || *known.value == *value))
            return &known;
    QVariantMap attributes = *set.attributes;
    if (valid)
        attributes.insert(key, *value);
    else
        attributes.remove(key);
    // A value unequal to itself (a NaN) makes a set unequal to its copy, which the steps below,
    // comparing the one map kept per set, would not see: such notes are left to decode().
    QVariantMap copy = attributes;
    copy.detach();
    if (!(copy == attributes))
        return nullptr;
    set.edits.push_back(Edit {key, valid ? value : std::nullopt, std::move(attributes), std::nullopt});
    return &set.edits.back();
}

std::optional<QByteArray> RichTextCodec::AttributeEditor::withAttributeOverAll(
    const QByteArray& data, const QString& key, const std::optional<QVariant>& value)
{
    constexpr qsizetype keptSets = 256;
    if (m_sets.size() > keptSets)
        m_sets.clear();
    QString reason;
    const StoredReader::Parts* parts = m_reader.read(data, &reason);
    if (!parts)
        return std::nullopt;
    // Each stored set as decoded and as edited, rather than each run: the text is never cut into
    // runs and built again. A set decode() would refuse leaves the edit to it.
    QList<const QVariantMap*> stored;
    QList<Edit*> edited;
    stored.reserve(parts->attributeSets.size());
    edited.reserve(parts->attributeSets.size());
    for (const QByteArrayView bytes : parts->attributeSets) {
        Set& decoded = set(bytes);
        Edit* made = decoded.attributes ? edit(decoded, key, value) : nullptr;
        if (!made)
            return std::nullopt;
        stored.append(&*decoded.attributes);
        edited.append(made);
    }

    // The runs go through what decode(), the edit and encode() do to them, each run standing for
    // its set by index: decoding joins a run to the one before when their sets are equal, the
    // edit joins equal neighbours from the end, and encoding stores each distinct set once, in
    // the order of its first run. Equal sets are compared as maps, as those steps compare them.
    QList<StoredRun> runs;
    runs.reserve(parts->runs.size());
    for (const StoredRun& run : parts->runs) {
        if (!runs.isEmpty() && *stored.at(runs.last().set) == *stored.at(run.set))
            runs.last().length += run.length;
        else
            runs.append(run);
    }
    for (qsizetype i = runs.size() - 1; i >= 1; --i) {
        if (edited.at(runs.at(i - 1).set)->attributes == edited.at(runs.at(i).set)->attributes) {
            runs[i - 1].length += runs.at(i).length;
            runs.removeAt(i);
        }
    }
    QList<Edit*> distinct;
    QList<const QByteArray*> sets;
    for (StoredRun& run : runs) {
        Edit* set = edited.at(run.set);
        const auto same = [set](const Edit* other) { return other->attributes == set->attributes; };
        qsizetype index = std::find_if(distinct.cbegin(), distinct.cend(), same) - distinct.cbegin();
        if (index == distinct.size()) {
            if (!set->stored)
                set->stored = QCborValue(*encodeAttributes(set->attributes, true)).toCbor();
            distinct.append(set);
            sets.append(&*set->stored);
        }
        run.set = index;
    }
    return m_encoder.encode(parts->text, sets, runs);
}
