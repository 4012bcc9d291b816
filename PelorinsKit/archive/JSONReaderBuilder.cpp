// JSONReader making objects from a checked plan (see JSONReader.h).

#include "PelorinsKit/archive/JSONReader.h"

#include "PelorinsKit/archive/NodePlan.h"
#include "PelorinsKit/archive/NodePlanRules.h"
#include "PelorinsKit/archive/NoteRuns.h"
#include "PelorinsKit/archive/NoteStyleSets.h"
#include "PelorinsKit/model/ImageAttachment.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/ListItemHistory.h"
#include "PelorinsKit/model/UniqueIdentifier.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/RichTextCodec.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"

#include <QSet>
#include <QThread>
#include <QVarLengthArray>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using NoteRuns::addRun;
using NoteRuns::runAttributes;
using NoteRuns::textsHash;

namespace {

const QString bgImageKey = QStringLiteral("bgImage");

} // namespace

// Makes the objects of one checked plan.
class JSONReader::Builder
{
public:
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    Builder(JSONReader& reader, ManagedObjectContext& context, const NodePlan& plan,
        std::function<void(ManagedObject*)> finish = {}, Progress progress = {})
        : m_reader(reader)
        , m_context(context)
        , m_plan(plan)
        , m_finish(std::move(finish))
        , m_progress(std::move(progress))
        , m_dictionaries(size_t(plan.runDictionaryCount()))
        , m_carriesPicture(size_t(plan.runDictionaryCount()), qint8(-1))
    {
        indexIdentifiers();
        indexPictureRecords();
    }
    ~Builder()
    {
        finishEncoding();
        finishIndexingURIs();
    }
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    QList<ManagedObject*> objects()
    {
        // Objects of an earlier payload are looked for only when there are any.
        m_givesEarlierObjects = !m_reader.m_importedObjects.isEmpty();
        m_made.assign(size_t(m_plan.nodeCount()), nullptr);
        m_listOfURI.assign(size_t(m_plan.nodeCount()), 0);
        startEncoding();
        startIndexingURIs();
        QList<ManagedObject*> made;
        for (const qsizetype entry : m_plan.entries())
            if (ManagedObject* object = node(entry))
                made.append(object);
        if (report(m_nodesPlanned))
            storeNotes();
        finishIndexingURIs();
        for (ImageAttachment* record : std::as_const(m_pictureRecords))
            if (!m_recordsBefore.contains(record))
                m_inserted.append(record);
        if (m_stopped)
            return {};
        if (m_progress)
            m_progress(total(), total());
        if (m_clippedNotes > 0)
            ConsoleLog::write(QStringLiteral("Styles of %1 notes ran past the end of their text: they were cut there")
                                  .arg(m_clippedNotes));
        return made;
    }

    // Whether the progress stopped the making.
    bool stopped() const { return m_stopped; }
    // Every object made, those that are not the plan's nodes (picture records) included.
    const QList<ManagedObject*>& inserted() const { return m_inserted; }

    // A history entry names its column by identifier; the column may be read after the entry, so
    // the entries follow replaced identifiers only once the whole payload is in.
    void remapHistory()
    {
        const QHash<QString, QString>& mappings = m_reader.m_oldToNewUUIDMappings;
        for (ListItemHistory* entry : std::as_const(m_history)) {
            const QString old = entry->kanbanColumnUniqueIdentifier();
            const auto mapped = mappings.constFind(old);
            if (old.isEmpty() || mapped == mappings.cend())
                continue;
            ConsoleLog::write(QStringLiteral("Mapped UUID %1 -> %2").arg(old, *mapped));
            entry->setKanbanColumnUniqueIdentifier(*mapped);
        }
    }

private:
    // The objects made under URIs go into importedObjects by their URIs on a thread of their own
    // while the objects are made, where the URIs' texts are made and hashed, unless the map holds
    // objects of an earlier payload or the payload is small: then this thread fills it at the end.
    static constexpr qsizetype indexedAsideFrom = 4096;

    void startIndexingURIs()
    {
        // Sized for every node, so that the indexing thread reads what does not move.
        m_madeUnderURIs.reserve(size_t(m_plan.nodeCount()));
        if (!m_givesEarlierObjects && m_plan.nodeCount() >= indexedAsideFrom)
            m_uriIndexer = std::thread([this] { indexURIs(); });
    }

    void publishURIs(bool all)
    {
        {
            const std::lock_guard lock(m_urisMutex);
            m_urisPublished = m_madeUnderURIs.size();
            m_allURIsPublished = all;
        }
        m_urisReady.notify_one();
    }

    void indexURIs()
    {
        m_indexedURIs.reserve(m_plan.nodeCount());
        const qsizetype* const uriNodes = m_madeUnderURIs.data();
        size_t indexed = 0;
        for (;;) {
            size_t published = 0;
            bool all = false;
            {
                std::unique_lock lock(m_urisMutex);
                m_urisReady.wait(lock, [&] { return m_urisPublished > indexed || m_allURIsPublished; });
                published = m_urisPublished;
                all = m_allURIsPublished;
            }
            for (; indexed < published; ++indexed) {
                const qsizetype uriNode = uriNodes[indexed];
                m_indexedURIs.insert(m_plan.string(m_plan.node(uriNode).uri), m_made[size_t(uriNode)]);
            }
            if (all && indexed == published)
                return;
        }
    }

    void finishIndexingURIs()
    {
        if (m_uriIndexer.joinable()) {
            publishURIs(true);
            m_uriIndexer.join();
            m_reader.m_importedObjects.swap(m_indexedURIs);
            return;
        }
        if (m_madeUnderURIs.size() == m_urisPublished)
            return;
        m_reader.m_importedObjects.reserve(m_reader.m_importedObjects.size() + qsizetype(m_madeUnderURIs.size()));
        for (const qsizetype uriNode : m_madeUnderURIs)
            m_reader.m_importedObjects.insert(m_plan.string(m_plan.node(uriNode).uri), m_made[size_t(uriNode)]);
        m_urisPublished = m_madeUnderURIs.size();
    }

    // Notes to store: their text and parts (in m_noteSets and m_noteRuns), or the notes
    // themselves when they have no parts (see storedParts).
    struct PendingNotes
    {
        ManagedObject* object;
        const AttributeDescription* attribute;
        NodePlan::Text text;
        qsizetype firstSet = 0;
        qsizetype setCount = 0;
        qsizetype firstRun = 0;
        qsizetype runCount = 0;
        std::optional<AttributedString> notes;
        QByteArray stored;
    };

    // The steps: every node of a class visited, then every note stored.
    qint64 total() const { return m_nodesPlanned + m_notesPlanned; }

    // Tells the progress how far the making got; false once it stopped.
    bool report(qint64 done)
    {
        if (!m_stopped && m_progress && !m_progress(std::min(done, total() - 1), total()))
            m_stopped = true;
        return !m_stopped;
    }

    ManagedObject* node(qsizetype index)
    {
        const NodePlan::Node& node = m_plan.node(index);
        // Once stopped, nothing more is made.
        if (node.classCount == 0 || m_stopped)
            return nullptr;
        if (++m_nodesVisited % nodesPerProgressStep == 0)
            report(m_nodesVisited);
        const bool hasURI = !node.uri.isEmpty();
        if (hasURI) {
            if (ManagedObject* made = m_made[size_t(node.uriNode)])
                return made;
            if (m_givesEarlierObjects) {
                if (ManagedObject* existing = m_reader.m_importedObjects.value(m_plan.string(node.uri)))
                    return existing;
            }
        }
        const Kind& kind = kindOf(node);
        const std::span<const NodePlan::Item> items = m_plan.items(node);
        // The node's identifier goes in before the object awakes, which would make one otherwise.
        QString identifier;
        if (kind.planIdentifier) {
            const auto given = std::find_if(items.begin(), items.end(),
                [&kind](const NodePlan::Item& item) { return item.attribute == kind.planIdentifier; });
            if (given != items.end() && given->kind == NodePlan::Item::Kind::Value)
                identifier = m_plan.string(m_plan.text(*given));
        }
        ManagedObject* object = identifier.isEmpty() || !kind.identifier
            ? m_context.insertNewObject(kind.entity, {})
            : m_context.insertNewObject(kind.entity, {{kind.identifier, identifier}});
        m_inserted.append(object);
        if (hasURI) {
            m_made[size_t(node.uriNode)] = object;
            m_madeUnderURIs.push_back(node.uriNode);
            if (m_uriIndexer.joinable() && m_madeUnderURIs.size() - m_urisPublished >= urisPerBatch)
                publishURIs(false);
        }
        QStringList pictureFolders;
        for (const NodePlan::Item& item : items) {
            switch (item.kind) {
            case NodePlan::Item::Kind::Value:
                if (item.attribute == kind.planIdentifier)
                    setIdentifier(object, *item.attribute, identifier);
                else
                    setAttribute(object, *item.attribute, m_plan.value(item));
                break;
            case NodePlan::Item::Kind::Notes:
                // Stored once the whole payload is read, encoded on several threads.
                pictureFolders = addNotes(object, *item.attribute, m_plan.notes(item.first));
                break;
            case NodePlan::Item::Kind::Members:
                setMembers(object, *item.relationship, item);
                break;
            case NodePlan::Item::Kind::Member:
                if (ManagedObject* member = this->node(item.first))
                    object->setObject(item.relationship->name, member);
                break;
            case NodePlan::Item::Kind::Skipped:
                ConsoleLog::write(QStringLiteral("Skipped \"%1\" of %2: it is not read from JSON nodes")
                                      .arg(item.relationship->name, NodePlanRules::quotedWithArticle(node.className)));
                break;
            case NodePlan::Item::Kind::Refusal:
                break;
            }
        }
        // The notes in hand name the pictures; the stored bytes need no decoding. A new card has
        // no picture records, so one whose notes name no picture keeps none.
        if (auto* card = dynamic_cast<ListItem*>(object); card && !pictureFolders.isEmpty())
            card->syncImageAttachments(pictureFolders, m_pictureRecords);
        if (auto* entry = dynamic_cast<ListItemHistory*>(object))
            m_history.append(entry);
        if (m_finish)
            m_finish(object);
        return object;
    }

    // What the nodes of an entity of the plan are made as: that entity of the context's model
    // (the plan may have been read with another instance of it), and the identifier attribute of
    // each.
    struct Kind
    {
        const EntityDescription* entity = nullptr;
        const AttributeDescription* planIdentifier = nullptr;
        const AttributeDescription* identifier = nullptr;
    };
    const Kind& kindOf(const NodePlan::Node& node)
    {
        // Nodes of one class mostly follow each other.
        if (!m_lastKind || node.entity != m_lastPlanEntity) {
            m_lastPlanEntity = node.entity;
            m_lastKind = &m_kinds[node.entity];
            if (!m_lastKind->entity) {
                m_lastKind->entity = m_context.model().entity(node.className);
                if (m_lastKind->entity) {
                    m_lastKind->planIdentifier = node.entity->attribute(UniqueIdentifier::key);
                    m_lastKind->identifier = m_lastKind->entity->attribute(UniqueIdentifier::key);
                }
            }
        }
        return *m_lastKind;
    }

    void setMembers(ManagedObject* object, const RelationshipDescription& relationship, const NodePlan::Item& item)
    {
        QList<ManagedObject*> members;
        members.reserve(item.count);
        // A member is in a list once. Only nodes of one URI give one object twice, so they are
        // told apart by the node standing for their URI, marked with the list's number; objects
        // of an earlier payload are compared themselves.
        const quint32 list = ++m_lists;
        QSet<ManagedObject*> present;
        for (const qsizetype member : m_plan.members(item)) {
            ManagedObject* made = node(member);
            if (!made)
                continue;
            if (m_givesEarlierObjects) {
                if (present.contains(made))
                    continue;
                present.insert(made);
            } else if (const NodePlan::Node& planned = m_plan.node(member); !planned.uri.isEmpty()) {
                quint32& mark = m_listOfURI[size_t(planned.uriNode)];
                if (mark == list)
                    continue;
                mark = list;
            }
            members.append(made);
        }
        // Objects made here are new, and fill their lists at once; objects given again from an
        // earlier payload go the announced way.
        if (!m_context.fillNewToMany(object, relationship, members))
            object->setObjects(relationship.name, members);
    }

    // Notes to be stored, and the picture folders they name. Notes whose runs come in order
    // without overlapping, as every export writes them, are stored straight from their parts;
    // others are built as an AttributedString first.
    QStringList addNotes(ManagedObject* object, const AttributeDescription& attribute, const NodePlan::Notes& planned)
    {
        // The arrays are sized for every note of the plan; should one have to grow, the
        // workers stop first and this thread encodes the rest.
        const auto runs = size_t(planned.runCount);
        if (m_notes.size() == m_notes.capacity() || m_noteRuns.capacity() - m_noteRuns.size() < 2 * runs + 1
            || m_noteSets.capacity() - m_noteSets.size() < 2 * runs + 1)
            finishEncoding();
        PendingNotes& pending
            = m_notes.emplace_back(PendingNotes {object, &attribute, planned.text, 0, 0, 0, 0, std::nullopt, {}});
        QStringList pictureFolders;
        if (!storedParts(planned, pending, pictureFolders)) {
            pending.notes = notes(planned, m_plan.string(planned.text));
            pictureFolders = ListItem::pictureFolderNames(pending.notes);
        }
        if (m_notes.size() - m_notesPublishedHere >= notesPerBatch)
            publishNotes(false);
        return pictureFolders;
    }

    // Runs sharing a dictionary share its attributes, made once; a run that carries a picture
    // makes its own picture folder each time.
    AttributedString notes(const NodePlan::Notes& planned, const QString& string)
    {
        AttributedString text(string);
        bool within = true;
        for (const NodePlan::Run& run : m_plan.runs(planned)) {
            if (!run.hasRange)
                continue;
            const QVariantMap& attributes = carriesPicture(run.dictionary)
                ? runAttributes(m_plan.runDictionary(run.dictionary), m_styles)
                : this->dictionary(run.dictionary).attributes;
            within = addRun(text, run.location, run.length, attributes) && within;
        }
        if (!within)
            ++m_clippedNotes;
        return text;
    }

    // The attributes of a run dictionary, made once; those of a picture carried as Base64 are
    // made per run (see notes()), so they are never asked for here.
    // Whether a run dictionary carries a picture as Base64, asked once per dictionary.
    bool carriesPicture(qsizetype index)
    {
        qint8& known = m_carriesPicture[size_t(index)];
        if (known < 0)
            known = m_plan.runDictionary(index).contains(AttributeKey::attachment) ? 1 : 0;
        return known == 1;
    }

    struct Dictionary
    {
        QVariantMap attributes;
        // Whether the attributes name a picture folder.
        bool namesPicture = false;
        // Its attribute set as stored; none when a value has no stored form.
        std::optional<QByteArray> stored;
        // The first dictionary read whose attributes are equal: runs of equal attributes are one.
        qsizetype kind = 0;
    };
    const Dictionary& dictionary(qsizetype index)
    {
        std::optional<Dictionary>& known = m_dictionaries[size_t(index)];
        if (known)
            return *known;
        known = Dictionary {runAttributes(m_plan.runDictionary(index), m_styles), false, {}, index};
        known->namesPicture = known->attributes.contains(AttributeKey::fileFolderUUID);
        known->stored = RichTextCodec::encodeAttributeSet(known->attributes);
        const QVariantMap& attributes = known->attributes;
        QList<qsizetype>& alike = m_dictionariesByHash[textsHash(attributes)];
        for (const qsizetype other : std::as_const(alike)) {
            if (m_dictionaries[size_t(other)]->attributes == attributes) {
                known->kind = m_dictionaries[size_t(other)]->kind;
                break;
            }
        }
        alike.append(index);
        return *known;
    }

    // The parts a note is stored as, as RichTextCodec::Encoder::encode(AttributedString) would
    // find them in the notes notes() builds: runs clipped to the text, a gap without attributes
    // between them, neighbours of equal attributes joined, each distinct set once in order of
    // first use. False when the runs overlap or come out of order, carry a picture as Base64 or a
    // value without a stored form.
    bool storedParts(const NodePlan::Notes& planned, PendingNotes& pending, QStringList& pictureFolders)
    {
        constexpr qint64 far = qint64(1) << 40;
        constexpr qsizetype gap = -1;
        const qint64 textLength = planned.length;
        // A length and the dictionary of each stretch of the text, gaps included.
        QVarLengthArray<std::pair<qint64, qsizetype>, 16> stretches;
        qint64 position = 0;
        bool within = true;
        for (const NodePlan::Run& run : m_plan.runs(planned)) {
            if (!run.hasRange)
                continue;
            if (carriesPicture(run.dictionary))
                return false;
            const Dictionary& dictionary = this->dictionary(run.dictionary);
            if (!dictionary.stored)
                return false;
            within = within && NoteRuns::liesWithin(run.location, run.length, textLength);
            // Clipped as addRun clips.
            const qint64 first = std::clamp<qint64>(run.location, -far, far);
            const qint64 start = std::clamp<qint64>(first, 0, textLength);
            const qint64 end = std::clamp<qint64>(first + std::clamp<qint64>(run.length, 0, far), start, textLength);
            if (end <= start || dictionary.attributes.isEmpty())
                continue;
            if (start < position)
                return false;
            if (start > position)
                stretches.append({start - position, gap});
            stretches.append({end - start, run.dictionary});
            position = end;
        }
        if (position < textLength)
            stretches.append({textLength - position, gap});

        // Kinds of this note's sets, in order of first use, and the first stretch of each run.
        QVarLengthArray<qsizetype, 8> kinds;
        QVarLengthArray<qsizetype, 16> runStarts;
        bool namesPictures = false;
        pending.firstSet = qsizetype(m_noteSets.size());
        pending.firstRun = qsizetype(m_noteRuns.size());
        const auto kindOf
            = [this](qsizetype stretch) { return stretch == gap ? gap : m_dictionaries[size_t(stretch)]->kind; };
        for (qsizetype i = 0; i < stretches.size();) {
            // The joined run keeps the attributes of its first stretch.
            const qsizetype first = stretches[i].second;
            const qsizetype kind = kindOf(first);
            qint64 length = 0;
            for (; i < stretches.size() && kindOf(stretches[i].second) == kind; ++i)
                length += stretches[i].first;
            qsizetype set = kinds.indexOf(kind);
            if (set < 0) {
                set = kinds.size();
                kinds.append(kind);
                m_noteSets.push_back(first == gap ? &emptySet() : &*m_dictionaries[size_t(first)]->stored);
            }
            m_noteRuns.push_back(RichTextCodec::StoredRun {qsizetype(length), set});
            runStarts.append(first);
            namesPictures = namesPictures || (first != gap && m_dictionaries[size_t(first)]->namesPicture);
        }
        pending.setCount = qsizetype(m_noteSets.size()) - pending.firstSet;
        pending.runCount = qsizetype(m_noteRuns.size()) - pending.firstRun;
        if (namesPictures) {
            QVariantList runFolders;
            for (const qsizetype first : runStarts)
                runFolders.append(first == gap
                        ? QVariant()
                        : m_dictionaries[size_t(first)]->attributes.value(AttributeKey::fileFolderUUID));
            pictureFolders = ListItem::pictureFolderNames(runFolders);
        }
        if (!within)
            ++m_clippedNotes;
        return true;
    }

    static const QByteArray& emptySet()
    {
        static const QByteArray empty = *RichTextCodec::encodeAttributeSet({});
        return empty;
    }

    void setIdentifier(ManagedObject* object, const AttributeDescription& attribute, const QString& identifier)
    {
        // An empty identifier names nothing; the one given at insertion stays.
        if (!identifier.isEmpty())
            set(object, attribute, identifierFor(object->entity(), identifier));
    }

    void setAttribute(ManagedObject* object, const AttributeDescription& attribute, const QVariant& value)
    {
        if (attribute.name == UniqueIdentifier::key) {
            setIdentifier(object, attribute, value.toString());
        } else if (attribute.name != bgImageKey || !value.toString().isEmpty()) {
            // An empty background name is kept as none, which it means, so that it is never
            // taken for a file of the backgrounds folder.
            set(object, attribute, value);
        }
    }

    // New objects take their values unannounced: no one can be showing them yet.
    void set(ManagedObject* object, const AttributeDescription& attribute, const QVariant& value)
    {
        if (!m_context.setNewValue(object, attribute, value))
            object->setValue(attribute.name, value);
    }

    // Notes are encoded on worker threads while the objects are made (the graph stays on this
    // thread): notes added are handed over in batches, each worker keeping one encoder. The
    // notes, their parts and their runs go into arrays sized for the whole plan first, so that
    // nothing a worker reads moves.
    static constexpr size_t notesPerBatch = 64;

    void startEncoding()
    {
        size_t notes = 0;
        size_t runs = 0;
        for (qsizetype n = 0; n < m_plan.nodeCount(); ++n) {
            const NodePlan::Node& node = m_plan.node(n);
            if (node.classCount > 0)
                ++m_nodesPlanned;
            for (const NodePlan::Item& item : m_plan.items(node)) {
                if (item.kind == NodePlan::Item::Kind::Notes) {
                    ++notes;
                    runs += size_t(m_plan.notes(item.first).runCount);
                }
            }
        }
        m_notes.reserve(notes);
        m_notesPlanned = qint64(notes);
        // At most a gap before each run and one after the last.
        m_noteRuns.reserve(2 * runs + notes);
        m_noteSets.reserve(2 * runs + notes);
        // Few notes (a paste) are not worth a thread. This thread makes the objects, and another
        // indexes them by URI: the encoders take the other processors, not theirs.
        const size_t workers = std::min(notes / notesPerBatch, size_t(std::max(QThread::idealThreadCount() - 2, 1)));
        for (size_t i = 0; i < workers; ++i)
            m_encoders.emplace_back([this] { encodeNotes(); });
    }

    void publishNotes(bool all)
    {
        {
            const std::lock_guard lock(m_notesMutex);
            m_notesPublished = m_notes.size();
            m_allNotesAdded = all;
        }
        m_notesPublishedHere = m_notes.size();
        // A batch is published at a time; the last publication ends every worker's wait.
        if (all)
            m_notesReady.notify_all();
        else
            m_notesReady.notify_one();
    }

    // Encodes batches of the notes published until all are added and taken; `betweenBatches`,
    // when given, is asked after each batch whether to go on.
    void encodeNotes(const std::function<bool()>& betweenBatches = {})
    {
        RichTextCodec::Encoder encoder;
        PendingNotes* const notes = m_notes.data();
        for (;;) {
            size_t from = 0;
            size_t to = 0;
            {
                std::unique_lock lock(m_notesMutex);
                m_notesReady.wait(lock, [this] { return m_notesTaken < m_notesPublished || m_allNotesAdded; });
                if (m_notesTaken == m_notesPublished)
                    return;
                from = m_notesTaken;
                to = std::min(m_notesPublished, from + notesPerBatch);
                m_notesTaken = to;
            }
            for (size_t i = from; i < to; ++i) {
                PendingNotes& pending = notes[i];
                pending.stored = pending.notes
                    ? encoder.encode(*pending.notes)
                    : encoder.encode(m_plan.string(pending.text),
                        // From the data, never the vectors themselves, which the main thread
                        // grows meanwhile (within their reserve, so the data stays put).
                        std::span(m_noteSets.data() + pending.firstSet, size_t(pending.setCount)),
                        std::span(m_noteRuns.data() + pending.firstRun, size_t(pending.runCount)));
            }
            if (betweenBatches && !betweenBatches()) {
                // Stopped: the workers find nothing more to encode.
                const std::lock_guard lock(m_notesMutex);
                m_notesTaken = m_notesPublished;
                return;
            }
        }
    }

    void finishEncoding()
    {
        publishNotes(true);
        for (std::thread& encoder : m_encoders)
            encoder.join();
        m_encoders.clear();
    }

    void storeNotes()
    {
        publishNotes(true);
        // This thread encodes what is left with the workers, telling its steps between batches.
        encodeNotes([this] { return report(m_nodesPlanned); });
        finishEncoding();
        for (size_t i = 0; i < m_notes.size() && !m_stopped; ++i) {
            const PendingNotes& pending = m_notes[i];
            set(pending.object, *pending.attribute, pending.stored);
            if ((i + 1) % nodesPerProgressStep == 0)
                report(m_nodesPlanned + qint64(i + 1));
        }
        m_notes.clear();
    }

    // A copy of objects that are still in the store gets new identifiers, so that links and
    // history entries keep naming one object; an archive read into a store without its objects
    // keeps them.
    QString identifierFor(const EntityDescription* entity, const QString& identifier)
    {
        // Looked up once: nearly every identifier read is new to the store.
        auto& holders = m_identifiers[identifier];
        const bool inUse = std::any_of(holders.cbegin(), holders.cend(),
            [entity](const EntityDescription* holder) { return holder->isKindOfEntity(entity); });
        if (!inUse) {
            holders.append(entity);
            return identifier;
        }
        const QString result = UniqueIdentifier::make();
        m_reader.m_oldToNewUUIDMappings.insert(identifier, result);
        ConsoleLog::write(QStringLiteral("UUID %1 -> %2").arg(identifier, result));
        m_identifiers[result].append(entity);
        return result;
    }

    // Every identifier of the context once, instead of a scan per object read.
    void indexIdentifiers()
    {
        for (const EntityDescription* entity : m_context.model().entities()) {
            const bool holdsIdentifier = entity->attribute(UniqueIdentifier::key) != nullptr;
            const EntityDescription* parent = entity->parentEntity();
            if (!holdsIdentifier || (parent && parent->attribute(UniqueIdentifier::key)))
                continue;
            for (const ManagedObject* object : m_context.fetch(FetchRequest(entity->name()))) {
                const QString identifier = object->stringValue(UniqueIdentifier::key);
                if (!identifier.isEmpty())
                    m_identifiers[identifier].append(object->entity());
            }
        }
        // Room for those read too, so that the table is not grown again and again while they are.
        m_identifiers.reserve(m_identifiers.size() + m_plan.nodeCount());
    }

    // Every picture record of the context by folder name, instead of a fetch per picture.
    void indexPictureRecords()
    {
        for (ImageAttachment* record : m_context.fetchAs<ImageAttachment>(ImageAttachment::fetchRequest()))
            if (!m_pictureRecords.contains(record->folderUUID()))
                m_pictureRecords.insert(record->folderUUID(), record);
        for (ImageAttachment* record : std::as_const(m_pictureRecords))
            m_recordsBefore.insert(record);
    }

    JSONReader& m_reader;
    ManagedObjectContext& m_context;
    const NodePlan& m_plan;
    // Nodes of a class, every one of which is visited once, and those visited so far.
    qint64 m_nodesPlanned = 0;
    qint64 m_nodesVisited = 0;
    bool m_givesEarlierObjects = false;
    // Notes whose styles ran past their text, cut at its end.
    qsizetype m_clippedNotes = 0;
    // By the node standing for each URI (see NodePlan::Node::uriNode): the object made for it.
    std::vector<ManagedObject*> m_made;
    // Those nodes, in the order their objects were made.
    std::vector<qsizetype> m_madeUnderURIs;
    static constexpr size_t urisPerBatch = 256;
    std::thread m_uriIndexer;
    std::mutex m_urisMutex;
    std::condition_variable m_urisReady;
    size_t m_urisPublished = 0;
    bool m_allURIsPublished = false;
    // What the indexing thread made of them, for importedObjects.
    QHash<QString, ManagedObject*> m_indexedURIs;
    // By the same nodes: the last member list that took their object in (see setMembers).
    std::vector<quint32> m_listOfURI;
    quint32 m_lists = 0;
    QHash<const EntityDescription*, Kind> m_kinds;
    const EntityDescription* m_lastPlanEntity = nullptr;
    Kind* m_lastKind = nullptr;
    std::function<void(ManagedObject*)> m_finish;
    Progress m_progress;
    std::vector<std::optional<Dictionary>> m_dictionaries;
    // By run dictionary: 1 when it carries a picture as Base64, 0 when not, -1 not asked yet.
    std::vector<qint8> m_carriesPicture;
    QHash<size_t, QList<qsizetype>> m_dictionariesByHash;
    // An identifier is nearly always held by one object: no list of its own.
    QHash<QString, QVarLengthArray<const EntityDescription*, 1>> m_identifiers;
    QHash<QString, ImageAttachment*> m_pictureRecords;
    QList<ListItemHistory*> m_history;
    NoteStyleSets m_styles;
    std::vector<PendingNotes> m_notes;
    std::vector<const QByteArray*> m_noteSets;
    std::vector<RichTextCodec::StoredRun> m_noteRuns;
    std::vector<std::thread> m_encoders;
    std::mutex m_notesMutex;
    std::condition_variable m_notesReady;
    size_t m_notesPublished = 0;
    size_t m_notesTaken = 0;
    bool m_allNotesAdded = false;
    // What this thread last published.
    size_t m_notesPublishedHere = 0;
    qint64 m_notesPlanned = 0;
    bool m_stopped = false;
    QList<ManagedObject*> m_inserted;
    // The picture records there were before, apart from those the payload makes.
    QSet<ImageAttachment*> m_recordsBefore;
};

QList<ManagedObject*> JSONReader::build(const NodePlan& plan, QString* error)
{
    QString refusal;
    if (!plan.check(m_managedObjectContext->model(), m_importedObjects, &refusal))
        return refused(refusal, error);
    Builder builder(*this, *m_managedObjectContext, plan);
    QList<ManagedObject*> made = builder.objects();
    builder.remapHistory();
    return made;
}

QList<ManagedObject*> JSONReader::makeObjectsFromArchive(const NodePlan& archive, QString* error,
    const std::function<void(ManagedObject*)>& finish, const std::function<bool(qint64 done, qint64 total)>& progress)
{
    m_madeObjects.clear();
    if (!m_managedObjectContext)
        return refused(QStringLiteral("no store is loaded"), error);
    QString refusal;
    if (!passesArchiveRules(archive, m_managedObjectContext->model(), m_importedObjects, &refusal))
        return refused(refusal, error);
    Builder builder(*this, *m_managedObjectContext, archive, finish, progress);
    QList<ManagedObject*> made = builder.objects();
    m_madeObjects = builder.inserted();
    if (builder.stopped()) {
        discardMadeObjects();
        if (error)
            *error = QStringLiteral("the making was stopped");
        return {};
    }
    builder.remapHistory();
    return made;
}

void JSONReader::discardMadeObjects()
{
    m_managedObjectContext->discardNewObjects(m_madeObjects);
    m_madeObjects.clear();
    m_importedObjects.clear();
}
