/*
 * Holds a card's stored properties, read and written through property keys, plus a cache, made on
 * first need, of what its stored rich-text notes bytes were read into: the decoded notes, the
 * first part a card shows, whether the whole bytes were checked readable, the plain text and the
 * hash tag names. Each cached piece keeps the bytes it came from and is used only while the stored
 * bytes match them, either through sameStoredNotes or by comparing buffer address and size. A
 * change of notes therefore leaves old pieces unused, and the release methods free the heavier
 * ones. New notes go through encodeNewNote and setEncodedNotes, which fill the plain text first
 * and then bring the image attachment records in line with the picture folders the notes name.
 */
#include "PelorinsKit/model/ListItem.h"

#include "PelorinsKit/model/DateHelpers.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/model/ImageAttachment.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItemHistory.h"
#include "PelorinsKit/model/NoteAttachments.h"
#include "PelorinsKit/model/PictureFolders.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/model/UniqueIdentifier.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/RichTextCodec.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"

namespace {
const ManagedObject::PropertyKey uniqueIdentifierKey(UniqueIdentifier::key);
const ManagedObject::PropertyKey doneKey(QStringLiteral("done"));
const ManagedObject::PropertyKey toBeDeletedKey(QStringLiteral("toBeDeleted"));
const ManagedObject::PropertyKey attributedNotesKey(QStringLiteral("attributedNotes"));
const ManagedObject::PropertyKey eventsArrayKey(QStringLiteral("eventsArray"));
const ManagedObject::PropertyKey dateAddedKey(QStringLiteral("dateAdded"));
const ManagedObject::PropertyKey dueDateKey(QStringLiteral("dueDate"));
const ManagedObject::PropertyKey doneDateKey(QStringLiteral("doneDate"));
const ManagedObject::PropertyKey priorityKey(QStringLiteral("priority"));
const ManagedObject::PropertyKey notesExpandedKey(QStringLiteral("notesExpanded"));
const ManagedObject::PropertyKey timeWorkedKey(QStringLiteral("timeWorked"));
const ManagedObject::PropertyKey columnKey(QStringLiteral("column"));
const ManagedObject::PropertyKey tagsKey(QStringLiteral("tags"));
const ManagedObject::PropertyKey historyKey(QStringLiteral("history"));
const ManagedObject::PropertyKey parentDoneGroupKey(QStringLiteral("parentDoneGroup"));
const ManagedObject::PropertyKey imageAttachmentsKey(QStringLiteral("imageAttachments"));

// An invalid QVariant, meaning the property was never set or was cleared, reads as none; any other
// value is converted to T.
template <typename T> std::optional<T> optionalValue(const ManagedObject& object, const ManagedObject::PropertyKey& key)
{
    const QVariant& value = object.value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.value<T>();
}

// The inverse of optionalValue: none is stored as an invalid QVariant, so it reads back as none.
template <typename T> QVariant variantOf(const std::optional<T>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Position of the first line feed, e.g. 2 for "ab\ncd"; none when there are no notes or the notes
// are a single line.
std::optional<int> firstLineFeed(const std::optional<AttributedString>& notes)
{
    if (!notes)
        return std::nullopt;
    const qsizetype position = notes->string().indexOf(QLatin1Char('\n'));
    return position < 0 ? std::nullopt : std::optional<int>(int(position));
}
}

ListItem::ListItem(const Init& init)
    : ManagedObject(init)
{
}

bool ListItem::done() const
{
    return boolValue(doneKey);
}

void ListItem::setDone(bool done)
{
    setValue(doneKey, done);
}

bool ListItem::toBeDeleted() const
{
    return boolValue(toBeDeletedKey);
}

void ListItem::setToBeDeleted(bool toBeDeleted)
{
    setValue(toBeDeletedKey, toBeDeleted);
}

QByteArray ListItem::attributedNotesData() const
{
    return dataValue(attributedNotesKey);
}

void ListItem::setAttributedNotesData(const QByteArray& data)
{
    setValue(attributedNotesKey, data);
}

// Const readers fill the cache through this, so m_read is created lazily from const methods.
ListItem::ReadNotes& ListItem::readNotes() const
{
    if (!m_read)
        m_read = std::make_unique<ReadNotes>();
    return *m_read;
}

// The kept decoded notes count only when they were decoded from the bytes now stored.
bool ListItem::hasDecodedNotesOf(const QByteArray& data) const
{
    return m_read && m_read->hasDecoded && sameStoredNotes(data, m_read->decodedFrom);
}

// Null bytes mean the card has no notes. Otherwise the bytes are decoded once and the result is
// kept, so later calls with unchanged bytes skip decoding. The kept result may itself be none for
// unreadable notes.
std::optional<AttributedString> ListItem::attributedNotes() const
{
    const QByteArray data = attributedNotesData();
    if (data.isNull())
        return std::nullopt;
    if (!hasDecodedNotesOf(data)) {
        ReadNotes& read = readNotes();
        read.decoded = RichTextCodec::decode(data);
        read.decodedFrom = data;
        read.hasDecoded = true;
    }
    return m_read->decoded;
}

// Reuses a kept decoding when there is one but never stores a new one, for callers that read the
// notes only once.
std::optional<AttributedString> ListItem::attributedNotesWithoutKeeping() const
{
    const QByteArray data = attributedNotesData();
    if (data.isNull())
        return std::nullopt;
    if (hasDecodedNotesOf(data))
        return m_read->decoded;
    return RichTextCodec::decode(data);
}

// Sources are tried from cheapest to dearest: bytes already checked unreadable give none, then a
// kept shown part, then the kept whole decoding cut at shownPartEnd, and finally a partial decode.
// The bool after the notes is true when they are whole.
std::optional<ListItem::ShownNotes> ListItem::shownNotes(bool keepWhole) const
{
    const QByteArray data = attributedNotesData();
    if (data.isNull())
        return std::nullopt;
    // Whether a background check already covered exactly these bytes.
    const bool checked = m_read && sameStoredNotes(data, m_read->checkedFrom);
    if (checked && !m_read->checkedReadable)
        return std::nullopt;
    if (m_read && m_read->hasShownPart && sameStoredNotes(data, m_read->shownPartFrom))
        return ShownNotes {m_read->shownPart, false, checked};
    if (hasDecodedNotesOf(data)) {
        if (!m_read->decoded)
            return std::nullopt;
        const qsizetype end = shownPartEnd(m_read->decoded->string());
        if (end < 0)
            return ShownNotes {*m_read->decoded, true};
        return ShownNotes {m_read->decoded->attributedSubstring(TextRange {0, int(end)}), false};
    }
    // Only as much of long notes is read as their first lines can take, and only those are built;
    // the rest is checked later, off the thread that shows them. Notes shown whole are checked
    // whole.
    std::optional<RichTextCodec::DecodedParts> parts = RichTextCodec::decodeParts(data, notesShownInPart + 1, false);
    qsizetype end = parts ? shownPartEnd(parts->text) : -1;
    // No cut point means the notes will be shown whole, and a read made without checking is redone
    // with checking, so that whole notes are never shown unchecked.
    if (end < 0 && parts && !parts->checked) {
        parts = RichTextCodec::decodeParts(data, notesShownInPart + 1);
        end = parts ? shownPartEnd(parts->text) : -1;
    }
    // With keepWhole, even a failed decode is kept as none for these bytes, so unreadable notes
    // are not decoded again.
    if (end < 0) {
        std::optional<AttributedString> whole
            = parts ? std::optional(parts->notes(TextRange {0, int(parts->text.size())})) : std::nullopt;
        if (keepWhole) {
            ReadNotes& read = readNotes();
            read.decoded = whole;
            read.decodedFrom = data;
            read.hasDecoded = true;
        }
        if (!whole)
            return std::nullopt;
        return ShownNotes {std::move(*whole), true};
    }
    // The shown part is kept against the bytes. When the partial read also checked them, their
    // readability is recorded so the later background check can be skipped.
    ReadNotes& read = readNotes();
    read.shownPart = parts->notes(TextRange {0, int(end)});
    read.shownPartFrom = data;
    read.hasShownPart = true;
    if (parts->checked) {
        read.checkedFrom = data;
        read.checkedReadable = true;
    }
    return ShownNotes {read.shownPart, false, checked || parts->checked};
}

// Checks the whole bytes and logs why they fail; false means the notes will read as no notes.
bool ListItem::checkStoredNotes(const QByteArray& data)
{
    QString reason;
    if (RichTextCodec::checkWhole(data, &reason))
        return true;
    ConsoleLog::write(QStringLiteral("Stored notes are unreadable (%1); they read as no notes").arg(reason));
    return false;
}

// A check result for bytes that are no longer stored is dropped, so a late check cannot mark newer
// notes.
void ListItem::setStoredNotesChecked(const QByteArray& data, bool readable) const
{
    if (!sameStoredNotes(attributedNotesData(), data))
        return;
    ReadNotes& read = readNotes();
    read.checkedFrom = data;
    read.checkedReadable = readable;
    // Unreadable bytes are recorded as decoded to none, so every reader, including shownNotes,
    // then sees no notes.
    if (readable)
        return;
    // As decode() reads them: no notes, whatever their start showed.
    read.shownPart = AttributedString();
    read.shownPartFrom = QByteArray();
    read.hasShownPart = false;
    read.decoded.reset();
    read.decodedFrom = data;
    read.hasDecoded = true;
}

// Returns the cut position, or -1 when the notes are shown whole. The loop looks for the line feed
// that ends line linesShownInPart, stopping as soon as a search fails or passes notesShownInPart.
// That feed is the cut only when it falls before notesShownInPart. Otherwise the length decides:
// text no longer than notesShownInPart is shown whole.
qsizetype ListItem::shownPartEnd(const QString& text)
{
    // Notes of more lines than the part holds show in part however short: a card shows a handful
    // of lines, and putting in, styling and laying out hundreds more below its foot made the
    // launch over such notes a third dearer than over a short note.
    qsizetype end = -1;
    for (int line = 0; line < linesShownInPart && (end >= 0 || line == 0) && end < notesShownInPart; ++line)
        end = text.indexOf(QChar(u'\n'), end + 1);
    if (end >= 0 && end < notesShownInPart)
        return end;
    if (text.size() <= notesShownInPart)
        return -1;
    // Long lines are cut within a line: its lines above the cut are laid out as in the whole
    // notes, far below the card's foot. Never within a character, nor between a return and its
    // line feed.
    end = notesShownInPart;
    // If the character at notesShownInPart - 1 is '\r' or a high surrogate, the cut moves back by
    // one, so "\r\n" or a surrogate pair stays together in the rest.
    if (text.at(end - 1).isHighSurrogate() || text.at(end - 1) == u'\r')
        --end;
    return end;
}

// A check record for bytes no longer stored would only keep the cache alive, so it is forgotten.
void ListItem::dropStaleCheck() const
{
    if (m_read && !m_read->checkedFrom.isNull() && !sameStoredNotes(attributedNotesData(), m_read->checkedFrom))
        m_read->checkedFrom = QByteArray();
}

// Only a change of the notes property can make the check record stale; the base class then handles
// the change as usual.
void ListItem::didChange(const KeyChange& change)
{
    if (change.key == attributedNotesKey.name())
        dropStaleCheck();
    ManagedObject::didChange(change);
}

// Frees the decoded notes and the shown part. If nothing else is kept (tag names, plain text or a
// current check record), the whole cache is freed instead.
void ListItem::releaseDecodedNotes() const
{
    if (!m_read)
        return;
    dropStaleCheck();
    // dropStaleCheck ran first, so an outdated check record does not keep the cache alive.
    if (!m_read->hasTagNames && !m_read->hasPlainText && m_read->checkedFrom.isNull()) {
        m_read.reset();
        return;
    }
    m_read->decoded.reset();
    m_read->decodedFrom = QByteArray();
    m_read->hasDecoded = false;
    m_read->shownPart = AttributedString();
    m_read->shownPartFrom = QByteArray();
    m_read->hasShownPart = false;
}

// After releaseDecodedNotes m_read may already be gone. Tag names alone keep the cache; the plain
// text is freed too.
void ListItem::releaseReadNotes() const
{
    releaseDecodedNotes();
    if (!m_read)
        return;
    if (!m_read->hasTagNames) {
        m_read.reset();
        return;
    }
    m_read->plainText = CompactText();
    m_read->plainTextFrom = QByteArray();
    m_read->hasPlainText = false;
}

// The comparison is by buffer address and size, not content: equal bytes in another buffer count
// as different and are read again. Notes that are absent match a kept plain text that came from
// null bytes.
bool ListItem::hasPlainNotesText() const
{
    // The bytes kept are compared in place, as the tag names are: a search asks every card of
    // the board at each keystroke.
    if (!m_read || !m_read->hasPlainText)
        return false;
    const QVariant& stored = value(attributedNotesKey);
    if (stored.metaType() != QMetaType::fromType<QByteArray>())
        return m_read->plainTextFrom.isNull() && !stored.isValid();
    const auto* bytes = static_cast<const QByteArray*>(stored.constData());
    return bytes->constData() == m_read->plainTextFrom.constData() && bytes->size() == m_read->plainTextFrom.size();
}

// A fresh reader each time: the text is read from the stored bytes without building styles, then
// kept against those bytes.
CompactText ListItem::plainNotesText() const
{
    if (hasPlainNotesText())
        return m_read->plainText;
    const QByteArray data = attributedNotesData();
    RichTextCodec::StoredReader reader;
    setPlainNotesText(data, plainNotesText(data, reader));
    return m_read->plainText;
}

// Accepts notes decoded elsewhere only if the stored buffer is still the one they were decoded
// from; otherwise the work is dropped.
void ListItem::setDecodedNotes(const QByteArray& data, const std::optional<AttributedString>& notes) const
{
    const QByteArray current = attributedNotesData();
    if (current.constData() != data.constData() || current.size() != data.size())
        return;
    ReadNotes& read = readNotes();
    read.decoded = notes;
    read.decodedFrom = data;
    read.hasDecoded = true;
}

// Same buffer rule as setDecodedNotes, for plain text read elsewhere.
void ListItem::setPlainNotesText(const QByteArray& data, const CompactText& text) const
{
    const QByteArray current = attributedNotesData();
    if (current.constData() != data.constData() || current.size() != data.size())
        return;
    ReadNotes& read = readNotes();
    read.plainTextFrom = data;
    read.plainText = text;
    read.hasPlainText = true;
}

// Both absent and unreadable bytes give a null text, while present empty notes give an empty
// non-null one; getAllTagNames relies on this difference.
CompactText ListItem::plainNotesText(const QByteArray& data, RichTextCodec::StoredReader& reader)
{
    if (data.isNull())
        return CompactText();
    QString reason;
    const RichTextCodec::StoredReader::Parts* parts = reader.read(data, &reason);
    if (!parts)
        return CompactText();
    // Present notes are never null, also when they are empty.
    return CompactText(parts->text.isNull() ? QString(QLatin1String("")) : parts->text);
}

// None stores null bytes, which every reader takes as no notes.
void ListItem::setAttributedNotes(const std::optional<AttributedString>& attributedNotes)
{
    setAttributedNotesData(attributedNotes ? RichTextCodec::encode(*attributedNotes) : QByteArray());
}

// The optional getters and setters below share one rule: none and an unset property are the same
// stored state.
std::optional<QStringList> ListItem::eventsArray() const
{
    return optionalValue<QStringList>(*this, eventsArrayKey);
}

void ListItem::setEventsArray(const std::optional<QStringList>& eventsArray)
{
    setValue(eventsArrayKey, variantOf(eventsArray));
}

std::optional<QDateTime> ListItem::dateAdded() const
{
    return optionalValue<QDateTime>(*this, dateAddedKey);
}

void ListItem::setDateAdded(const std::optional<QDateTime>& dateAdded)
{
    setValue(dateAddedKey, variantOf(dateAdded));
}

std::optional<QDateTime> ListItem::dueDate() const
{
    return optionalValue<QDateTime>(*this, dueDateKey);
}

void ListItem::setDueDate(const std::optional<QDateTime>& dueDate)
{
    setValue(dueDateKey, variantOf(dueDate));
}

std::optional<QDateTime> ListItem::doneDate() const
{
    return optionalValue<QDateTime>(*this, doneDateKey);
}

void ListItem::setDoneDate(const std::optional<QDateTime>& doneDate)
{
    setValue(doneDateKey, variantOf(doneDate));
}

std::optional<bool> ListItem::priority() const
{
    return optionalValue<bool>(*this, priorityKey);
}

void ListItem::setPriority(std::optional<bool> priority)
{
    setValue(priorityKey, variantOf(priority));
}

std::optional<bool> ListItem::notesExpanded() const
{
    return optionalValue<bool>(*this, notesExpandedKey);
}

void ListItem::setNotesExpanded(std::optional<bool> notesExpanded)
{
    setValue(notesExpandedKey, variantOf(notesExpanded));
}

std::optional<double> ListItem::timeWorked() const
{
    return optionalValue<double>(*this, timeWorkedKey);
}

void ListItem::setTimeWorked(std::optional<double> timeWorked)
{
    setValue(timeWorkedKey, variantOf(timeWorked));
}

// setup() gives each card one when it is inserted or fetched.
QString ListItem::uniqueIdentifier() const
{
    return stringValue(uniqueIdentifierKey);
}

void ListItem::setUniqueIdentifier(const QString& uniqueIdentifier)
{
    setValue(uniqueIdentifierKey, uniqueIdentifier);
}

KanbanColumn* ListItem::column() const
{
    return objectAs<KanbanColumn>(columnKey);
}

void ListItem::setColumn(KanbanColumn* column)
{
    setObject(columnKey.name(), column);
}

QList<Tag*> ListItem::tags() const
{
    return objectsAs<Tag>(tagsKey);
}

void ListItem::setTags(const QList<Tag*>& tags)
{
    setObjects(tagsKey.name(), QList<ManagedObject*>(tags.cbegin(), tags.cend()));
}

QList<ListItemHistory*> ListItem::history() const
{
    return objectsAs<ListItemHistory>(historyKey);
}

void ListItem::setHistory(const QList<ListItemHistory*>& history)
{
    setObjects(historyKey.name(), QList<ManagedObject*>(history.cbegin(), history.cend()));
}

DoneDate* ListItem::parentDoneGroup() const
{
    return objectAs<DoneDate>(parentDoneGroupKey);
}

// A card in a stage column belongs to that column's board; a card in the done column belongs to
// its board through mainKanban.
Kanban* ListItem::board() const
{
    if (const KanbanColumn* stage = column())
        return stage->kanban() ? stage->kanban() : stage->mainKanban();
    // A card marked done leaves its stage for a day group of the board's done column.
    const DoneDate* day = parentDoneGroup();
    // Null for a card with neither a column nor a day group.
    return day ? day->kanban() : nullptr;
}

void ListItem::setParentDoneGroup(DoneDate* parentDoneGroup)
{
    setObject(parentDoneGroupKey.name(), parentDoneGroup);
}

QList<ImageAttachment*> ListItem::imageAttachments() const
{
    return objectsAs<ImageAttachment>(imageAttachmentsKey);
}

void ListItem::setImageAttachments(const QList<ImageAttachment*>& imageAttachments)
{
    setObjects(imageAttachmentsKey.name(), QList<ManagedObject*>(imageAttachments.cbegin(), imageAttachments.cend()));
}

void ListItem::addHistory(ListItemHistory* history)
{
    addObject(historyKey.name(), history);
}

// The kept decoded notes, passed through restoreImageAttachments before they are returned.
std::optional<AttributedString> ListItem::getAttributedNotes() const
{
    std::optional<AttributedString> notes = attributedNotes();
    if (notes)
        restoreImageAttachments(*notes);
    return notes;
}

void ListItem::setAttributedNotesNewNote(const AttributedString& newNote)
{
    setEncodedNotes(encodeNewNote(newNote));
}

// Yields the encoded bytes, the picture folder names and the plain text, so the caller can store
// everything without decoding again.
ListItem::EncodedNotes ListItem::encodeNewNote(const AttributedString& newNote)
{
    // Editor-form notes hold their pictures and link cards as attachment characters: notes without
    // one have nothing to strip and name no picture, and long ones are not walked run by run for
    // them twice.
    const bool attachments = newNote.string().contains(AttributedString::attachmentCharacter);
    // The pictures are those of the notes stored, read from them rather than decoded again.
    const AttributedString stored = attachments ? stripImageAttachments(newNote) : newNote;
    // Notes stored, also empty ones, have a text.
    const QString text = stored.string().isNull() ? QString(QLatin1String("")) : stored.string();
    return {RichTextCodec::encode(stored), attachments ? pictureFolderNames(stored) : QStringList(), CompactText(text)};
}

// The plain text is keyed to notes.data, so hasPlainNotesText finds it only while the stored bytes
// share that buffer. Bytes with no text given are not primed.
void ListItem::setEncodedNotes(const EncodedNotes& notes)
{
    // Kept before the notes change, so that nobody told of the change reads them for it. Stored
    // notes always have a text: a null one was not given.
    if (notes.data.isNull() || !notes.plainText.isNull()) {
        ReadNotes& read = readNotes();
        read.plainTextFrom = notes.data;
        read.plainText = notes.plainText;
        read.hasPlainText = true;
    }
    setAttributedNotesData(notes.data);
    // Attachments are synced after the new bytes are stored, from the names computed while
    // encoding.
    syncImageAttachmentsNamed(notes.pictureFolders);
}

void ListItem::syncImageAttachments()
{
    syncImageAttachmentsNamed(pictureFolderNames(attributedNotes()));
}

// Each missing folder is looked up by folderUUID with a limit of one. If the fetch errs it is
// logged, and whenever nothing is found a new record is created.
void ListItem::syncImageAttachmentsNamed(const QStringList& pictureFolders)
{
    ManagedObjectContext* context = managedObjectContext();
    syncImageAttachments(pictureFolders, [context](const QString& name) -> ImageAttachment* {
        FetchRequest request = ImageAttachment::fetchRequest();
        request.predicate = [&name](const ManagedObject* object) {
            return static_cast<const ImageAttachment*>(object)->folderUUID() == name;
        };
        request.fetchLimit = 1;
        QString error;
        const QList<ImageAttachment*> found = context->fetchAs<ImageAttachment>(request, &error);
        if (!error.isEmpty())
            ConsoleLog::write(QStringLiteral("fetch error finding matching attachment ") + error);
        return found.isEmpty() ? ImageAttachment::create(name, context) : found.first();
    });
}

// The map is shared across calls, so each folder name gets at most one record and no fetch is
// made; a name first seen here creates its record in the map.
void ListItem::syncImageAttachments(const QStringList& pictureFolders, QHash<QString, ImageAttachment*>& records)
{
    ManagedObjectContext* context = managedObjectContext();
    syncImageAttachments(pictureFolders, [context, &records](const QString& name) {
        ImageAttachment*& record = records[name];
        if (!record)
            record = ImageAttachment::create(name, context);
        return record;
    });
}

// Collects the folder attribute of every run, in run order, including runs without one.
QStringList ListItem::pictureFolderNames(const std::optional<AttributedString>& notes)
{
    QVariantList runFolders;
    if (notes)
        notes->enumerateAttribute(AttributeKey::fileFolderUUID, TextRange {0, notes->length()},
            [&runFolders](const QVariant& value, TextRange) { runFolders.append(value); });
    return pictureFolderNames(runFolders);
}

// Non-string values, meaning runs without a folder, are skipped. Adjacent equal runs are logged
// once, and later repeats are not added twice. E.g. runs X, X, none, X, Y with X and Y valid names
// give [X, Y], with X logged twice.
QStringList ListItem::pictureFolderNames(const QVariantList& runFolders)
{
    QStringList names;
    for (qsizetype i = 0; i < runFolders.size(); ++i) {
        const QVariant& value = runFolders.at(i);
        // Neighbouring runs naming one folder name it once.
        if (value.typeId() != QMetaType::QString || (i > 0 && runFolders.at(i - 1) == value))
            continue;
        const QString name = value.toString();
        // A record stands for a folder on disk; a name that cannot be one gets none.
        if (!PictureFolders::isPictureFolderName(name)) {
            PictureFolders::refuseName(name);
            continue;
        }
        ConsoleLog::write(QStringLiteral("Found image in folder ") + name);
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

// Drops attached records whose folder is no longer named, writing the list only when one was
// dropped. It then attaches a record for each named folder not yet attached and skips any name
// recordFor answers null for.
void ListItem::syncImageAttachments(
    const QStringList& names, const std::function<ImageAttachment*(const QString&)>& recordFor)
{
    const QList<ImageAttachment*> records = imageAttachments();
    QList<ImageAttachment*> kept;
    QStringList missing = names;
    for (ImageAttachment* record : records) {
        if (names.contains(record->folderUUID()))
            kept.append(record);
        missing.removeAll(record->folderUUID());
    }
    if (kept.size() != records.size())
        setImageAttachments(kept);
    for (const QString& name : std::as_const(missing))
        if (ImageAttachment* record = recordFor(name))
            addObject(imageAttachmentsKey.name(), record);
}

// Strictly after the due date; a card without a due date is never overdue. Done state is not
// considered here.
bool ListItem::isOverdue(const QDateTime& now) const
{
    const std::optional<QDateTime> due = dueDate();
    return due && now > *due;
}

bool ListItem::isDueSoon(const QDateTime& now, const UserDefaults& defaults) const
{
    const std::optional<QDateTime> due = dueDate();
    return due && DateHelpers::dueSoon(*due, now, defaults);
}

// Fast path: kept names whose source buffer is the one stored now. Otherwise the text comes from
// the kept decoding or from plain text, which is read and kept, and its distinct tag names are
// listed in order of first appearance.
QStringList ListItem::getAllTagNames() const
{
    // The names kept are checked against the stored bytes in place: the board's tag clean-up asks
    // every card on each hashtag keystroke.
    const QVariant& stored = value(attributedNotesKey);
    if (m_read && m_read->hasTagNames && stored.metaType() == QMetaType::fromType<QByteArray>()) {
        const auto* bytes = static_cast<const QByteArray*>(stored.constData());
        if (bytes->constData() == m_read->tagNamesFrom.constData() && bytes->size() == m_read->tagNamesFrom.size())
            return m_read->tagNames;
    }
    const QByteArray data = stored.toByteArray();
    // Only the text names tags: notes nobody shows are read for it without their styles, or it is
    // taken as kept for searching, and they are not kept decoded. The first clean-up of a board
    // reads every card so.
    std::optional<QString> text;
    // Notes decoded as unreadable give no names rather than being read again as plain text.
    if (!data.isNull() && hasDecodedNotesOf(data)) {
        if (m_read->decoded)
            text = m_read->decoded->string();
    } else if (!data.isNull()) {
        if (const CompactText plain = plainNotesText(); !plain.isNull())
            text = plain.toString();
    }
    QStringList names;
    if (text) {
        for (const QRegularExpressionMatch& match : identifyTags(*text)) {
            const QString name = match.captured(2);
            if (!names.contains(name))
                names.append(name);
        }
    }
    // Kept even when empty, so cards without tags also answer from the fast path next time.
    ReadNotes& read = readNotes();
    read.tagNamesFrom = data;
    read.tagNames = names;
    read.hasTagNames = true;
    return names;
}

// The whole plain text when there is no line feed.
QString ListItem::firstLineOfNotes() const
{
    const std::optional<AttributedString> notes = attributedNotesWithoutKeeping();
    if (!notes)
        return QString();
    const std::optional<int> lineFeed = firstLineFeed(notes);
    return lineFeed ? notes->string().left(*lineFeed) : notes->string();
}

// Taken from the shown part, which may be partial. Notes of a single line give an empty string.
AttributedString ListItem::firstAttributedLine() const
{
    // The first lines of long notes hold their first line feed.
    const std::optional<ShownNotes> shown = shownNotes(false);
    const std::optional<AttributedString> notes = shown ? std::optional(shown->notes) : std::nullopt;
    const std::optional<int> lineFeed = firstLineFeed(notes);
    return lineFeed ? notes->attributedSubstring(TextRange {0, *lineFeed}) : AttributedString();
}

// As firstAttributedLine, with the line feed itself included (length + 1).
AttributedString ListItem::firstAttributedLineAndReturn() const
{
    const std::optional<ShownNotes> shown = shownNotes(false);
    const std::optional<AttributedString> notes = shown ? std::optional(shown->notes) : std::nullopt;
    const std::optional<int> lineFeed = firstLineFeed(notes);
    return lineFeed ? notes->attributedSubstring(TextRange {0, *lineFeed + 1}) : AttributedString();
}

// Strikes the whole notes with value 1 when the card is done and clears the strike otherwise. The
// bytes are edited directly through the editor or the codec, and only when that gives none are the
// notes decoded, edited and re-encoded.
void ListItem::applyRemoveStrikeThrough(RichTextCodec::AttributeEditor* editor)
{
    const QByteArray data = attributedNotesData();
    if (data.isNull())
        return;
    // Struck or cleared as stored: building the notes to edit them, and so keeping them decoded,
    // cost more than the rest of marking a card done.
    const std::optional<QVariant> strike = done() ? std::optional<QVariant>(1) : std::nullopt;
    if (std::optional<QByteArray> edited = editor
            ? editor->withAttributeOverAll(data, AttributeKey::strikethroughStyle, strike)
            : RichTextCodec::withAttributeOverAll(data, AttributeKey::strikethroughStyle, strike)) {
        setAttributedNotesData(*edited);
        return;
    }
    std::optional<AttributedString> notes = attributedNotes();
    if (!notes)
        return;
    const TextRange whole {0, notes->length()};
    if (done())
        notes->addAttribute(AttributeKey::strikethroughStyle, 1, whole);
    else
        notes->removeAttribute(AttributeKey::strikethroughStyle, whole);
    setAttributedNotes(notes);
}

// The card's address: urlScheme followed by its unique identifier.
QString ListItem::itemURLString() const
{
    return urlScheme + uniqueIdentifier();
}

// Runs on both insert and fetch, so stored cards lacking an identifier get one when they are first
// read.
void ListItem::setup()
{
    UniqueIdentifier::assignIfMissing(*this);
}

void ListItem::awakeFromInsert()
{
    setup();
}

void ListItem::awakeFromFetch()
{
    setup();
}
