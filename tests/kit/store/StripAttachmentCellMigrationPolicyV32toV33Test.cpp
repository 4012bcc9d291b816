/*
 * Tests a migration step that copies pictures held inside card notes into new folders under the
 * pictures folder and turns link-card attachments into link data. SetUp points the data folders at
 * a temporary base and TearDown clears that again, so every folder the step writes lands there and
 * can be listed afterwards. The tests call the static copy function directly, then the policy's
 * per-record hook on encoded notes, then migrate a whole version 32 store to the current version.
 * ConsoleLog::Capture collects what the step logs, so the tests can check its reports.
 */
#include "PelorinsKit/store/StripAttachmentCellMigrationPolicyV32toV33.h"
#include "PelorinsKit/model/PictureFolders.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/RichTextCodec.h"
#include "PelorinsKit/store/CoreDataMigrationVersion.h"
#include "PelorinsKit/store/CoreDataMigrator.h"
#include "PelorinsKit/store/ModelBundle.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/DataFolders.h"
#include "Platform/core/objectgraph/FetchRequest.h"
#include "Platform/core/objectgraph/ManagedObject.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "Platform/core/objectgraph/PersistentStoreCoordinator.h"
#include "support/AttributedStringPrinting.h"
#include "support/StoreFixtureWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// These bytes are only compared byte for byte with the copied file; nothing reads them as an
// image.
const QByteArray pictureBytes("\x89PNG\r\n\x1a\n not really a picture", 28);

// One attachment character whose file wrapper carries a name and bytes, which is the form the copy
// writes out to a folder.
AttributedString picture(const QString& filename)
{
    TextAttachment attachment;
    attachment.fileWrapper = TextAttachment::FileWrapper {filename, pictureBytes};
    return AttributedString::withAttachment(attachment);
}

QVariantMap linkDictionary()
{
    // The tests compare the whole map after migration, so the decoded link data must match every
    // key here, including the empty body.
    return {{QStringLiteral("URL"), QUrl(QStringLiteral("https://example.org"))},
        {QStringLiteral("title"), QStringLiteral("Example")}, {QStringLiteral("body"), QString()}};
}

AttributedString linkCard()
{
    // A link card is an attachment typed as a link whose contents are the encoded dictionary and
    // which has no file wrapper.
    return AttributedString::withAttachment(
        TextAttachment {AttributeKey::link, RichTextCodec::encodeDictionary(linkDictionary()), std::nullopt});
}

// "Trip\n", a picture, "\n", a link card, "\n", then optional further lines.
AttributedString notesWithPictureAndLink()
{
    // Positions: "Trip\n" takes 0 to 4, the picture is at 5, a newline at 6, the link card at 7
    // and a newline at 8. This is why the tests read attributes at 5 and 7.
    AttributedString notes(QStringLiteral("Trip\n"));
    notes.append(picture(QStringLiteral("beach.png")));
    notes.append(AttributedString(QStringLiteral("\n")));
    notes.append(linkCard());
    notes.append(AttributedString(QStringLiteral("\n")));
    return notes;
}

class StripAttachmentCellMigrationPolicyV32toV33Test : public ::testing::Test
{
protected:
    void SetUp() override { DataFolders::setBaseFolderForTesting(m_base.path()); }
    void TearDown() override { DataFolders::setBaseFolderForTesting(QString()); }

    // The optional is dereferenced without a check; with the base folder redirected it resolves
    // under the temporary directory.
    QString picturesFolder() const { return *PictureFolders::attachmentPicturesFolderURL(); }
    QStringList pictureFolders() const { return QDir(picturesFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

    // The picture's file named by the notes at `index`, with its contents.
    QByteArray pictureFileAt(const AttributedString& notes, int index) const
    {
        // The path is built from the folder and filename attributes at that index. A missing file
        // yields an empty array, so a mismatch fails the comparison instead of throwing.
        QFile file(QDir(picturesFolder())
                       .filePath(notes.attribute(AttributeKey::fileFolderUUID, index).toString() + QLatin1Char('/')
                           + notes.attribute(AttributeKey::filename, index).toString()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_base;
};

TEST_F(StripAttachmentCellMigrationPolicyV32toV33Test, PicturesGoToNewFoldersAndLinkCardsBecomeLinkData)
{
    const AttributedString notes = notesWithPictureAndLink();
    ConsoleLog::Capture capture;

    // The step leaves the input untouched and returns a changed copy.
    const AttributedString copy
        = StripAttachmentCellMigrationPolicyV32toV33::copyImageAttachmentsToApplicationsFolder(notes);

    EXPECT_EQ(copy.string(), notes.string());
    const QString folder = copy.attribute(AttributeKey::fileFolderUUID, 5).toString();
    // The folder name must be an upper-case UUID without braces: parsing it and printing it in
    // that form must give back the same string.
    EXPECT_EQ(QUuid(folder).toString(QUuid::WithoutBraces).toUpper(), folder);
    EXPECT_EQ(copy.attribute(AttributeKey::filename, 5), QVariant(QStringLiteral("beach.png")));
    EXPECT_EQ(pictureFileAt(copy, 5), pictureBytes);
    // The picture keeps its attachment attribute; it only gains the folder and filename
    // attributes.
    EXPECT_EQ(copy.attribute(AttributeKey::attachment, 5), notes.attribute(AttributeKey::attachment, 5));
    // Exactly one folder is created for the one picture.
    EXPECT_EQ(pictureFolders(), QStringList {folder});

    // The link card's encoded attachment is replaced by the decoded dictionary, and exactly one
    // log line reports that dictionary.
    EXPECT_EQ(copy.attribute(AttributeKey::attachmentLinkData, 7), QVariant(linkDictionary()));
    EXPECT_FALSE(copy.attribute(AttributeKey::attachment, 7).isValid());
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(capture.lines().first().startsWith(QStringLiteral("dictionary for stripped attachment is ")));
}

TEST_F(StripAttachmentCellMigrationPolicyV32toV33Test, NotesLeftAlone)
{
    // This picture already names a folder and filename over its single character, so the step has
    // nothing to copy.
    AttributedString stored = picture(QStringLiteral("kept.png"));
    stored.addAttributes({{AttributeKey::fileFolderUUID, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                             {AttributeKey::filename, QStringLiteral("kept.png")}},
        TextRange {0, 1});
    // A filename that climbs out of the folder must be refused and logged, with no file written.
    AttributedString hostile = picture(QStringLiteral("../../outside.png"));
    TextAttachment unreadableLink {AttributeKey::link, "not a dictionary", std::nullopt};
    struct Case
    {
        const char* name;
        AttributedString notes;
    };
    const QList<Case> cases {
        {"no attachments", AttributedString(QStringLiteral("plain\ntext"), {{AttributeKey::noteStyleName, "body"}})},
        {"a picture already in a folder", stored},
        {"a picture whose name leaves its folder", hostile},
        {"a picture without a file",
            AttributedString::withAttachment(TextAttachment {QStringLiteral("public.png"), {}, {}})},
        {"a link card that cannot be read", AttributedString::withAttachment(unreadableLink)},
    };
    ConsoleLog::Capture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For every case the returned notes equal the input exactly.
        EXPECT_EQ(
            StripAttachmentCellMigrationPolicyV32toV33::copyImageAttachmentsToApplicationsFolder(c.notes), c.notes);
    }
    EXPECT_TRUE(capture.contains(QStringLiteral("refusing picture path name ../../outside.png")));
    EXPECT_EQ(pictureFolders(), QStringList());
    // Makes sure the refused name left no file one level above the pictures folder.
    EXPECT_FALSE(QFile::exists(QDir(picturesFolder()).filePath(QStringLiteral("../outside.png"))));
}

TEST_F(StripAttachmentCellMigrationPolicyV32toV33Test, CardNotes_AreRewrittenAndRemainingAttachmentsReported)
{
    StripAttachmentCellMigrationPolicyV32toV33 policy;
    // The source record is empty: the policy reads and rewrites "attributedNotes" on the
    // destination record in place.
    const MigrationRecord source {QStringLiteral("ListItem"), 1, {}};
    MigrationRecord destination {QStringLiteral("ListItem"), 1,
        {{QStringLiteral("attributedNotes"), RichTextCodec::encode(notesWithPictureAndLink())}}};
    ConsoleLog::Capture capture;
    QString error;

    ASSERT_TRUE(policy.createDestinationInstances(source, destination, &error));

    const auto notes = RichTextCodec::decode(destination.values.value(QStringLiteral("attributedNotes")).toByteArray());
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->attribute(AttributeKey::attachmentLinkData, 7), QVariant(linkDictionary()));
    EXPECT_EQ(pictureFileAt(*notes, 5), pictureBytes);
    // The last line reports the picture, which still carries an attachment, at offset 5 with
    // length 1.
    EXPECT_EQ(capture.lines().last(), QStringLiteral("Remove: Found attachment at {5, 1} during migration"));

    // Notes without attachments, and notes that cannot be read or none at all, pass through as
    // they are, whatever the same policy met before; unreadable ones are said to be.
    AttributedString plain(QStringLiteral("Trip\n"), {{AttributeKey::noteStyleName, QStringLiteral("title")}});
    plain.append(
        AttributedString(QStringLiteral("pack #bags"), {{AttributeKey::noteStyleName, QStringLiteral("body")}}));
    const QByteArray garbage("garbage");
    // Plain notes appear again after the notes with attachments to show that nothing from an
    // earlier call carries over. The final empty QVariant stands for a card without notes.
    for (const QVariant& stored : {QVariant(RichTextCodec::encode(plain)), QVariant(garbage),
             QVariant(RichTextCodec::encode(notesWithPictureAndLink())), QVariant(RichTextCodec::encode(plain)),
             QVariant()}) {
        MigrationRecord other {QStringLiteral("ListItem"), 2, {{QStringLiteral("attributedNotes"), stored}}};
        // Only this value holds attachments, so only this one should come back changed.
        const bool hasAttachments = stored == QVariant(RichTextCodec::encode(notesWithPictureAndLink()));
        const qsizetype linesBefore = capture.lines().size();
        ASSERT_TRUE(policy.createDestinationInstances(source, other, &error));
        // The stored value stays the same exactly when there was nothing to strip.
        EXPECT_EQ(other.values.value(QStringLiteral("attributedNotes")) == stored, !hasAttachments);
        if (stored == QVariant(garbage)) {
            // Unreadable bytes are logged but still pass through, and the call still reports
            // success.
            EXPECT_TRUE(capture.lines().value(linesBefore).startsWith(QLatin1String("Stored notes are unreadable")));
        } else if (!hasAttachments) {
            EXPECT_EQ(capture.lines().size(), linesBefore);
        }
    }
}

TEST_F(StripAttachmentCellMigrationPolicyV32toV33Test, Version32Store_MigratesToTheCurrentVersionWithItsNotesStripped)
{
    QTemporaryDir steps;
    // The store sits under the redirected base, so the pictures the migration copies land in the
    // temporary folder; steps holds the intermediate stores.
    const QString path = m_base.filePath(QStringLiteral("CocoaAppCD.storedata"));
    const ModelBundle bundle;
    const auto version32 = bundle.managedObjectModel(CoreDataMigrationVersion::version(32).rawValue());
    QString error;
    ASSERT_TRUE(StoreFixtureWriter::write(path, version32, &error)) << error.toStdString();
    {
        // This scope saves one card's notes with the version 32 model, then detaches the store so
        // the migrator can open the file on its own.
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(version32);
        ASSERT_TRUE(coordinator->addPersistentStore(path, &error)) << error.toStdString();
        ManagedObjectContext context(version32);
        ASSERT_TRUE(context.loadPersistentStore(coordinator, &error)) << error.toStdString();
        const QList<ManagedObject*> cards = context.fetch(FetchRequest(QStringLiteral("ListItem")));
        ASSERT_FALSE(cards.isEmpty());
        cards.first()->setValue(QStringLiteral("attributedNotes"), RichTextCodec::encode(notesWithPictureAndLink()));
        ASSERT_TRUE(context.save(&error)) << error.toStdString();
        ASSERT_TRUE(coordinator->removePersistentStore(&error)) << error.toStdString();
    }

    ConsoleLog::Capture capture;
    // Runs the default policy chain from version 32 up to the current version, with intermediate
    // files kept in steps.
    CoreDataMigrator(bundle, CoreDataMigrator::defaultPolicies(), steps.path())
        .migrateStore(path, CoreDataMigrationVersion::current());
    EXPECT_TRUE(capture.contains(QStringLiteral("Remove: Found attachment at {5, 1} during migration")));

    const auto current = bundle.managedObjectModel(CoreDataMigrationVersion::current().rawValue());
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(current);
    ASSERT_TRUE(coordinator->addPersistentStore(path, &error)) << error.toStdString();
    ManagedObjectContext context(current);
    ASSERT_TRUE(context.loadPersistentStore(coordinator, &error)) << error.toStdString();
    int rewritten = 0;
    for (ManagedObject* card : context.fetch(FetchRequest(QStringLiteral("ListItem")))) {
        const QByteArray stored = card->dataValue(QStringLiteral("attributedNotes"));
        const auto notes = RichTextCodec::decode(stored);
        // Bytes that do not decode as notes are skipped, so only the card given real notes counts.
        if (!notes) {
            // The fixture's other cards hold bytes that are no notes; they are carried over unchanged.
            EXPECT_TRUE(stored.startsWith("notes of object "));
            continue;
        }
        ++rewritten;
        EXPECT_EQ(notes->string(), notesWithPictureAndLink().string());
        EXPECT_EQ(notes->attribute(AttributeKey::attachmentLinkData, 7), QVariant(linkDictionary()));
        EXPECT_EQ(pictureFileAt(*notes, 5), pictureBytes);
    }
    // Only one fixture card was given notes with attachments, so exactly one card is rewritten.
    EXPECT_EQ(rewritten, 1);
}

} // namespace
