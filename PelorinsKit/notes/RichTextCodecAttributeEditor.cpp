#include "PelorinsKit/notes/RichTextCodec.h"

#include "PelorinsKit/notes/RichTextCodecValues.h"

using RichTextCodecValues::encodeAttributes;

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
