/*
 * Converts attributed note text to and from JSON dictionaries: the plain string plus a list of
 * runs, each holding a range and the attributes that travel. representation walks the text's
 * attribute runs, converting each distinct attribute map through runAttributes with a small cache,
 * and with joined merges neighbouring runs whose converted attributes match. jsonValue recurses
 * over variants with a depth counter, so nested maps and lists stop at maximumNestingDepth, and
 * values with no JSON form are dropped. linkDictionaryFromJson goes the other way, turning the
 * URL, bookmark and calendar fields back into typed values only when they parse.
 */
#include "PelorinsKit/archive/AttributedStringDictionary.h"

#include "PelorinsKit/archive/NodeDate.h"
#include "PelorinsKit/notes/AttributeKey.h"

#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QUrl>

namespace AttributedStringDictionary {

namespace {

const QString urlKey = QStringLiteral("URL");
const QString bookmarkKey = QStringLiteral("secureScopeBookmark");
const QString calendarDataKey = QStringLiteral("calendarData");
const QString startDateKey = QStringLiteral("startDate");
const QString endDateKey = QStringLiteral("endDate");
const QString colorKey = QStringLiteral("color");

QString colourString(const QColor& colour)
{
    // Writes #RRGGBBAA in uppercase hex with alpha last; opaque red gives "#FF0000FF".
    return QString::asprintf("#%02X%02X%02X%02X", colour.red(), colour.green(), colour.blue(), colour.alpha());
}

std::optional<QColor> colourFrom(const QString& text)
{
    // Accepts "#RRGGBB", taken as opaque, or "#RRGGBBAA"; any other length or a missing '#' gives
    // no colour.
    if ((text.size() != 9 && text.size() != 7) || !text.startsWith(u'#'))
        return std::nullopt;
    bool ok = false;
    const uint value = text.mid(1).toUInt(&ok, 16);
    // Text that does not parse as hexadecimal gives no colour.
    if (!ok)
        return std::nullopt;
    if (text.size() == 7)
        return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    // Alpha is the low byte, as colourString writes it: "#11223344" gives red 0x11, green 0x22,
    // blue 0x33, alpha 0x44.
    return QColor((value >> 24) & 0xFF, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// Declared ahead so that jsonObject and jsonValue can recurse into each other.
QJsonValue jsonValue(const QVariant& value, int depth);

QJsonObject jsonObject(const QVariantMap& map, int depth)
{
    QJsonObject object;
    // Past the depth limit a map becomes an empty object and is not walked further.
    if (depth > maximumNestingDepth)
        return object;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QJsonValue converted = jsonValue(it.value(), depth + 1);
        // A value with no JSON form leaves its key out rather than writing null.
        if (!converted.isUndefined())
            object.insert(it.key(), converted);
    }
    return object;
}

QJsonValue jsonValue(const QVariant& value, int depth)
{
    switch (value.typeId()) {
    case QMetaType::QUrl: {
        const QUrl url = value.toUrl();
        // An empty URL is Undefined, which the callers above drop.
        return url.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(url.toString(QUrl::FullyEncoded));
    }
    case QMetaType::QDateTime:
        return NodeDate::string(value.toDateTime());
    case QMetaType::QColor:
        return colourString(value.value<QColor>());
    case QMetaType::QByteArray:
        // Bytes travel as base64 text; linkDictionaryFromJson reads them back for the bookmark
        // key.
        return QString::fromLatin1(value.toByteArray().toBase64());
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Every integer width is written as one 64-bit integer.
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QVariantMap:
        // Depth is passed unchanged here; jsonObject adds one for each value inside the map.
        return jsonObject(value.toMap(), depth);
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray array;
        // The same limit as for maps: a list nested too deep comes out empty.
        if (depth > maximumNestingDepth)
            return array;
        for (const QVariant& element : value.toList()) {
            const QJsonValue converted = jsonValue(element, depth + 1);
            if (!converted.isUndefined())
                array.append(converted);
        }
        return array;
    }
    default:
        // AttributedString has no fixed QMetaType id, so it is matched at run time and nested as
        // its own dictionary.
        if (value.typeId() == qMetaTypeId<AttributedString>())
            return dictionaryRepresentation(value.value<AttributedString>());
        return QJsonValue(QJsonValue::Undefined);
    }
}

QVariantMap calendarDataFromJson(const QJsonObject& json)
{
    // Starts from the plain JSON conversion, then overwrites the dates and colour with typed
    // values where they parse; those that do not parse stay strings.
    QVariantMap calendarData = json.toVariantMap();
    for (const QString& key : {startDateKey, endDateKey}) {
        if (const auto date = NodeDate::date(json.value(key).toString()))
            calendarData.insert(key, *date);
    }
    if (const auto colour = colourFrom(json.value(colorKey).toString()))
        calendarData.insert(colorKey, *colour);
    return calendarData;
}

// The dictionary of the text; with `joined`, neighbouring runs alike in what travels are one run.
QJsonObject representation(const AttributedString& text, bool joined)
{
    QJsonArray runs;
    // Each distinct set of attributes is converted once: a note has few.
    QList<std::pair<QVariantMap, QJsonObject>> converted;
    // The returned reference points into the cache, so it must be copied before the next lookup;
    // the enumeration below copies it into last first.
    const auto travelling = [&converted](const QVariantMap& attributes) -> const QJsonObject& {
        for (const auto& [known, run] : std::as_const(converted))
            if (known == attributes)
                return run;
        // The cache keeps at most 16 entries, dropping the oldest.
        if (converted.size() == 16)
            converted.removeFirst();
        converted.append({attributes, runAttributes(attributes)});
        return converted.last().second;
    };
    QJsonObject last;
    TextRange lastRange {0, 0};
    const auto appendLast = [&] {
        // Zero length means no run is pending yet, so an empty text gives an empty runs array.
        if (lastRange.length == 0)
            return;
        QJsonObject run = last;
        run.insert(rangeKey, QJsonObject {{locationKey, lastRange.location}, {lengthKey, lastRange.length}});
        runs.append(run);
    };
    text.enumerateAttributes(TextRange {0, text.length()}, [&](const QVariantMap& attributes, TextRange range) {
        const QJsonObject& run = travelling(attributes);
        // Joining compares the converted attributes, so runs that differ only in keys
        // runAttributes leaves out still merge: ranges {0,5} and {5,3} become {0,8}.
        if (joined && lastRange.length > 0 && lastRange.end() == range.location && run == last) {
            lastRange.length += range.length;
            return;
        }
        appendLast();
        last = run;
        lastRange = range;
    });
    // Flushes the last pending run, which the callback only appends when the next run starts.
    appendLast();
    return QJsonObject {{stringKey, text.string()}, {runsKey, runs}};
}

} // namespace

QJsonObject runAttributes(const QVariantMap& attributes)
{
    QJsonObject run;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        const QString& key = it.key();
        // Only these keys travel; every other attribute is left out of the run.
        if (key == AttributeKey::noteStyleName || key == AttributeKey::fileFolderUUID || key == AttributeKey::filename)
            run.insert(key, it.value().toString());
        else if (key == AttributeKey::isChecklistChecked)
            run.insert(key, it.value().toBool());
        else if (key == AttributeKey::strikethroughStyle)
            run.insert(key, it.value().toLongLong());
        else if (key == AttributeKey::attachmentLinkData)
            run.insert(key, jsonLinkDictionary(it.value().toMap()));
    }
    return run;
}

QJsonObject dictionaryRepresentation(const AttributedString& text)
{
    // Keeps every run as enumerated, with no joining.
    return representation(text, false);
}

QJsonObject pasteboardRepresentation(const AttributedString& text)
{
    // Joins neighbouring runs whose travelling attributes match.
    return representation(text, true);
}

bool isNotesDictionary(const QJsonValue& value)
{
    if (!value.isObject())
        return false;
    const QJsonObject dict = value.toObject();
    // Checks only that both keys are present, not their types.
    return dict.contains(stringKey) && dict.contains(runsKey);
}

QJsonValue jsonValue(const QVariant& value)
{
    return jsonValue(value, 0);
}

QJsonObject jsonLinkDictionary(const QVariantMap& linkData)
{
    return jsonObject(linkData, 0);
}

QVariantMap linkDictionaryFromJson(const QJsonObject& json)
{
    QVariantMap linkData = json.toVariantMap();
    const QJsonValue url = json.value(urlKey);
    if (url.isString()) {
        // StrictMode rejects a malformed URL, which then stays the plain string from toVariantMap.
        const QUrl parsed(url.toString(), QUrl::StrictMode);
        if (parsed.isValid() && !parsed.isEmpty())
            linkData.insert(urlKey, parsed);
    }
    const QJsonValue bookmark = json.value(bookmarkKey);
    if (bookmark.isString()) {
        // With AbortOnBase64DecodingErrors, bad base64 leaves the bookmark as its string.
        const auto decoded
            = QByteArray::fromBase64Encoding(bookmark.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            linkData.insert(bookmarkKey, *decoded);
    }
    const QJsonValue calendarData = json.value(calendarDataKey);
    // Replaces the whole calendar entry with its typed version.
    if (calendarData.isObject())
        linkData.insert(calendarDataKey, calendarDataFromJson(calendarData.toObject()));
    return linkData;
}

} // namespace AttributedStringDictionary
