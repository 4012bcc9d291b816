/*
 * Converts attribute values between QVariant and CBOR and back, refusing types it has no stored
 * form for. Plain values map to CBOR's own kinds, while colours, fonts, paragraph styles and
 * attachments become a tagged array whose first element names the type. Both directions walk
 * nested maps and lists recursively, counting depth. When any nested element fails, the whole
 * value is nullopt, so a map is never partly stored or partly read. encodeAttributes encodes a
 * note's top-level attributes, and decodeMap reads them back.
 */
#include "PelorinsKit/notes/RichTextCodecValues.h"

#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/ParagraphStyle.h"
#include "PelorinsKit/notes/TextAttachment.h"
#include "Platform/core/ConsoleLog.h"

#include <QCborArray>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QUrl>
#include <cmath>
#include <limits>

using RichTextCodecValues::decodeMap;
using RichTextCodecValues::encodeMap;
using RichTextCodecValues::maximumDepth;

namespace {

// Values of our own types travel as CBOR's "serialised object" tag: [type name, arguments...].
constexpr QCborTag objectTag = QCborTag(27);

// These names are written as the first element of each tagged array and matched exactly when
// decoding, so renaming one makes values already stored unreadable.
const QString colourType = QStringLiteral("QColor");
const QString labelColourType = QStringLiteral("labelColor");
const QString fontType = QStringLiteral("QFont");
const QString paragraphStyleType = QStringLiteral("ParagraphStyle");
const QString attachmentType = QStringLiteral("TextAttachment");

// Alignment is stored as an integer under this key beside the numeric fields, which is why it is
// kept out of the list of doubles below.
const QString alignmentField = QStringLiteral("alignment");

// The numeric fields of a paragraph style, by their stored names.
struct ParagraphField
{
    // Key of this field in the stored map of a paragraph style.
    QString name;
    // The double it reads and writes through .*, in both the encoder and the decoder, so each
    // stored name stays paired with one member.
    double ParagraphStyle::*member;
};

// One static list serves both directions: a field added here is written when non-zero and accepted
// when read, while a stored key missing from it makes decoding refuse the whole style.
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

// Builds tag 27 over [type, arguments...]. Because arguments is taken by value, prepending the
// name leaves the caller's array alone; object(colourType, {r, g, b, a}) gives a five-element
// array.
QCborValue object(const QString& type, QCborArray arguments = {})
{
    arguments.prepend(type);
    return QCborValue(objectTag, arguments);
}

// Encoding -------------------------------------------------------------------------------------

QCborValue encodeColour(const QColor& colour)
{
    // The typing colour is stored by name rather than by components, and decodes to whatever
    // normalTypingColour() returns at that time.
    if (colour == normalTypingColour())
        return object(labelColourType);
    // An invalid colour is the type name alone, a one-element array that decodeColour turns back
    // into QColor().
    if (!colour.isValid())
        return object(colourType);
    // The 16-bit-per-channel form keeps full precision; decodeColour checks each of the four
    // channels against 0..0xFFFF.
    const QRgba64 rgba = colour.rgba64();
    return object(colourType, {rgba.red(), rgba.green(), rgba.blue(), rgba.alpha()});
}

QCborValue encodeParagraphStyle(const ParagraphStyle& style)
{
    QCborMap fields;
    // Only values that differ from a default-constructed style are written: alignment when it
    // differs, and numeric fields when non-zero. A default style is therefore stored as an empty
    // map.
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
    // Three elements with the type name, or five with a file wrapper; decodeAttachment accepts
    // exactly these two lengths.
    QCborArray arguments {attachment.fileType, attachment.contents};
    if (attachment.fileWrapper)
        arguments << attachment.fileWrapper->filename << attachment.fileWrapper->contents;
    return object(attachmentType, arguments);
}

std::optional<QCborValue> encodeValue(const QVariant& value, int depth)
{
    // Depth counts from 0 for a top-level attribute, and each list element or map value adds one.
    // A value nested more than maximumDepth levels below its attribute makes the whole encoding
    // fail.
    if (depth > maximumDepth)
        return std::nullopt;
    const int type = value.typeId();
    switch (type) {
    case QMetaType::QString:
        return QCborValue(value.toString());
    case QMetaType::Bool:
        return QCborValue(value.toBool());
    // Every integer kind is widened to 64 bits. Decoding returns int when the number fits and
    // qlonglong otherwise, so the original type is not kept: a UInt of 4000000000 comes back as
    // qlonglong, and a Float comes back as double.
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
        // An invalid date-time has no stored form and is refused rather than written.
        if (!value.toDateTime().isValid())
            return std::nullopt;
        return QCborValue(value.toDateTime());
    case QMetaType::QUrl:
        return QCborValue(value.toUrl());
    case QMetaType::QVariantMap:
        // The map keeps this depth, and encodeMap adds one for each of its values.
        return encodeMap(value.toMap(), depth);
    case QMetaType::QVariantList:
    // A string list is written as a plain array and reads back as a QVariantList, not as a
    // QStringList.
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
    // Registered custom types get their ids at run time, so they cannot be switch cases and are
    // compared here instead.
    if (type == qMetaTypeId<ParagraphStyle>())
        return encodeParagraphStyle(value.value<ParagraphStyle>());
    if (type == qMetaTypeId<TextAttachment>())
        return encodeAttachment(value.value<TextAttachment>());
    // Any type not handled above has no stored form.
    return std::nullopt;
}

} // namespace

namespace RichTextCodecValues {

// Returned as a QCborValue so that encodeValue can return it directly for nested maps. One
// unstorable value anywhere inside makes the whole map nullopt.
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

std::optional<QCborMap> encodeAttributes(const QVariantMap& attributes, bool lenient)
{
    QCborMap encoded;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        // Each attribute starts at depth 0, so maximumDepth limits the nesting inside each value,
        // not the number of attributes.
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

} // namespace RichTextCodecValues

// Decoding -------------------------------------------------------------------------------------

namespace {

// Accepts CBOR integers as well as doubles and refuses NaN and infinities, so a paragraph style
// never reads back a non-finite spacing or indent.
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
    // Index 0 is the type name. One element is the invalid colour written by encodeColour, five
    // are the name and four channels, and any other count is refused.
    if (arguments.size() == 1)
        return QVariant(QColor());
    if (arguments.size() != 5)
        return std::nullopt;
    quint16 components[4];
    for (int i = 0; i < 4; ++i) {
        const QCborValue component = arguments.at(i + 1);
        // Each channel must be an integer within 16 bits; a double or an out-of-range value
        // refuses the colour rather than being clamped.
        if (!component.isInteger() || component.toInteger() < 0 || component.toInteger() > 0xFFFF)
            return std::nullopt;
        components[i] = quint16(component.toInteger());
    }
    return QVariant(QColor(QRgba64::fromRgba64(components[0], components[1], components[2], components[3])));
}

std::optional<QVariant> decodeParagraphStyle(const QCborArray& arguments)
{
    // Only [name, map] is accepted.
    if (arguments.size() != 2 || !arguments.at(1).isMap())
        return std::nullopt;
    const QCborMap fields = arguments.at(1).toMap();
    ParagraphStyle style;
    qsizetype known = 0;
    if (fields.contains(alignmentField)) {
        const QCborValue alignment = fields.value(alignmentField);
        // Checked before the cast so that only 0..0xFFFF reaches Qt::Alignment.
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
    // known counts the recognised keys, so any other key leaves it below the map's size and the
    // style is refused. For example, {headIndent: 10, foo: 1} has size 2 but known 1.
    if (known != fields.size())
        return std::nullopt;
    return QVariant::fromValue(style);
}

std::optional<QVariant> decodeAttachment(const QCborArray& arguments)
{
    // The size is checked first so that the at() calls stay within the array; index 1 is the file
    // type and index 2 its contents.
    if ((arguments.size() != 3 && arguments.size() != 5) || !arguments.at(1).isString()
        || !arguments.at(2).isByteArray())
        return std::nullopt;
    TextAttachment attachment;
    attachment.fileType = arguments.at(1).toString();
    attachment.contents = arguments.at(2).toByteArray();
    if (arguments.size() == 5) {
        // The wrapper, when present, must be a filename string followed by bytes.
        if (!arguments.at(3).isString() || !arguments.at(4).isByteArray())
            return std::nullopt;
        attachment.fileWrapper
            = TextAttachment::FileWrapper {arguments.at(3).toString(), arguments.at(4).toByteArray()};
    }
    return QVariant::fromValue(attachment);
}

std::optional<QVariant> decodeObject(const QCborValue& tagged)
{
    // Only tag 27 over an array whose first element is a string names one of the types; any other
    // tag is refused.
    if (tagged.tag() != objectTag || !tagged.taggedValue().isArray())
        return std::nullopt;
    const QCborArray arguments = tagged.taggedValue().toArray();
    if (arguments.isEmpty() || !arguments.at(0).isString())
        return std::nullopt;
    const QString type = arguments.at(0).toString();
    // labelColor takes no arguments; with any, it matches none of the checks below and is refused.
    if (type == labelColourType && arguments.size() == 1)
        return QVariant(normalTypingColour());
    if (type == colourType)
        return decodeColour(arguments);
    // A font needs exactly one string argument that QFont::fromString accepts.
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
    // Each kind returns at once. A kind not handled here, such as null, undefined or a simple
    // value, falls to nullopt.
    if (depth > maximumDepth)
        return std::nullopt;
    if (value.isString())
        return QVariant(value.toString());
    if (value.isBool())
        return QVariant(value.toBool());
    // Example: 5 reads as int, while 3000000000 reads as qlonglong.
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
        // Invalid date-times are refused here, as they are when encoding.
        return dateTime.isValid() ? std::optional<QVariant>(dateTime) : std::nullopt;
    }
    if (value.isUrl())
        return QVariant(value.toUrl());
    if (value.isMap()) {
        // The map keeps this depth and decodeMap adds one for its values, matching encodeMap.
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
    // Anything tagged that was not taken above goes to decodeObject, which accepts only tag 27.
    if (value.isTag())
        return decodeObject(value);
    return std::nullopt;
}

} // namespace

namespace RichTextCodecValues {

std::optional<QVariantMap> decodeMap(const QCborMap& map, int depth)
{
    QVariantMap result;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Keys must be strings to match the QVariantMap being built; any other key refuses the
        // whole map.
        if (!it.key().isString())
            return std::nullopt;
        std::optional<QVariant> decoded = decodeValue(it.value(), depth + 1);
        if (!decoded)
            return std::nullopt;
        result.insert(it.key().toString(), *decoded);
    }
    return result;
}

} // namespace RichTextCodecValues
