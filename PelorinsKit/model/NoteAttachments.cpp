/*
 * Turns live attachments in note text into plain attributes, and turns them back.
 * stripImageAttachments drops the attachment attribute of runs holding a text attachment. The
 * exception is a link whose contents decode to a dictionary: it keeps that dictionary under the
 * link data key. restoreImageAttachments rebuilds link cards from those dictionaries, then rereads
 * pictures named by their folder and filename attributes. It replaces one character by one,
 * walking each list of ranges from the end, so the ranges found before a pass still fit.
 */
#include "PelorinsKit/model/NoteAttachments.h"

#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/model/PictureFolders.h"
#include "PelorinsKit/notes/RichTextCodec.h"
#include "Platform/core/ConsoleLog.h"

#include <QDebug>
#include <QFile>

namespace {

// Prints the map through QDebug without quotes or spaces, for the console log only.
QString describe(const QVariantMap& dictionary)
{
    QString text;
    QDebug(&text).noquote().nospace() << dictionary;
    return text;
}

// The ranges of the runs carrying `key`, in text order.
QList<TextRange> rangesCarrying(const AttributedString& text, const QString& key)
{
    QList<TextRange> ranges;
    // Runs without the key come with an invalid value and are left out. Neighbouring runs with
    // equal values come as one range.
    text.enumerateAttribute(key, TextRange {0, text.length()}, [&ranges](const QVariant& value, TextRange range) {
        if (value.isValid())
            ranges.append(range);
    });
    return ranges;
}

// Calls `replace` for each attachment character of the ranges, from the end of the text back.
// A run may hold several attachment characters (equal neighbours merge), and each stands for an
// attachment of its own; replacing one character by one keeps every other position valid.
template <typename Replace>
void eachAttachmentCharacterFromTheEnd(const AttributedString& text, const QList<TextRange>& ranges, Replace replace)
{
    // Example: ranges {2,3} and {10,1} visit positions 10, 4, 3 and 2 in that order, calling only
    // where the character is the attachment character.
    for (qsizetype r = ranges.size() - 1; r >= 0; --r)
        for (int position = ranges.at(r).end() - 1; position >= ranges.at(r).location; --position)
            if (text.string().at(position) == AttributedString::attachmentCharacter)
                replace(position);
}

std::optional<QByteArray> readPicture(const QVariantMap& attributes)
{
    const QVariant folder = attributes.value(AttributeKey::fileFolderUUID);
    const QVariant filename = attributes.value(AttributeKey::filename);
    // A missing key, or one of another type, gives no picture, and the caller leaves that
    // character as it is.
    if (folder.typeId() != QMetaType::QString || filename.typeId() != QMetaType::QString)
        return std::nullopt;
    // Only a file that cannot be opened is logged; a missing folder or path returns quietly.
    const std::optional<QString> base = PictureFolders::attachmentPicturesFolderURL();
    if (!base)
        return std::nullopt;
    const std::optional<QString> path = PictureFolders::pictureFilePath(*base, folder.toString(), filename.toString());
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        ConsoleLog::write(QStringLiteral("Could not attach the image attachment"));
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

AttributedString stripImageAttachments(const AttributedString& from)
{
    // The copy is edited while `from` is enumerated, so the removals never change the runs being
    // walked.
    AttributedString copy = from;
    QList<TextRange> linkRuns;
    from.enumerateAttribute(
        AttributeKey::attachment, TextRange {0, from.length()}, [&](const QVariant& value, TextRange range) {
            // Values of any other type stay on the copy untouched.
            if (value.typeId() != qMetaTypeId<TextAttachment>())
                return;
            if (value.value<TextAttachment>().fileType == AttributeKey::link)
                linkRuns.append(range);
            else
                copy.removeAttribute(AttributeKey::attachment, range);
        });
    // Link runs are handled after the walk. As equal values merge, the attachment at a range's
    // start stands for the whole range.
    for (const TextRange& range : std::as_const(linkRuns)) {
        const TextAttachment attachment
            = from.attribute(AttributeKey::attachment, range.location).value<TextAttachment>();
        const std::optional<QVariantMap> dictionary = RichTextCodec::decodeDictionary(attachment.contents);
        // Contents that don't decode leave the link attachment on the copy.
        if (!dictionary)
            continue;
        ConsoleLog::write(QStringLiteral("dictionary for stripped attachment is ") + describe(*dictionary));
        copy.addAttribute(AttributeKey::attachmentLinkData, *dictionary, range);
        copy.removeAttribute(AttributeKey::attachment, range);
    }
    return copy;
}

void restoreImageAttachments(AttributedString& in)
{
    // Looking for attachments in their runs costs what long notes are long.
    if (!in.string().contains(AttributedString::attachmentCharacter))
        return;
    // Link cards come back with their link dictionary and nothing else.
    const QList<TextRange> linkRanges = rangesCarrying(in, AttributeKey::attachmentLinkData);
    eachAttachmentCharacterFromTheEnd(in, linkRanges, [&in](int position) {
        const QVariant value = in.attribute(AttributeKey::attachmentLinkData, position);
        if (value.typeId() != QMetaType::QVariantMap)
            return;
        // The card holds the dictionary twice, encoded as its contents and as link data, so
        // stripping it again finds its dictionary.
        const TextAttachment attachment {
            AttributeKey::link, RichTextCodec::encodeDictionary(value.toMap()), std::nullopt};
        AttributedString card = AttributedString::withAttachment(attachment);
        card.addAttribute(AttributeKey::attachmentLinkData, value, TextRange {0, 1});
        in.replaceCharacters(TextRange {position, 1}, card);
    });

    // Pictures keep every attribute of their character.
    const QList<TextRange> pictureRanges = rangesCarrying(in, AttributeKey::fileFolderUUID);
    eachAttachmentCharacterFromTheEnd(in, pictureRanges, [&in](int position) {
        // Every attribute of the character is copied, and the attachment is added to them.
        QVariantMap attributes = in.attributes(position);
        const std::optional<QByteArray> contents = readPicture(attributes);
        if (!contents)
            return;
        // Only the file wrapper is set: the filename attribute and the bytes read.
        TextAttachment attachment;
        attachment.fileWrapper
            = TextAttachment::FileWrapper {attributes.value(AttributeKey::filename).toString(), *contents};
        attributes.insert(AttributeKey::attachment, QVariant::fromValue(attachment));
        in.replaceCharacters(
            TextRange {position, 1}, AttributedString(QString(AttributedString::attachmentCharacter), attributes));
    });
}
