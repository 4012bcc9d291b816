/*
 * Migrates one card's notes from model 32 to 33. createDestinationInstances reads the
 * destination's encoded notes and skips them cheaply when mayHoldAttachments finds no attachment
 * in their attribute sets. Otherwise it decodes them and passes them to
 * copyImageAttachmentsToApplicationsFolder. That function writes each picture attachment's bytes
 * into a new picture folder, tags its range with the file name and folder, and rewrites link cards
 * through stripImageAttachments. The notes are re-encoded only when the copy differs, and a cache
 * of attribute sets is kept across the cards one policy object handles.
 */
#include "PelorinsKit/store/StripAttachmentCellMigrationPolicyV32toV33.h"

#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/model/NoteAttachments.h"
#include "PelorinsKit/model/PictureFolders.h"
#include "PelorinsKit/notes/RichTextCodec.h"
#include "Platform/core/ConsoleLog.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

namespace {

const QString notesKey = QStringLiteral("attributedNotes");

bool isAttachment(const QVariant& value)
{
    // Only a QVariant holding a TextAttachment matches; an empty value or one of another type does
    // not.
    return value.typeId() == qMetaTypeId<TextAttachment>();
}

void copyPictureOut(AttributedString& copy, const TextAttachment& attachment, TextRange range)
{
    // A picture without a file wrapper or file name gets no file attributes.
    if (!attachment.fileWrapper || attachment.fileWrapper->filename.isEmpty())
        return;
    const QString& filename = attachment.fileWrapper->filename;
    // Each picture gets a folder of its own, named by a fresh uppercase UUID without braces, so
    // two pictures with the same file name do not meet.
    const QString folderName = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const std::optional<QString> base = PictureFolders::attachmentPicturesFolderURL();
    if (!base)
        return;
    // The name comes from the old notes: it must name a file inside its new folder.
    const std::optional<QString> path = PictureFolders::pictureFilePath(*base, folderName, filename);
    if (!path)
        return;

    // The attributes go on before the folder and file are written, so the range names the new
    // folder even when writing fails; the failure is only logged.
    copy.addAttributes(
        QVariantMap {{AttributeKey::filename, filename}, {AttributeKey::fileFolderUUID, folderName}}, range);
    // A failed mkpath is logged, but the write is still tried.
    if (!QDir().mkpath(QFileInfo(*path).absolutePath()))
        ConsoleLog::write(QStringLiteral("error creating image folder"));
    QSaveFile file(*path);
    const QByteArray& contents = attachment.fileWrapper->contents;
    // QSaveFile replaces the target only on commit(), which a failed open or a short write skips,
    // so no partial picture is left at the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
        ConsoleLog::write(QStringLiteral("Error writing to file"));
}

} // namespace

const QString StripAttachmentCellMigrationPolicyV32toV33::registeredName
    = QStringLiteral("PelorinsKit.StripAttachmentCellMigrationPolicyV32toV33");

bool StripAttachmentCellMigrationPolicyV32toV33::createDestinationInstances(
    const MigrationRecord&, MigrationRecord& destination, QString*)
{
    const QVariant stored = destination.values.value(notesKey);
    // Anything other than non-empty bytes, or bytes whose attribute sets show no attachment, keeps
    // its stored value. Returning true lets the migration go on.
    if (stored.typeId() != QMetaType::QByteArray || stored.toByteArray().isEmpty()
        || !mayHoldAttachments(stored.toByteArray()))
        return true;
    const std::optional<AttributedString> notes = RichTextCodec::decode(stored.toByteArray());
    // Notes that do not decode stay as stored.
    if (!notes)
        return true;

    const AttributedString copy = copyImageAttachmentsToApplicationsFolder(*notes);
    // The attachments left are pictures, kept with their bytes until the card store strips them,
    // and link cards whose contents could not be read.
    copy.enumerateAttribute(
        AttributeKey::attachment, TextRange {0, notes->length()}, [](const QVariant& value, TextRange range) {
            if (isAttachment(value))
                ConsoleLog::write(QStringLiteral("Remove: Found attachment at {%1, %2} during migration")
                                      .arg(range.location)
                                      .arg(range.length));
        });
    // Notes with nothing to copy compare equal and keep their original bytes, with no re-encode.
    if (!(copy == *notes))
        destination.values.insert(notesKey, RichTextCodec::encode(copy));
    return true;
}

std::optional<QStringList> StripAttachmentCellMigrationPolicyV32toV33::sourceColumnsRead() const
{
    // No source columns are read: the record is built from the destination's notes alone.
    return QStringList();
}

std::optional<QStringList> StripAttachmentCellMigrationPolicyV32toV33::destinationColumnsRead() const
{
    return QStringList {notesKey};
}

bool StripAttachmentCellMigrationPolicyV32toV33::mayHoldAttachments(const QByteArray& stored)
{
    // The cache is emptied once it holds more than 256 sets, which bounds its memory over a long
    // migration at the cost of decoding some sets again.
    constexpr qsizetype keptSets = 256;
    if (m_setsHoldingAttachments.size() > keptSets)
        m_setsHoldingAttachments.clear();
    QString reason;
    const RichTextCodec::StoredReader::Parts* parts = m_reader.read(stored, &reason);
    // Notes that do not read are left to the decoder, which says why.
    if (!parts)
        return true;
    for (const QByteArrayView set : parts->attributeSets) {
        // Looked up in place: only a set met for the first time is copied.
        auto known = m_setsHoldingAttachments.constFind(QByteArray::fromRawData(set.data(), set.size()));
        if (known == m_setsHoldingAttachments.cend()) {
            const std::optional<QVariantMap> attributes = RichTextCodec::decodeAttributeSet(set);
            // A set that fails to decode is recorded as true, so notes holding it go on to the
            // full decode.
            known = m_setsHoldingAttachments.insert(
                set.toByteArray(), !attributes || isAttachment(attributes->value(AttributeKey::attachment)));
        }
        // Stops at the first set that may hold an attachment; false only when every set read and
        // none holds one.
        if (*known)
            return true;
    }
    return false;
}

AttributedString StripAttachmentCellMigrationPolicyV32toV33::copyImageAttachmentsToApplicationsFolder(
    const AttributedString& attributedString)
{
    AttributedString copy = attributedString;
    QList<TextRange> pictures;
    QList<TextRange> links;
    // Ranges are collected from the original before the copy changes, so later edits do not shift
    // what is enumerated.
    attributedString.enumerateAttribute(AttributeKey::attachment, TextRange {0, attributedString.length()},
        [&](const QVariant& value, TextRange range) {
            // An attachment whose fileType equals the link key is a link card; any other
            // TextAttachment is treated as a picture.
            if (isAttachment(value))
                (value.value<TextAttachment>().fileType == AttributeKey::link ? links : pictures).append(range);
        });

    for (const TextRange& range : std::as_const(pictures)) {
        // A picture that already has a folder UUID was copied out before and is skipped, so a
        // repeated pass writes no second file.
        if (attributedString.attribute(AttributeKey::fileFolderUUID, range.location).isValid())
            continue;
        copyPictureOut(
            copy, attributedString.attribute(AttributeKey::attachment, range.location).value<TextAttachment>(), range);
    }
    // Link cards take the stored form the card store gives them.
    for (const TextRange& range : std::as_const(links))
        copy.replaceCharacters(range, stripImageAttachments(copy.attributedSubstring(range)));
    return copy;
}
