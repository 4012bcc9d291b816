/*
 * Builds a NodePlan from a QJsonArray that is already parsed. It walks the values depth first and
 * passes each container's start, each key, each scalar and each container's end to a Reader, in
 * the order streamed text gives them. It also turns a stored Value item back into a QVariant by
 * its attribute's type, and tests picture references found in notes.
 */
#include "PelorinsKit/archive/NodePlan.h"

#include "PelorinsKit/archive/NodePlanReader.h"
#include "PelorinsKit/archive/NodePlanUtf8.h"
#include "PelorinsKit/model/PictureFolders.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "Platform/core/objectgraph/ManagedObjectModel.h"

#include <QDateTime>
#include <bit>

using NodePlanUtf8::fromGeneralisedUtf8;

NodePlan NodePlan::fromArray(const QJsonArray& dictionaryObjects, const ManagedObjectModel& model)
{
    NodePlan plan;
    Reader reader(plan, model, 0);
    // Depth-first over the values, with an explicit stack of the containers being walked.
    struct Level
    {
        QJsonArray array;
        QJsonObject object;
        bool isObject = false;
        qsizetype next = 0;
    };
    // Each level keeps its own copy of the array or object it walks, so the stack never points
    // into a value that has moved.
    std::vector<Level> levels;
    const auto enter = [&](const QJsonValue& value) {
        if (value.isArray() || value.isObject()) {
            // When the reader refuses a container, the caller records the refusal as nesting too
            // deep and returns the plan read so far.
            if (!reader.beginContainer(value.isObject()))
                return false;
            levels.push_back(Level {value.toArray(), value.toObject(), value.isObject(), 0});
            return true;
        }
        return reader.scalar(value);
    };
    // Only a payload built in memory nests beyond the limit; it reads as refused.
    const QString tooDeep = QStringLiteral("values nested deeper than %1").arg(maximumJSONDepth);
    if (!enter(QJsonValue(dictionaryObjects))) {
        plan.m_refusal = tooDeep;
        return plan;
    }
    while (!levels.empty()) {
        Level& level = levels.back();
        const qsizetype size = level.isObject ? level.object.size() : level.array.size();
        // Once every member is walked, the level is popped and the reader told, so the parent's
        // walk resumes at its saved index.
        if (level.next == size) {
            levels.pop_back();
            reader.endContainer();
            continue;
        }
        const qsizetype index = level.next++;
        QJsonValue value;
        if (level.isObject) {
            // Members are taken by position in the QJsonObject's own key order.
            const auto member = level.object.constBegin() + index;
            reader.key(member.key().toUtf8());
            value = member.value();
        } else {
            value = level.array.at(index);
        }
        if (!enter(value)) {
            plan.m_refusal = tooDeep;
            return plan;
        }
    }
    return plan;
}

QString NodePlan::string(Text text) const
{
    return fromGeneralisedUtf8(utf8(text));
}

QVariant NodePlan::value(const Item& item) const
{
    using Type = AttributeDescription::Type;
    switch (item.attribute->type) {
    case Type::Integer16:
    case Type::Integer32:
    case Type::Integer64:
        return integer(item);
    case Type::Double:
        // A double is kept as the bit pattern of item.first.
        return std::bit_cast<double>(item.first);
    case Type::Boolean:
        return item.first != 0;
    case Type::String:
        return string(text(item));
    case Type::Date:
        return QDateTime::fromMSecsSinceEpoch(dateMSecs(item), Qt::UTC);
    case Type::StringList:
        // For a list of texts, item.first is an index into the other values.
        return otherValue(item.first);
    case Type::Binary:
        break;
    }
    return {};
}

QString NodePlan::unsafePictureName(const QString& key, const QJsonValue& value)
{
    if (!value.isString())
        return {};
    const QString name = value.toString();
    // Only these two keys are tested; the unsafe name itself is returned, and an empty string in
    // every other case.
    if (key == AttributeKey::fileFolderUUID && !PictureFolders::isPictureFolderName(name))
        return name;
    if (key == AttributeKey::filename && !PictureFolders::isFileName(name))
        return name;
    return {};
}
