/*
 * Checks a payload's values against the model's attribute and relationship descriptions and
 * returns the reason for a refusal as a text fragment, or an empty string when the value is
 * accepted. The fragments begin with a space or a colon, so a caller can append them to the phrase
 * built by where(). attributeRefusal dispatches on the attribute's type. For texts it passes the
 * generalised UTF-8 bytes on to textRefusal. runRefusal checks a run's picture names and the size
 * of an inline picture.
 */
#include "PelorinsKit/archive/NodePlanRules.h"

#include "PelorinsKit/archive/JSONReader.h"
#include "PelorinsKit/archive/NodeDate.h"
#include "PelorinsKit/archive/NodeNumbers.h"
#include "PelorinsKit/archive/NodePlan.h"
#include "PelorinsKit/archive/NodePlanUtf8.h"
#include "PelorinsKit/model/PictureFolders.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "Platform/core/objectgraph/ManagedObjectModel.h"

#include <QJsonArray>
#include <algorithm>
#include <limits>

using NodeNumbers::integerOf;
using NodeNumbers::isIntegral;
using NodePlanUtf8::fromGeneralisedUtf8;
using NodePlanUtf8::generalisedUtf8;

namespace {

const QString bgImageKey = QStringLiteral("bgImage");
const QString folderUUIDKey = QStringLiteral("folderUUID");
const QString tagClassName = QStringLiteral("Tag");

} // namespace

namespace NodePlanRules {

const QString mainColumnKey = QStringLiteral("mainColumn");

QString quotedWithArticle(const QString& className)
{
    // The article depends only on the first letter: "Image" gives "an", "Kanban" gives "a", and an
    // empty name gets "a".
    const bool vowel = !className.isEmpty() && QStringLiteral("AEIOUaeiou").contains(className.front());
    return (vowel ? QStringLiteral("an \"%1\"") : QStringLiteral("a \"%1\"")).arg(className);
}

QString where(const QString& key, const EntityDescription* entity)
{
    return QStringLiteral("\"%1\" of %2").arg(key, quotedWithArticle(entity->name()));
}

bool isReadToMany(const EntityDescription* entity, const RelationshipDescription& relationship)
{
    // A relationship counts only when it is both to-many and ordered; a Tag's "children" is left
    // out even then.
    return relationship.isToMany && relationship.isOrdered
        && !(relationship.name == QLatin1String("children") && entity->name() == tagClassName);
}

QString runRefusal(const QJsonObject& run)
{
    // The two keys are checked in order, and the first unsafe name is the one reported.
    for (const QString& key : {AttributeKey::fileFolderUUID, AttributeKey::filename}) {
        const QString unsafe = NodePlan::unsafePictureName(key, run.value(key));
        if (!unsafe.isEmpty())
            return QStringLiteral(": unsafe picture name \"%1\"").arg(unsafe);
    }
    const QJsonValue picture = run.value(AttributeKey::attachment);
    // Only a string attachment is measured, by its text length; other kinds of value pass this
    // check.
    if (picture.isString() && picture.toString().size() > JSONReader::maximumPictureText)
        return QStringLiteral(": a picture larger than %1 bytes").arg(JSONReader::maximumPictureBytes);
    return {};
}

QString textRefusal(const AttributeDescription& attribute, QByteArrayView utf8)
{
    // Only these two attribute names carry restrictions; any other text is accepted as it is.
    if (attribute.name != folderUUIDKey && attribute.name != bgImageKey)
        return {};
    const QString text = fromGeneralisedUtf8(utf8);
    if (attribute.name == folderUUIDKey && !PictureFolders::isPictureFolderName(text))
        return QStringLiteral(": unsafe picture folder \"%1\"").arg(text);
    // A background is a built-in picture's name or a file of the backgrounds folder; an empty
    // name shows the board's colour.
    if (attribute.name == bgImageKey && !text.isEmpty() && !PictureFolders::isFileName(text))
        return QStringLiteral(": unsafe background picture name \"%1\"").arg(text);
    return {};
}

QString attributeRefusal(const AttributeDescription& attribute, const QJsonValue& value)
{
    using Type = AttributeDescription::Type;
    switch (attribute.type) {
    case Type::Integer16:
    case Type::Integer32:
    case Type::Integer64: {
        if (!isIntegral(value))
            return QStringLiteral(" is not an integer");
        // The lower bound is one below the negated maximum. For Integer16 the accepted range is
        // -32768 to 32767, so 40000 is refused.
        const qint64 limit = attribute.type == Type::Integer16 ? std::numeric_limits<qint16>::max()
            : attribute.type == Type::Integer32                ? std::numeric_limits<qint32>::max()
                                                               : std::numeric_limits<qint64>::max();
        const qint64 number = integerOf(value);
        if (number > limit || number < -limit - 1)
            return QStringLiteral(" is out of range");
        return {};
    }
    case Type::Double:
    case Type::Boolean:
        // Both types accept either a JSON number or a boolean.
        return value.isDouble() || value.isBool() ? QString() : QStringLiteral(" is not a number");
    case Type::String:
        return value.isString() ? textRefusal(attribute, generalisedUtf8(value.toString()))
                                : QStringLiteral(" is not a text");
    case Type::Date:
        return NodeDate::date(value.toString()) ? QString() : QStringLiteral(" is not a date");
    case Type::StringList:
        if (value.isArray()) {
            const QJsonArray array = value.toArray();
            // An empty array passes, since all_of holds on no elements.
            if (std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isString(); }))
                return {};
        }
        return QStringLiteral(" is not a list of texts");
    case Type::Binary:
        // A Binary attribute is refused whatever its value.
        return QStringLiteral(" is not notes");
    }
    // Reached only when the type matches none of the cases above.
    return QStringLiteral(" has an unknown type");
}

} // namespace NodePlanRules
