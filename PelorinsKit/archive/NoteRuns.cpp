/*
 * Turns the dictionary form of notes into an AttributedString. notesFrom checks that the text is a
 * string and that every run is an object. For each run with an integral location and length, it
 * builds the attributes with runAttributes and lays them on the text through addRun. runAttributes
 * maps known keys to model attributes and takes line style sets from the shared NoteStyleSets, so
 * each set is built once per payload. addRun clamps each range into the text and reports whether
 * clipping was needed, and notesFrom folds that into the optional clipped flag.
 */
#include "PelorinsKit/archive/NoteRuns.h"

#include "PelorinsKit/archive/AttributedStringDictionary.h"
#include "PelorinsKit/archive/JSONReader.h"
#include "PelorinsKit/archive/NodeNumbers.h"
#include "PelorinsKit/archive/NodePlan.h"
#include "PelorinsKit/archive/NoteStyleSets.h"
#include "PelorinsKit/model/PictureFolders.h"
#include "PelorinsKit/model/UniqueIdentifier.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/store/ImageWriting.h"
#include "Platform/core/ConsoleLog.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

using AttributedStringDictionary::lengthKey;
using AttributedStringDictionary::locationKey;
using AttributedStringDictionary::rangeKey;
using AttributedStringDictionary::runsKey;
using AttributedStringDictionary::stringKey;
using NodeNumbers::booleanOf;
using NodeNumbers::integerOf;
using NodeNumbers::isIntegral;

namespace {

// Every imported picture gets this one file name; the folder, a fresh identifier, is what tells
// pictures apart.
const QString importedPictureName = QStringLiteral("imported.png");

// Gives the text of a JSON value for the console line about an unknown attribute. Objects and
// arrays print as compact JSON and booleans as 1 or 0. Numbers print with 17 significant digits,
// enough to show a double unrounded. Null and undefined print as <null>.
QString printedForm(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::String:
        return value.toString();
    default:
        return QStringLiteral("<null>");
    }
}

// Copies every entry of `set` into `attributes`; a key already there takes the value from `set`,
// so the last set merged wins on shared keys.
void merge(QVariantMap& attributes, const QVariantMap& set)
{
    for (auto it = set.cbegin(); it != set.cend(); ++it)
        attributes.insert(it.key(), it.value());
}

// A picture carried as Base64: written as "imported.png" into a new picture folder, which the run
// then names. Nothing when the text is no picture.
std::optional<QVariantMap> importPicture(const QJsonValue& value)
{
    // Text longer than JSONReader::maximumPictureText is refused before any decoding is tried.
    if (!value.isString() || value.toString().size() > JSONReader::maximumPictureText)
        return std::nullopt;
    // Latin-1 is enough because Base64 is plain ASCII. AbortOnBase64DecodingErrors makes a stray
    // character fail the decode instead of being skipped.
    const auto data
        = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!data)
        return std::nullopt;
    // Any image format QImage can read is accepted; the picture is written back as PNG.
    const QImage image = QImage::fromData(*data);
    if (image.isNull()) {
        ConsoleLog::write(QStringLiteral("img from data not ok"));
        return std::nullopt;
    }
    // A fresh identifier names the folder, so each imported picture gets a folder of its own.
    const QString folderName = UniqueIdentifier::make();
    if (const std::optional<QString> pictures = PictureFolders::attachmentPicturesFolderURL()) {
        const QDir folder(*pictures);
        if (!folder.mkpath(folderName))
            ConsoleLog::write(QStringLiteral("error creating image folder"));
        else
            writePNG(image, QDir(folder.filePath(folderName)).filePath(importedPictureName));
    }
    return QVariantMap {{AttributeKey::fileFolderUUID, folderName}, {AttributeKey::filename, importedPictureName}};
}

} // namespace

namespace NoteRuns {

// Walks the run's keys in QJsonObject's sorted key order, so later keys overwrite what earlier
// merged sets put under the same attribute name. A value of the wrong JSON type is dropped without
// a word; only unknown keys leave a console line.
QVariantMap runAttributes(const QJsonObject& run, NoteStyleSets& styles)
{
    QVariantMap attributes;
    for (auto it = run.constBegin(); it != run.constEnd(); ++it) {
        const QString& key = it.key();
        const QJsonValue value = it.value();
        // The caller reads the range.
        if (key == rangeKey)
            continue;
        if (key == AttributeKey::noteStyleName) {
            if (value.isString())
                merge(attributes, styles.forName(value.toString()));
        } else if (key == AttributeKey::fileFolderUUID || key == AttributeKey::filename) {
            // A name NodePlan judges unsafe goes to PictureFolders::refuseName and is left out of
            // the attributes.
            if (!NodePlan::unsafePictureName(key, value).isEmpty())
                PictureFolders::refuseName(value.toString());
            else if (value.isString())
                attributes.insert(key, value.toString());
        } else if (key == AttributeKey::isChecklistChecked) {
            // Booleans and numbers both count. The check list style is merged before the flag is
            // inserted, so the run's own flag wins if the style set carries the same key.
            if (value.isBool() || value.isDouble()) {
                merge(attributes, styles.checkList());
                attributes.insert(key, booleanOf(value));
            }
        } else if (key == AttributeKey::strikethroughStyle) {
            // Only integral numbers are taken, clamped to 0..65535 so the value fits an int; for
            // example, -3 becomes 0 and 70000 becomes 65535.
            if (isIntegral(value))
                attributes.insert(key, int(std::clamp<qint64>(integerOf(value), 0, 0xFFFF)));
        } else if (key == AttributeKey::attachment) {
            if (const auto picture = importPicture(value))
                merge(attributes, *picture);
        } else if (key == AttributeKey::link || key == AttributeKey::attachmentLinkData) {
            if (value.isObject())
                attributes.insert(AttributeKey::attachmentLinkData,
                    AttributedStringDictionary::linkDictionaryFromJson(value.toObject()));
        } else {
            ConsoleLog::write(QStringLiteral("Unknown attribute %1 : %2").arg(key, printedForm(value)));
        }
    }
    return attributes;
}

// QVariantMap iterates in key order, so equal maps feed the same sequence of keys and texts into
// the seed. Nested maps continue with the running seed rather than a fresh one.
size_t textsHash(const QVariantMap& attributes, size_t seed)
{
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        seed = qHashMulti(seed, it.key());
        if (it.value().typeId() == QMetaType::QString)
            seed = qHashMulti(seed, *static_cast<const QString*>(it.value().constData()));
        else if (it.value().typeId() == QMetaType::QVariantMap)
            seed = textsHash(*static_cast<const QVariantMap*>(it.value().constData()), seed);
    }
    return seed;
}

// Written as length <= textLength - location so that no sum can overflow. The subtraction is safe
// because location is checked non-negative first. For example, location 5 with length 3 fits a
// text of 8 but not one of 7.
bool liesWithin(qint64 location, qint64 length, qint64 textLength)
{
    return location >= 0 && length >= 0 && length <= textLength - location;
}

bool addRun(AttributedString& text, qint64 location, qint64 length, const QVariantMap& attributes)
{
    // The bound keeps first + length far from qint64 overflow. It is larger than any length an
    // int-indexed text can have, so it changes no in-range run.
    constexpr qint64 far = qint64(1) << 40;
    const qint64 textLength = text.length();
    const qint64 first = std::clamp<qint64>(location, -far, far);
    const qint64 start = std::clamp<qint64>(first, 0, textLength);
    // For example, with a text of 10, location -4 and length 6: first is -4, start is 0, and end
    // is clamp(2, 0, 10) = 2. Units 0..2 get the attributes, and the call returns false.
    const qint64 end = std::clamp<qint64>(first + std::clamp<qint64>(length, 0, far), start, textLength);
    // A range that clips to nothing, or empty attributes, adds nothing; the result still reports
    // whether the run was in bounds.
    if (end > start && !attributes.isEmpty())
        text.addAttributes(attributes, TextRange {int(start), int(end - start)});
    return liesWithin(location, length, textLength);
}

std::optional<AttributedString> notesFrom(const QJsonObject& dict, NoteStyleSets& styles, bool* clipped)
{
    const QJsonValue string = dict.value(stringKey);
    const QJsonValue runsValue = dict.value(runsKey);
    if (!string.isString() || !runsValue.isArray())
        return std::nullopt;
    const QJsonArray runs = runsValue.toArray();
    // One run that is not an object rejects the whole dictionary rather than being skipped.
    if (!std::all_of(runs.begin(), runs.end(), [](const QJsonValue& run) { return run.isObject(); }))
        return std::nullopt;

    AttributedString text(string.toString());
    bool within = true;
    for (const QJsonValue& runValue : runs) {
        const QJsonObject run = runValue.toObject();
        const QJsonValue rangeValue = run.value(rangeKey);
        const QJsonObject range = rangeValue.toObject();
        const QJsonValue location = range.value(locationKey);
        const QJsonValue length = range.value(lengthKey);
        // A run without a usable range is skipped and does not count as clipped.
        if (!rangeValue.isObject() || !isIntegral(location) || !isIntegral(length))
            continue;
        // addRun sits before && so that every run is still laid on after one has been clipped.
        within = addRun(text, integerOf(location), integerOf(length), runAttributes(run, styles)) && within;
    }
    if (clipped)
        *clipped = !within;
    return text;
}

} // namespace NoteRuns
