#include "ObjectGraphFixture.h"

#include "support/AsOrdinaryUser.h"
#include "support/FileSizeLimit.h"
#include "support/SqliteSleeps.h"
#include "support/StoreLockHolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace ObjectGraphFixture;

namespace {

ManagedObject* addCard(ManagedObjectContext& context, const QString& title)
{
    ManagedObject* card = context.insertNewObject(QStringLiteral("Card"));
    card->setValue(QStringLiteral("title"), title);
    return card;
}

} // namespace

// A store in a folder, or a file, the user may not write is read whole, says it cannot be
// written, refuses saves with the changes kept, and leaves nothing beside it.
TEST(StoreAccess, AStoreThatMayNotBeWrittenIsReadAndSaysSo)
{
    struct Case
    {
        const char* name;
        bool folderReadOnly;
        bool fileReadOnly;
    };
    const AsOrdinaryUser user;
    ASSERT_TRUE(user.holds());
    for (const Case& c : {Case {"writable", false, false}, Case {"read-only folder", true, false},
             Case {"read-only file", false, true}, Case {"both read-only", true, true}}) {
        SCOPED_TRACE(c.name);
        auto store = std::make_unique<Store>();
        addCard(*store->context, QStringLiteral("kept"));
        ASSERT_TRUE(store->context->save());
        store->context.reset(); // closes the store, folding its log
        const QFile::Permissions readable = QFile::ReadOwner | QFile::ExeOwner;
        if (c.fileReadOnly)
            QFile::setPermissions(store->path, QFile::ReadOwner);
        if (c.folderReadOnly)
            QFile::setPermissions(store->folder.path(), readable);
        const QStringList before = QDir(store->folder.path()).entryList(QDir::Files);

        ManagedObjectContext& context = store->reopen();
        ASSERT_NE(context.persistentStoreCoordinator(), nullptr);
        const bool writable = !c.folderReadOnly && !c.fileReadOnly;
        EXPECT_EQ(context.persistentStoreCoordinator()->isReadOnly(), !writable);
        // The file is named when it may not be written, else the folder.
        EXPECT_EQ(context.persistentStoreCoordinator()->unwritablePath(),
            writable ? QString() : (c.fileReadOnly ? store->path : store->folder.path()));
        EXPECT_EQ(context.count(FetchRequest(QStringLiteral("Card"))), 1);
        ManagedObject* card = addCard(context, QStringLiteral("new"));
        SaveFailure failure = SaveFailure::None;
        QObject::connect(&context, &ManagedObjectContext::saveFinished,
            [&](SaveFailure reason, const QString&) { failure = reason; });
        QString error;
        EXPECT_EQ(context.save(&error), writable) << error.toStdString();
        EXPECT_EQ(failure, writable ? SaveFailure::None : SaveFailure::ReadOnly);
        if (!writable) {
            EXPECT_TRUE(card->isInserted());
        }
        store->context.reset();
        if (!writable) {
            EXPECT_EQ(QDir(store->folder.path()).entryList(QDir::Files), before);
        }

        QFile::setPermissions(store->folder.path(), readable | QFile::WriteOwner);
        QFile::setPermissions(store->path, QFile::ReadOwner | QFile::WriteOwner);
    }
}

// Only a lock that keeps readers out counts as the store being held by another program.
TEST(StoreAccess, AnExclusiveLockElsewhereIsToldFromAnOrdinaryOne)
{
    Store store;
    addCard(*store.context, QStringLiteral("a"));
    ASSERT_TRUE(store.context->save());
    EXPECT_FALSE(PersistentStoreCoordinator::isHeldElsewhere(store.path));
    {
        StoreLockHolder writer(store.path, "BEGIN IMMEDIATE");
        EXPECT_FALSE(PersistentStoreCoordinator::isHeldElsewhere(store.path));
    }
    store.context.reset();
    {
        StoreLockHolder exclusive(store.path, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE");
        EXPECT_TRUE(PersistentStoreCoordinator::isHeldElsewhere(store.path));
    }
    EXPECT_FALSE(PersistentStoreCoordinator::isHeldElsewhere(store.path));
    EXPECT_FALSE(PersistentStoreCoordinator::isHeldElsewhere(store.folder.filePath(QStringLiteral("none"))));
}

// A save that cannot reach the store fails at once, for a window waits on it, and says why, so
// that the program can tell the user and try again. The changes stay for the save that goes
// through once the cause is gone.
TEST(StoreAccess, ASaveThatCannotReachTheStoreFailsAtOnceAndSaysWhy)
{
    struct Case
    {
        const char* name;
        std::function<std::shared_ptr<void>(const QString& path)> cause;
        SaveFailure failure;
    };
    const QList<Case> cases {
        {"another program writing",
            [](const QString& path) { return std::make_shared<StoreLockHolder>(path, "BEGIN IMMEDIATE"); },
            SaveFailure::HeldElsewhere},
        {"a full disk", [](const QString&) { return std::make_shared<FileSizeLimit>(1); }, SaveFailure::Other},
    };
    // A lock held elsewhere is waited for briefly: SQLite's own wait would be seconds.
    constexpr long long longestWait = 1000 * 1000;
    const SqliteSleeps sleeps;
    ASSERT_TRUE(sleeps.holds());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store store;
        addCard(*store.context, QStringLiteral("a"));
        ASSERT_TRUE(store.context->save());
        QList<std::pair<SaveFailure, QString>> told;
        QObject::connect(
            store.context.get(), &ManagedObjectContext::saveFinished, [&](SaveFailure failure, const QString& error) {
                told.append({failure, error});
            });

        std::shared_ptr<void> cause = c.cause(store.path);
        for (const QString& title : {QStringLiteral("b"), QStringLiteral("c")}) {
            addCard(*store.context, title);
            const long long slept = SqliteSleeps::microseconds();
            QString error;
            EXPECT_FALSE(store.context->save(&error));
            EXPECT_LT(SqliteSleeps::microseconds() - slept, longestWait);
            ASSERT_FALSE(told.isEmpty());
            EXPECT_EQ(told.last(), std::pair(c.failure, error));
        }
        cause.reset();
        EXPECT_TRUE(store.context->save());
        EXPECT_EQ(told.last(), std::pair(SaveFailure::None, QString()));
        EXPECT_EQ(store.reopen().count(FetchRequest(QStringLiteral("Card"))), 3);
    }
}
