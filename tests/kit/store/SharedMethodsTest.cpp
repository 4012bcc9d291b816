/*
 * Tests the shared store methods that handle image attachments. They cover deleting the attachment
 * records and picture folders that no card uses, importing a document package's pictures into the
 * data folder, and copying picture folders into an export package. Each test points the data
 * folders at a temporary base, sets up a store manager there, and checks files, console lines and
 * record states afterwards. Picture names are checked before any path is built from them, and
 * links are skipped in both directions. The two package copiers start copying at construction or
 * at each add, and they write their console lines only when finish() is called, in the folders'
 * order.
 */
#include "PelorinsKit/store/SharedMethods.h"
#include "PelorinsKit/model/ImageAttachment.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/PictureFolders.h"
#include "PelorinsKit/store/CoreDataManager.h"
#include "PelorinsKit/store/CoreDataMigrator.h"
#include "PelorinsKit/store/StoreLoading.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/DataFolders.h"
#include "support/StoreBuilder.h"
#include "support/TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Two folder names in the form the picture code accepts. The tests give the first a card and the
// second none.
const QString usedFolder = QStringLiteral("11111111-2222-4333-8444-555555555555");
const QString orphanFolder = QStringLiteral("66666666-7777-4888-9999-AAAAAAAAAAAA");

class SharedMethodsTest : public ::testing::Test
{
protected:
    // The base folder is set before setup, so the store and every picture folder lie inside the
    // temporary directory. Any store error during setup fails the test.
    SharedMethodsTest()
    {
        DataFolders::setBaseFolderForTesting(base.path());
        manager.setup([] {}, [](const StoreError& error) { FAIL() << error.message().toStdString(); });
    }
    // Clears the base set for this fixture so that it does not outlive the temporary folder.
    ~SharedMethodsTest() override { DataFolders::setBaseFolderForTesting(QString()); }

    QString pictureFolder() const { return base.filePath(QStringLiteral("Pelorins/pictureAttachments")); }
    QString picture(const QString& folder) const { return pictureFolder() + '/' + folder + "/picture.png"; }

    // Creates an attachment record in the manager's context without saving it.
    ImageAttachment* record(const QString& folder) { return ImageAttachment::create(folder, manager.context()); }

    // As an export hands them over while it writes its archive.
    static bool copyToPackage(const QStringList& folderNames, const QString& packagePath, QString* error)
    {
        SharedMethods::PackagePictureCopy copy(packagePath);
        for (const QString& name : folderNames)
            copy.add(name);
        // add returns nothing, so finish is the only place where the copy reports a failure,
        // through error.
        return copy.finish(error);
    }

    // Declared first, so it is destroyed after the manager and the methods that use files inside
    // it.
    QTemporaryDir base;
    CoreDataManager manager {std::make_shared<CoreDataMigrator>()};
    SharedMethods methods {manager};
};

// The getter creates the folder when it is asked for it and returns the same path on every call.
TEST_F(SharedMethodsTest, FolderGetters_CreateTheFoldersInTheDataFolder)
{
    const std::optional<QString> pictures = PictureFolders::attachmentPicturesFolderURL();
    ASSERT_TRUE(pictures);
    EXPECT_EQ(*pictures, pictureFolder());
    EXPECT_TRUE(QFileInfo(pictureFolder()).isDir());
    EXPECT_EQ(PictureFolders::attachmentPicturesFolderURL(), pictures);
    EXPECT_EQ(PictureFolders::picturesFolderURL(), base.filePath("Pelorins/pictures"));

    // A file standing where the Pelorins folder should be makes creating the picture folder fail.
    // The getter then returns no value and logs the error.
    writeFile(base.filePath("blocked/Pelorins"), "a file where the folder should be");
    DataFolders::setBaseFolderForTesting(base.filePath("blocked"));
    ConsoleLog::Capture capture;
    EXPECT_FALSE(PictureFolders::attachmentPicturesFolderURL());
    EXPECT_TRUE(capture.lines().last().startsWith("error getting picture dir: "));
}

// One card uses one record and no card uses the other, and each record has a picture folder on
// disk.
TEST_F(SharedMethodsTest, CleanUp_DeletesOnlyRecordsAndFoldersThatNoCardUses)
{
    ASSERT_TRUE(manager.context());
    StoreBuilder build(*manager.context());
    ListItem* card = build.addCard(build.addBoard("Board")->column().first());
    ImageAttachment* used = record(usedFolder);
    used->setListItems({card});
    ImageAttachment* orphan = record(orphanFolder);
    writeFile(picture(usedFolder), "used");
    writeFile(picture(orphanFolder), "orphan");

    ConsoleLog::Capture capture;
    // The cleanup deletes the unused record and its folder but leaves saving to the caller, so the
    // context still has changes afterwards.
    methods.cleanUpImageAttachments();

    EXPECT_TRUE(orphan->isDeleted());
    EXPECT_FALSE(QFileInfo::exists(pictureFolder() + '/' + orphanFolder));
    EXPECT_TRUE(capture.contains("Deleted image at: " + pictureFolder() + '/' + orphanFolder));
    EXPECT_FALSE(used->isDeleted());
    EXPECT_EQ(readFile(picture(usedFolder)), "used");
    EXPECT_TRUE(manager.context()->hasChanges()) << "the caller saves";
}

// Both records are saved and then read by a second manager whose loading thread has started but
// delivered nothing yet. The cleanup must still count the card on the board that has not been
// read, so it cannot rely only on the cards loaded so far.
TEST_F(SharedMethodsTest, CleanUp_BeforeTheCardsAreReadStillSeesEveryCardThatUsesARecord)
{
    StoreBuilder build(*manager.context());
    build.addCard(build.addBoard("Shown")->column().first());
    ListItem* card = build.addCard(build.addBoard("Not read yet")->column().first());
    record(usedFolder)->setListItems({card});
    record(orphanFolder);
    writeFile(picture(usedFolder), "used");
    writeFile(picture(orphanFolder), "orphan");
    ASSERT_TRUE(manager.saveContext());

    // A second manager opens the saved store in the same data folder.
    CoreDataManager started {std::make_shared<CoreDataMigrator>()};
    started.setup([] {}, [](const StoreError& error) { FAIL() << error.message().toStdString(); });
    // The thread reading the cards has started; nothing it read is in before the event loop runs.
    started.loading()->start();
    ASSERT_FALSE(started.loading()->isWholeStoreLoaded());
    SharedMethods(started).cleanUpImageAttachments();
    ASSERT_TRUE(started.saveContext());
    EXPECT_EQ(readFile(picture(usedFolder)), "used");
    EXPECT_FALSE(QFileInfo::exists(pictureFolder() + '/' + orphanFolder));
    QStringList kept;
    // After the save, only the used record remains in the store.
    for (const ImageAttachment* left : started.context()->fetchAs<ImageAttachment>(ImageAttachment::fetchRequest()))
        kept << left->folderUUID();
    EXPECT_EQ(kept, QStringList {usedFolder});
}

// With no folder on disk for the record, deleting the folder fails and the record is kept, with
// exactly one console line.
TEST_F(SharedMethodsTest, CleanUp_KeepsARecordWhoseFolderIsGone)
{
    ImageAttachment* orphan = record(orphanFolder);
    ConsoleLog::Capture capture;
    methods.cleanUpImageAttachments();
    EXPECT_FALSE(orphan->isDeleted());
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(capture.lines().first().startsWith("Error deleting image folder "));
}

TEST_F(SharedMethodsTest, CleanUp_NeverDeletesOutsideThePictureFolder)
{
    QTemporaryDir outside;
    writeFile(outside.filePath("keep/file"), "keep");
    QDir().mkpath(pictureFolder());
    // A picture folder that is a link to a folder elsewhere.
    ASSERT_TRUE(QFile::link(outside.filePath("keep"), pictureFolder() + '/' + orphanFolder));
    writeFile(base.filePath("victim/file"), "keep");
    writeFile(base.filePath("Pelorins/CocoaAppCD.backup"), "keep");

    // The names climb out with .., give an absolute path, hide a climb after a subfolder, name the
    // parent itself, name a file beside the picture folder, or are empty.
    const QStringList hostile {"../../victim", base.filePath("victim"), "a/../../b", "..", "../CocoaAppCD.backup", ""};
    // The orphan whose folder is a link heads the list and is expected to be kept, like every
    // refused name.
    QList<ImageAttachment*> records {record(orphanFolder)};
    for (const QString& name : hostile)
        records.append(record(name));

    ConsoleLog::Capture capture;
    methods.cleanUpImageAttachments();

    for (ImageAttachment* each : records)
        EXPECT_FALSE(each->isDeleted()) << each->folderUUID().toStdString();
    EXPECT_EQ(readFile(outside.filePath("keep/file")), "keep");
    EXPECT_EQ(readFile(base.filePath("victim/file")), "keep");
    EXPECT_EQ(readFile(base.filePath("Pelorins/CocoaAppCD.backup")), "keep");
    EXPECT_TRUE(QFileInfo::exists(pictureFolder()));
    for (const QString& name : hostile)
        EXPECT_TRUE(capture.contains("refusing picture path name " + name)) << name.toStdString();
}

// The package holds a real folder with a nested file, a link to an outside file inside that
// folder, a folder that is itself a link, and a folder whose name is refused.
TEST_F(SharedMethodsTest, CopyFromPackage_BringsInRealPictureFoldersOnly)
{
    QTemporaryDir outside;
    writeFile(outside.filePath("secret"), "secret");
    const QString package = base.filePath("Board.pelorins");
    const QString source = package + "/pictureAttachments/";
    writeFile(source + usedFolder + "/picture.png", "picture");
    writeFile(source + usedFolder + "/nested/more.png", "more");
    ASSERT_TRUE(QFile::link(outside.filePath("secret"), source + usedFolder + "/stolen.png"));
    ASSERT_TRUE(QFile::link(outside.path(), source + orphanFolder));
    writeFile(source + "not-a-uuid/picture.png", "picture");

    ConsoleLog::Capture capture;
    methods.copyImageAttachmentsToAttachmentsFolder(package);

    EXPECT_EQ(readFile(picture(usedFolder)), "picture");
    EXPECT_EQ(readFile(pictureFolder() + '/' + usedFolder + "/nested/more.png"), "more");
    EXPECT_FALSE(QFileInfo(pictureFolder() + '/' + usedFolder + "/stolen.png").exists()) << "links inside are skipped";
    EXPECT_FALSE(QFileInfo(pictureFolder() + '/' + orphanFolder).exists()) << "a linked folder is not copied";
    EXPECT_FALSE(QFileInfo::exists(pictureFolder() + "/not-a-uuid"));
    EXPECT_TRUE(capture.contains("refusing picture path name not-a-uuid"));

    // A second import of the same package changes nothing that is there.
    writeFile(picture(usedFolder), "edited since");
    capture.clear();
    methods.copyImageAttachmentsToAttachmentsFolder(package);
    EXPECT_EQ(readFile(picture(usedFolder)), "edited since");
    // A folder already in place is not overwritten. The copy of that folder fails and is logged,
    // so the edited picture stays.
    EXPECT_TRUE(capture.lines().first().startsWith("Could not copy file " + source + usedFolder));
}

// A folder holding only a link yields no copy and no empty folder at the destination, and a single
// line naming the skipped entry.
TEST_F(SharedMethodsTest, CopyFromPackage_AFolderOfLinksBringsInNothingAndSaysWhy)
{
    QTemporaryDir outside;
    writeFile(outside.filePath("secret.png"), "secret");
    const QString linked = base.filePath("Board.pelorins/pictureAttachments/") + usedFolder + "/photo.png";
    QDir().mkpath(QFileInfo(linked).path());
    ASSERT_TRUE(QFile::link(outside.filePath("secret.png"), linked));

    ConsoleLog::Capture capture;
    methods.copyImageAttachmentsToAttachmentsFolder(base.filePath("Board.pelorins"));

    EXPECT_FALSE(QFileInfo::exists(pictureFolder() + '/' + usedFolder)) << "no empty picture folder";
    EXPECT_EQ(capture.lines(), QStringList {"Skipping " + linked + " in the archive's pictures: not a regular file"});
}

// A package with no pictureAttachments folder logs one line and copies nothing.
TEST_F(SharedMethodsTest, CopyFromPackage_WithoutPicturesSaysSo)
{
    QDir().mkpath(base.filePath("Empty.pelorins"));
    ConsoleLog::Capture capture;
    methods.copyImageAttachmentsToAttachmentsFolder(base.filePath("Empty.pelorins"));
    EXPECT_EQ(capture.lines(), QStringList {"Error getting the contents of document package"});
    EXPECT_TRUE(QDir(pictureFolder()).isEmpty());
}

// Many picture folders are copied several at a time, both ways: each arrives whole, and the
// console lines come in the folders' order, as when they were copied one after another.
TEST_F(SharedMethodsTest, ManyPictureFoldersArriveWholeWithTheirLinesInOrder)
{
    QTemporaryDir outside;
    writeFile(outside.filePath("secret.png"), "secret");
    const QString source = base.filePath("Board.pelorins/pictureAttachments/");
    QStringList names;
    QStringList expected;
    for (int i = 0; i < 40; ++i) {
        // Each name is the index in eight hex digits followed by a fixed tail, for example
        // 0000000a-0000-4000-8000-000000000000 for 10, so sorting the names keeps index order.
        const QString name = QStringLiteral("%1-0000-4000-8000-000000000000").arg(i, 8, 16, QLatin1Char('0'));
        names.append(name);
        writeFile(source + name + "/picture.png", name.toUtf8());
        writeFile(source + name + "/nested/more.png", "more");
        // Indexes 3, 13, 23 and 33 get a link, which is logged as skipped. Indexes 7, 17, 27 and
        // 37 already exist at the destination, are logged as not copied, and keep their own
        // contents without the nested file.
        if (i % 10 == 3) {
            ASSERT_TRUE(QFile::link(outside.filePath("secret.png"), source + name + "/stolen.png"));
            expected.append("Skipping " + source + name + "/stolen.png in the archive's pictures: not a regular file");
        } else if (i % 10 == 7) {
            writeFile(picture(name), "there before");
            expected.append("Could not copy file " + source + name
                + " to the internal attachment folder: " + pictureFolder() + '/' + name + " (already exists)");
        }
    }

    ConsoleLog::Capture capture;
    methods.copyImageAttachmentsToAttachmentsFolder(base.filePath("Board.pelorins"));
    EXPECT_EQ(capture.lines(), expected);
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        EXPECT_EQ(readFile(picture(name)), i % 10 == 7 ? QByteArray("there before") : name.toUtf8()) << i;
        EXPECT_EQ(readFile(pictureFolder() + '/' + name + "/nested/more.png"), i % 10 == 7 ? "" : "more") << i;
    }

    // Back into a package, a name that is no picture folder's among them.
    ASSERT_TRUE(QFile::link(outside.filePath("secret.png"), pictureFolder() + '/' + names.at(21) + "/linked.png"));
    // The refused name is placed at index 30, among the real names.
    names.insert(30, QStringLiteral("../outside"));
    const QString package = base.filePath("Export.Pelorins");
    capture.clear();
    QString error;
    ASSERT_TRUE(copyToPackage(names, package, &error)) << error.toStdString();
    // The expected lines are the skipped link of folder 21 first, then three lines for the one
    // refused name.
    EXPECT_EQ(capture.lines(),
        QStringList({"Skipping " + pictureFolder() + '/' + names.at(21)
                + "/linked.png in the archive's pictures: not a regular file",
            "refusing picture path name ../outside", "refusing picture path name ../outside",
            "refusing picture path name ../outside"}));
    // Each folder is compared with its copy in the data folder rather than in the source package,
    // so the folders that existed earlier are checked against their kept contents.
    for (const QString& name : std::as_const(names)) {
        if (name == QLatin1String("../outside"))
            continue;
        const QString copied = package + "/pictureAttachments/" + name;
        EXPECT_EQ(readFile(copied + "/picture.png"), readFile(picture(name))) << name.toStdString();
        EXPECT_EQ(readFile(copied + "/nested/more.png"), readFile(pictureFolder() + '/' + name + "/nested/more.png"));
    }
}

// An import's pictures are copied while the import saves its objects: the copy begins when it is
// made, and its console lines wait for finish(), in the folders' order.
TEST_F(SharedMethodsTest, CopyFromPackage_BeginsAtOnceAndSpeaksWhenFinished)
{
    const QString source = base.filePath("Board.pelorins/pictureAttachments/");
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        names.append(QStringLiteral("%1-0000-4000-8000-000000000000").arg(i, 8, 16, QLatin1Char('0')));
        writeFile(source + names.last() + "/picture.png", names.last().toUtf8());
    }
    writeFile(picture(names.at(5)), "there before");

    ConsoleLog::Capture capture;
    // Constructing the import starts the copy, and nothing is logged until finish.
    SharedMethods::PackagePictureImport pictures(base.filePath("Board.pelorins"));
    const QDeadlineTimer deadline(10000);
    // Polls for up to ten seconds for the first picture to arrive.
    while (!QFileInfo::exists(picture(names.first())) && !deadline.hasExpired())
        QThread::msleep(1);
    EXPECT_TRUE(QFileInfo::exists(picture(names.first()))) << "copied before finish() is asked";
    EXPECT_TRUE(capture.lines().isEmpty());

    // finish waits for the copy and only then writes the line for the folder that already existed.
    pictures.finish();
    EXPECT_EQ(capture.lines(),
        QStringList {"Could not copy file " + source + names.at(5)
            + " to the internal attachment folder: " + pictureFolder() + '/' + names.at(5) + " (already exists)"});
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(readFile(picture(names.at(i))), i == 5 ? QByteArray("there before") : names.at(i).toUtf8()) << i;
    // A second finish writes nothing more.
    pictures.finish();
    EXPECT_EQ(capture.lines().size(), 1) << "said once";
}

// What an export copies into its package: real picture folders of the data folder only, each
// complete, and nothing written or read through a link.
TEST_F(SharedMethodsTest, CopyToPackage_CopiesRealPictureFoldersWholeAndNeverFollowsLinks)
{
    QTemporaryDir outside;
    writeFile(outside.filePath("secret"), "secret");
    writeFile(picture(usedFolder), "picture");
    ASSERT_TRUE(QFile::link(outside.filePath("secret"), pictureFolder() + '/' + usedFolder + "/stolen.png"));
    ASSERT_TRUE(QFile::link(outside.path(), pictureFolder() + '/' + orphanFolder));
    const QString package = base.filePath("Export.Pelorins");
    // A stale file in the package's copy of the folder must be gone afterwards, because the copied
    // folder ends up matching its source.
    writeFile(package + "/pictureAttachments/" + usedFolder + "/stale.png", "from an earlier export");

    ConsoleLog::Capture capture;
    QString error;
    // Neither the linked folder nor the refused name makes finish fail; it still returns true.
    ASSERT_TRUE(copyToPackage({usedFolder, orphanFolder, "../outside"}, package, &error)) << error.toStdString();
    const QString copied = package + "/pictureAttachments/" + usedFolder;
    EXPECT_EQ(readFile(copied + "/picture.png"), "picture");
    EXPECT_FALSE(QFileInfo::exists(copied + "/stale.png")) << "the folder ends as its source is";
    EXPECT_FALSE(QFileInfo(copied + "/stolen.png").exists()) << "links inside are skipped";
    EXPECT_FALSE(QFileInfo::exists(package + "/pictureAttachments/" + orphanFolder)) << "a linked folder is skipped";
    EXPECT_TRUE(capture.contains("refusing picture path name ../outside"));

    // A package whose picture folder is a link is never written through.
    const QString linkedPackage = base.filePath("Linked.Pelorins");
    QDir().mkpath(linkedPackage);
    ASSERT_TRUE(QFile::link(outside.path(), linkedPackage + "/pictureAttachments"));
    // Here finish fails, and the outside folder afterwards holds only its own file.
    EXPECT_FALSE(copyToPackage({usedFolder}, linkedPackage, &error));
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList {"secret"});
}

// A folder is copied as soon as it is handed over, while the archive naming it is still being
// written, and finish() waits for the rest and tells how far the copying has got.
TEST_F(SharedMethodsTest, CopyToPackage_CopiesEachFolderAsItIsHandedOver)
{
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        names.append(QStringLiteral("%1-0000-4000-8000-000000000000").arg(i, 8, 16, QLatin1Char('0')));
        writeFile(picture(names.last()), names.last().toUtf8());
    }
    const QString copied = base.filePath("Export.Pelorins/pictureAttachments/");
    SharedMethods::PackagePictureCopy copy(base.filePath("Export.Pelorins"));
    // One folder is added, and the test waits for it to appear before adding the rest.
    copy.add(names.first());
    const QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(copied + names.first() + "/picture.png") && !deadline.hasExpired())
        QThread::msleep(1);
    EXPECT_TRUE(QFileInfo::exists(copied + names.first() + "/picture.png")) << "copied before the writing ends";
    for (const QString& name : names.mid(1))
        copy.add(name);
    QList<std::pair<qint64, qint64>> progress;
    QString error;
    // The callback receives done and total. Total is the number of folders added, 20 here, and
    // done never exceeds it.
    ASSERT_TRUE(copy.finish(&error, [&](qint64 done, qint64 total) {
        progress.append({done, total});
    })) << error.toStdString();
    for (const QString& name : std::as_const(names))
        EXPECT_EQ(readFile(copied + name + "/picture.png"), name.toUtf8());
    for (const auto& [done, total] : std::as_const(progress)) {
        EXPECT_LE(done, total);
        EXPECT_EQ(total, names.size());
    }
}

} // namespace
