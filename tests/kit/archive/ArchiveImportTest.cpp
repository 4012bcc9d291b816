/*
 * Tests importing archives into the store through CoreDataManager::importFrom and the store's
 * JSONReader. The fixture points DataFolders at a temporary base folder before the manager sets up
 * its store, and keeps the archives to import in a second temporary folder, outside the data
 * folder it snapshots. Each test imports a package folder or a plain archive file, then checks the
 * tree that results, the pictures folder, the console log, and, for refused or failed imports,
 * that the store files and the context are left as they were. Two tests drive JSONReader directly:
 * checkedArchiveFile gives a NodePlan, and makeObjectsFromArchive turns it into objects, reporting
 * progress to a callback that can stop it.
 */
#include "PelorinsKit/archive/JSONReader.h"
#include "PelorinsKit/archive/NodePlan.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Folder.h"
#include "PelorinsKit/model/ImageAttachment.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/ListItemHistory.h"
#include "PelorinsKit/model/Root.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/store/CoreDataManager.h"
#include "PelorinsKit/store/CoreDataMigrator.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/DataFolders.h"
#include "support/FileSizeLimit.h"
#include "support/QStringPrinting.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// The picture folder name that the fixture package and the hand-written archives use; tests look
// for it, or for its absence, under the pictures folder.
const QString packagePicture = QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AE7");

// The package folder; the plain-file test reads only the archive.Pelorins inside it, while the
// other tests import the folder whole.
QString fixturePackage()
{
    return QStringLiteral(PELORINS_TESTS_DIR "/kit/archive/data/CompatibilityArchive");
}

// Dates are built in UTC so that the comparisons do not depend on the time zone of the machine
// running the tests.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

class ArchiveImportTest : public ::testing::Test
{
protected:
    // The base folder must be set before setup, so that the store is created inside the temporary
    // folder and each test starts with an empty one; a store error fails the test at once.
    void SetUp() override
    {
        DataFolders::setBaseFolderForTesting(base.path());
        manager.setup([] {}, [](const StoreError& error) { FAIL() << error.message().toStdString(); });
        ASSERT_TRUE(manager.context());
    }
    // Drops the testing override, so that nothing later points at a temporary folder that is
    // removed with the fixture.
    void TearDown() override { DataFolders::setBaseFolderForTesting(QString()); }

    QString picturesFolder() const { return base.filePath(QStringLiteral("Pelorins/pictureAttachments")); }

    // Creates the parent folders first, so that nested names such as
    // "case/pictureAttachments/<folder>/photo.png" can be written. EXPECT is used rather than
    // ASSERT because gtest's ASSERT only works in functions returning void. The QFile closes when
    // it goes out of scope, so the contents are on disk before the path is returned.
    QString writeFile(const QString& name, const QByteArray& contents)
    {
        const QString path = files.filePath(name);
        QFileInfo(path).dir().mkpath(QStringLiteral("."));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path;
    }

    // Every file of the data folder with its contents; the store's shared-memory index only by
    // name, since SQLite rewrites it without changing what the store holds.
    QMap<QString, QByteArray> dataFolderFiles() const
    {
        QMap<QString, QByteArray> files;
        const QDir folder(base.filePath(QStringLiteral("Pelorins")));
        // Folders are listed as well as files, so a new folder that an import creates, such as a
        // copied picture folder, also counts as a difference.
        QDirIterator it(folder.path(), QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            const bool readable = !path.endsWith(QLatin1String("-shm")) && file.open(QIODevice::ReadOnly);
            files.insert(folder.relativeFilePath(path), readable ? file.readAll() : QByteArray());
        }
        return files;
    }

    // Holds the data folder, "Pelorins" and everything under it.
    QTemporaryDir base;
    // Holds the archives to import, kept apart so that writing them never changes a snapshot of
    // the data folder.
    QTemporaryDir files;
    CoreDataManager manager {std::make_shared<CoreDataMigrator>()};
};

TEST_F(ArchiveImportTest, TheCompatibilityPackageImportsIntoTheRightTree)
{
    // After the import there are no pending changes, so the import has already been saved.
    manager.importFrom(QUrl::fromLocalFile(fixturePackage()));
    EXPECT_FALSE(manager.context()->hasChanges());

    Root* root = manager.getRootObject(false);
    ASSERT_TRUE(root);
    // The order is checked: the folder first, then the board.
    ASSERT_EQ(root->children().size(), 2);
    auto* folder = dynamic_cast<Folder*>(root->children().at(0));
    auto* home = dynamic_cast<Kanban*>(root->children().at(1));
    ASSERT_TRUE(folder && home);
    EXPECT_EQ(folder->title(), QStringLiteral("Archive"));
    EXPECT_TRUE(folder->expanded());
    ASSERT_EQ(folder->children().size(), 1);
    EXPECT_EQ(static_cast<Kanban*>(folder->children().first())->title(), QStringLiteral("Garden"));

    EXPECT_EQ(home->title(), QStringLiteral("Home"));
    EXPECT_EQ(home->uniqueIdentifier(), QStringLiteral("2B3C4D5E-6F7A-4B2C-8D3E-4F5A6B7C8D9E"));
    EXPECT_EQ(home->bgImage(), QStringLiteral("leaves"));
    EXPECT_EQ(home->colour(), 2);
    EXPECT_TRUE(home->isExport());
    ASSERT_EQ(home->column().size(), 2);
    KanbanColumn* todo = home->column().at(0);
    KanbanColumn* doing = home->column().at(1);
    EXPECT_FALSE(todo->bookmarked());
    EXPECT_TRUE(doing->bookmarked());

    // Tags written under the board and under each card are one object each.
    ASSERT_EQ(home->tags().size(), 2);
    ASSERT_EQ(todo->item().size(), 1);
    ListItem* shopping = todo->item().first();
    // Comparing lists of pointers proves that the card and the board share the same Tag objects,
    // not equal copies.
    EXPECT_EQ(shopping->tags(), home->tags());
    EXPECT_EQ(shopping->dueDate(), utc(2024, 3, 5, 17, 4, 9));
    EXPECT_EQ(shopping->eventsArray(), (QStringList {QStringLiteral("EV-1"), QStringLiteral("EV-2")}));
    EXPECT_EQ(shopping->notesExpanded(), true);
    EXPECT_EQ(shopping->priority(), true);
    EXPECT_EQ(shopping->timeWorked(), 2.5);
    ASSERT_EQ(shopping->history().size(), 2);
    EXPECT_EQ(shopping->history().at(1)->action(), ListItemAction::moved);
    EXPECT_EQ(shopping->history().at(1)->kanbanColumnUniqueIdentifier(), doing->uniqueIdentifier());

    const std::optional<AttributedString> notes = shopping->attributedNotes();
    ASSERT_TRUE(notes);
    // The offsets below point at particular runs in the fixture's notes: a checked checklist item
    // at 23, the picture at 29, and two link attachments at 30 and 31.
    EXPECT_EQ(notes->attributes(0), titleAttributes());
    EXPECT_EQ(notes->attribute(AttributeKey::isChecklistChecked, 23), QVariant(true));
    EXPECT_EQ(notes->attribute(AttributeKey::fileFolderUUID, 29), QVariant(packagePicture));
    const QVariantMap shop = notes->attribute(AttributeKey::attachmentLinkData, 30).toMap();
    EXPECT_EQ(
        shop.value(QStringLiteral("URL")), QVariant(QUrl(QStringLiteral("https://example.org/seeds?kind=tomato"))));
    const QVariantMap planting = notes->attribute(AttributeKey::attachmentLinkData, 31).toMap();
    const QVariantMap calendarData = planting.value(QStringLiteral("calendarData")).toMap();
    EXPECT_EQ(calendarData.value(QStringLiteral("startDate")), QVariant(utc(2024, 3, 9, 9)));
    EXPECT_EQ(calendarData.value(QStringLiteral("color")).value<QColor>(), QColor(0x33, 0x66, 0xCC));

    // The package's picture came along, and the card has its record.
    EXPECT_TRUE(QFileInfo::exists(QDir(picturesFolder()).filePath(packagePicture + QStringLiteral("/photo.png"))));
    ASSERT_EQ(shopping->imageAttachments().size(), 1);
    EXPECT_EQ(shopping->imageAttachments().first()->folderUUID(), packagePicture);

    // A picture carried in the notes themselves gets a folder of its own.
    ListItem* photo = doing->item().value(0);
    ASSERT_TRUE(photo);
    // This folder name is made during the import, so it is read back from the notes before the
    // file is looked up.
    const QString imported = photo->attributedNotes()->attribute(AttributeKey::fileFolderUUID, 6).toString();
    // A missing or unreadable file gives a null image, which fails the size check.
    EXPECT_EQ(QImage(QDir(picturesFolder()).filePath(imported + QStringLiteral("/imported.png"))).size(), QSize(2, 2));
    ASSERT_EQ(photo->imageAttachments().size(), 1);

    // The done card under the done column and under its day group is one card.
    ASSERT_EQ(home->mainColumn()->item().size(), 1);
    ListItem* done = home->mainColumn()->item().first();
    EXPECT_TRUE(done->done());
    ASSERT_EQ(home->doneDates().size(), 1);
    // The day group holds the very pointer found under the done column.
    EXPECT_EQ(home->doneDates().first()->items(), QList<ListItem*> {done});
    EXPECT_EQ(home->doneDates().first()->doneDate(), utc(2024, 3, 4));
    EXPECT_EQ(done->tags(), QList<Tag*> {home->tags().first()});
    EXPECT_EQ(done->history().size(), 1);
}

TEST_F(ArchiveImportTest, APlainFileIsReadWithoutCopyingPictures)
{
    manager.importFrom(QUrl::fromLocalFile(fixturePackage() + QStringLiteral("/archive.Pelorins")));
    Root* root = manager.getRootObject(false);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->children().size(), 2);
    // Even though a picture folder sits next to the file, importing the file alone copies nothing.
    EXPECT_FALSE(QFileInfo::exists(QDir(picturesFolder()).filePath(packagePicture)));
}

TEST_F(ArchiveImportTest, AnUnreadableArchiveIsReportedAndTheRootStillSaved)
{
    // Collects the console log lines written while it is in scope.
    ConsoleLog::Capture capture;
    manager.importFrom(QUrl::fromLocalFile(files.filePath(QStringLiteral("missing.Pelorins"))));
    // The exact wording of the first line is checked, as logged.
    EXPECT_EQ(capture.lines().value(0), QStringLiteral("error determin if url is a directory"));
    EXPECT_TRUE(capture.contains(QStringLiteral("could not import introductory tutorial")));
    // A root is still made and saved, even though the import failed.
    ASSERT_TRUE(manager.getRootObject(false));
    EXPECT_FALSE(manager.context()->hasChanges());
}

// Each archive comes as a package with a picture, which must not come in either.
TEST_F(ArchiveImportTest, HostileOrMisshapenArchivesAreRefusedAndChangeNothing)
{
    // The board is saved before any case runs, so it is part of every snapshot and must survive
    // all the refusals untouched.
    Root* root = manager.getRootObject(true);
    auto* existing = manager.context()->insertNewObject<Kanban>(QStringLiteral("Kanban"));
    existing->setTitle(QStringLiteral("Mine"));
    existing->setParent(root);
    ASSERT_TRUE(manager.saveContext());

    // The name also serves as the folder name of the case's package; reason is a substring
    // searched for in the log lines.
    struct Case
    {
        const char* name;
        QByteArray archive;
        const char* reason;
    };
    const QByteArray whole = R"([{"Kanban": {"title": "Home", "column": [{"KanbanColumn": {"title": "To Do"}}]}}])";
    // 100,000 opening brackets followed by 100,000 closing ones: a well-formed array nested
    // 100,000 levels deep.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    const QList<Case> cases {
        {"an empty file", QByteArray(), "could not import introductory tutorial"},
        {"not JSON", "[{\"Kanban\": ", "cannot be read as JSON"},
        {"truncated", whole.left(whole.size() - 5), "cannot be read as JSON"},
        {"invalid UTF-8", "[{\"Kanban\": {\"title\": \"\xff\xfe\"}}]", "cannot be read as JSON: invalid UTF8 string"},
        {"nested 100,000 deep", deep, "cannot be read as JSON: too deeply nested document"},
        {"not an array", R"({"Kanban": {"title": "x"}})", "is not a JSON array"},
        {"text after a NUL byte", QByteArray(whole) + QByteArray(1, '\0') + "{{{",
            "garbage at the end of the document"},
        {"an array of texts", R"(["Kanban"])", "the payload holds something other than nodes"},
        {"a root", R"([{"Kanban": {"title": "ok"}}, {"Root": {"children": []}}])",
            "a \"Root\" node at the top, where only folders and boards belong"},
        {"a card at the top", R"([{"Kanban": {"title": "Home"}}, {"ListItem": {"done": false}}])",
            "a \"ListItem\" node at the top, where only folders and boards belong"},
        {"a picture record at the top", R"([{"Kanban": {"title": "Home"}}, {"ImageAttachment": {}}])",
            "an \"ImageAttachment\" node at the top, where only folders and boards belong"},
        {"a picture record among the cards",
            R"([{"Kanban": {"title": "x", "column": [{"KanbanColumn": {"item": [{"ImageAttachment": {}}]}}]}}])",
            "an \"ImageAttachment\" node where a \"ListItem\" belongs"},
        {"the done column among the stage columns", R"([{"Kanban": {"title": "Home",
            "column": [{"KanbanColumn": {"title": "To Do", "objectIDURI": "c1"}},
                {"KanbanColumn": {"title": "Done", "objectIDURI": "c2"}}],
            "mainColumn": {"KanbanColumn": {"title": "Done", "objectIDURI": "c2"}}}}])",
            "\"c2\" is both the done column and a stage column of a board"},
        {"a background outside the backgrounds folder",
            R"([{"Kanban": {"title": "Home", "bgImage": "../../somewhere/file"}}])",
            "unsafe background picture name \"../../somewhere/file\""},
        {"a background in a subfolder", R"([{"Kanban": {"title": "Home", "bgImage": "sub/file.png"}}])",
            "unsafe background picture name \"sub/file.png\""},
        {"a picture path that leaves the picture folder",
            R"([{"Kanban": {"title": "x", "column": [{"KanbanColumn": {"item": [{"ListItem": {"attributedNotes": {"string": "\ufffc", "runs": [{"range": {"location": 0, "length": 1}, "fileFolderUUID": "..", "filename": "CocoaAppCD.storedata"}]}}}]}}]}}])",
            "unsafe picture name \"..\""},
    };
    // Each case gets its own package folder holding the archive and a picture. The data folder is
    // snapshotted, the import is tried, and the test then requires both the general and the
    // specific log line, the same top-level children, no pending changes and a byte-identical data
    // folder, which also proves the picture was not copied.
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        writeFile(name + QStringLiteral("/archive.Pelorins"), c.archive);
        writeFile(name + QStringLiteral("/pictureAttachments/") + packagePicture + QStringLiteral("/photo.png"), "png");
        const QMap<QString, QByteArray> before = dataFolderFiles();
        ConsoleLog::Capture capture;
        manager.importFrom(QUrl::fromLocalFile(files.filePath(name)));
        EXPECT_TRUE(capture.contains(QStringLiteral("could not import introductory tutorial"))) << c.name;
        // filter keeps the lines containing the reason, so an empty result means it was never
        // logged; all lines are printed on failure.
        EXPECT_FALSE(capture.lines().filter(QString::fromUtf8(c.reason)).isEmpty())
            << c.name << "\n"
            << capture.lines().join('\n').toStdString();
        EXPECT_EQ(root->children(), QList<DisplayItem*> {existing}) << c.name;
        EXPECT_FALSE(manager.context()->hasChanges()) << c.name;
        EXPECT_EQ(dataFolderFiles(), before) << c.name;
    }
    EXPECT_EQ(existing->title(), QStringLiteral("Mine"));
}

// An import is saved in one transaction: when the disk fills part way, the store keeps nothing of
// it, and the objects wait in memory for a save that can be made.
TEST_F(ArchiveImportTest, AnImportWhoseSaveFailsLeavesTheStoreAsItWas)
{
    // Saving the root first makes the store and its side files exist before the snapshot.
    Root* root = manager.getRootObject(true);
    ASSERT_TRUE(manager.saveContext());
    // 400 cards with 500 letters of notes each put 200,000 characters into the import.
    QByteArray cards;
    for (int i = 0; i < 400; ++i)
        cards += (i ? "," : "") + QByteArray(R"({"ListItem": {"done": false, "attributedNotes": {"string": ")")
            + QByteArray(500, char('a' + i % 26)) + R"(", "runs": []}}})";
    const QString archive = writeFile(QStringLiteral("large.Pelorins"),
        R"([{"Kanban": {"title": "Imported", "column": [{"KanbanColumn": {"title": "To Do", "item": [)" + cards
            + "]}}]}}]");
    const auto storeFiles = [this] {
        QMap<QString, QByteArray> files = dataFolderFiles();
        // Only files whose names contain ".storedata", meaning the store and its side files, are
        // kept.
        files.removeIf([](const auto& file) { return !file.key().contains(QLatin1String(".storedata")); });
        return files;
    };
    const QMap<QString, QByteArray> before = storeFiles();
    ASSERT_TRUE(before.size() >= 2) << "the store and its log";
    // QMap keeps its keys sorted, so lastKey is the store file whose name sorts last; its present
    // size becomes the file size limit.
    const qint64 log = QFileInfo(base.filePath(QStringLiteral("Pelorins/") + before.lastKey())).size();
    {
        ConsoleLog::Capture quiet;
        // No file may grow: the log, where the import's rows would go, is full.
        const FileSizeLimit fullDisk(rlim_t(std::max<qint64>(log, 1)));
        // The test stops here if the limit could not be put in place.
        ASSERT_TRUE(fullDisk.holds());
        // The inner scope ends the limit and the log capture before the checks and the later save.
        manager.importFrom(QUrl::fromLocalFile(archive));
    }
    // Byte for byte, the store files are as they were before the import.
    EXPECT_EQ(storeFiles(), before);
    ASSERT_EQ(root->children().size(), 1) << "the import stays in memory";
    EXPECT_TRUE(manager.context()->hasChanges());
    // Once the limit is lifted, the same pending objects save, and all 400 cards reach the store.
    ASSERT_TRUE(manager.saveContext());
    EXPECT_EQ(manager.context()->count(FetchRequest(QStringLiteral("ListItem"))), 400);
}

// The making tells how far it got at least every nodesPerProgressStep nodes made or notes stored,
// to its end; stopped half-way, it makes nothing at all: the objects made so far go again, the
// picture records its notes named included, and the store's objects let go of them.
TEST_F(ArchiveImportTest, TheMakingTellsItsStepsAndStoppedHalfWayMakesNothing)
{
    ManagedObjectContext& context = *manager.context();
    manager.getRootObject(true);
    ASSERT_TRUE(manager.saveContext());
    QByteArray cards;
    // 700 cards, each with notes whose one attachment character names the same picture folder.
    for (int i = 0; i < 700; ++i)
        cards += (i ? "," : "")
            + QStringLiteral(
                R"({"ListItem": {"done": false, "attributedNotes": {"string": "\ufffc card %1", "runs": [)"
                R"({"range": {"location": 0, "length": 1}, "fileFolderUUID": "%2", "filename": "p.png"}]}}})")
                  .arg(i)
                  .arg(packagePicture)
                  .toUtf8();
    const QString path = writeFile(QStringLiteral("steps.Pelorins"),
        R"([{"Kanban": {"title": "Imported", "column": [{"KanbanColumn": {"title": "To Do", "item": [)" + cards
            + "]}}]}}]");
    QString error;
    bool unreadable = false;
    // Reads and checks the archive without making any objects; on failure, error and unreadable
    // are filled in.
    const std::optional<NodePlan> plan = JSONReader::checkedArchiveFile(path, context.model(), &error, &unreadable);
    ASSERT_TRUE(plan) << error.toStdString();
    JSONReader* reader = manager.jsonReader();
    ConsoleLog::Capture quiet;

    QList<qint64> steps;
    // The callback gets the count done and the total, and returns whether to go on. steps has 1,
    // then 2, then 3 entries, so it returns true, true, then false, and the making stops at the
    // third report.
    const QList<ManagedObject*> stopped = reader->makeObjectsFromArchive(*plan, &error, {}, [&](qint64 done, qint64) {
        steps << done;
        return steps.size() < 3;
    });
    // Once stopped, nothing is returned, an error is given, and the context holds no boards, cards
    // or picture records and no pending changes.
    EXPECT_TRUE(stopped.isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(steps.size(), 3);
    EXPECT_TRUE(context.fetch(FetchRequest(QStringLiteral("Kanban"))).isEmpty());
    EXPECT_TRUE(context.fetch(FetchRequest(QStringLiteral("ListItem"))).isEmpty());
    EXPECT_TRUE(context.fetch(ImageAttachment::fetchRequest()).isEmpty());
    EXPECT_FALSE(context.hasChanges());

    steps.clear();
    error.clear();
    qint64 total = 0;
    // Each report may move on by at most nodesPerProgressStep from the last one, or from 0 for the
    // first.
    const QList<ManagedObject*> made = reader->makeObjectsFromArchive(*plan, &error, {}, [&](qint64 done, qint64 of) {
        EXPECT_LE(done - (steps.isEmpty() ? 0 : steps.last()), JSONReader::nodesPerProgressStep);
        steps << done;
        total = of;
        return true;
    });
    ASSERT_EQ(made.size(), 1) << error.toStdString();
    ASSERT_FALSE(steps.isEmpty());
    // The final report reaches the total.
    EXPECT_EQ(steps.last(), total);
    // The notes are stored in steps of their own.
    EXPECT_GT(total, plan->nodeCount());
    // 700 cards naming one picture folder give a single picture record.
    EXPECT_EQ(context.fetch(ImageAttachment::fetchRequest()).size(), 1);
    ASSERT_TRUE(manager.saveContext());
    EXPECT_EQ(context.count(FetchRequest(QStringLiteral("ListItem"))), 700);
}

TEST_F(ArchiveImportTest, BackgroundsNamedByOneFileNameAreKeptAndAnEmptyOneIsNone)
{
    const QString path = writeFile(QStringLiteral("backgrounds.Pelorins"),
        R"([{"Kanban": {"title": "Built in", "bgImage": "wlbackground07"}},
            {"Kanban": {"title": "Own", "bgImage": "My Garden.png"}},
            {"Kanban": {"title": "Colour", "bgImage": ""}}])");
    manager.importFrom(QUrl::fromLocalFile(path));
    const QList<DisplayItem*> boards = manager.getRootObject(false)->children();
    ASSERT_EQ(boards.size(), 3);
    EXPECT_EQ(boards.at(0)->bgImage(), QStringLiteral("wlbackground07"));
    EXPECT_EQ(boards.at(1)->bgImage(), QStringLiteral("My Garden.png"));
    // An empty background name is stored as no value at all.
    EXPECT_FALSE(boards.at(2)->value(QStringLiteral("bgImage")).isValid());
}

TEST_F(ArchiveImportTest, AnOversizedArchiveIsRefusedBeforeItIsRead)
{
    const QString path = files.filePath(QStringLiteral("huge.Pelorins"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Sparse: the size is what counts, not the bytes.
    ASSERT_TRUE(file.resize(qint64(513) * 1024 * 1024));
    file.close();
    ConsoleLog::Capture capture;
    manager.importFrom(QUrl::fromLocalFile(path));
    EXPECT_TRUE(capture.contains(QStringLiteral("could not import introductory tutorial")));
    ASSERT_TRUE(manager.getRootObject(false));
    // The refused archive leaves a saved root with no children.
    EXPECT_TRUE(manager.getRootObject(false)->children().isEmpty());
}

TEST_F(ArchiveImportTest, ImportsGoThroughTheStoresOwnReaderWhoseMappingsLast)
{
    // The reader belongs to the manager: the same pointer on every call, working on the manager's
    // context.
    JSONReader* reader = manager.jsonReader();
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->managedObjectContext(), manager.context());
    EXPECT_EQ(manager.jsonReader(), reader);

    manager.importFrom(QUrl::fromLocalFile(fixturePackage()));
    // The first import's identifiers are new to the store, so nothing had to be remapped.
    EXPECT_TRUE(reader->oldToNewUUIDMappings().isEmpty());
    // The second copy's objects are still in the store, so they get new identifiers, which the
    // reader remembers for later reads.
    manager.importFrom(QUrl::fromLocalFile(fixturePackage()));
    // Each import adds its folder and its board: two plus two.
    ASSERT_EQ(manager.getRootObject(false)->children().size(), 4);
    // The board's identifier from the package is now remembered with the new one it was given.
    EXPECT_TRUE(reader->oldToNewUUIDMappings().contains(QStringLiteral("2B3C4D5E-6F7A-4B2C-8D3E-4F5A6B7C8D9E")));
}

} // namespace
