#include "ObjectGraphFixture.h"

#include "support/QStringPrinting.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace ObjectGraphFixture;

namespace {

// The titles of the store's cards as the file holds them, in the order of their rows.
QStringList storedCardTitles(const QString& path)
{
    QStringList titles;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT title FROM Card ORDER BY Z_PK", -1, &statement, nullptr) == SQLITE_OK)
        while (sqlite3_step(statement) == SQLITE_ROW)
            titles << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return titles;
}

struct Saves
{
    QList<SaveFailure> failures;
    explicit Saves(ManagedObjectContext& context)
    {
        QObject::connect(&context, &ManagedObjectContext::saveFinished,
            [this](SaveFailure failure, const QString&) { failures << failure; });
    }
};

ManagedObject* addCard(ManagedObjectContext& context, ManagedObject* column, const QString& title)
{
    ManagedObject* card = context.insertNewObject(QStringLiteral("Card"));
    card->setValue(QStringLiteral("title"), title);
    column->addObject(QStringLiteral("cards"), card);
    return card;
}

} // namespace

// Nobody saves what a long work has half made: another's save waits for the hold to end, where one
// save is made for it, unless the holder's save took its changes.
TEST(SaveHold, AnotherSaveWaitsForTheHoldAndIsMadeOnceItEnds)
{
    Store store;
    ManagedObjectContext& context = *store.context;
    ManagedObject* column = context.insertNewObject(QStringLiteral("Column"));
    addCard(context, column, QStringLiteral("first"));
    ASSERT_TRUE(context.save());
    Saves saves(context);
    {
        ManagedObjectContext::SaveHold hold(context);
        addCard(context, column, QStringLiteral("held"));
        QString error;
        EXPECT_FALSE(context.save(&error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(storedCardTitles(store.path), QStringList {QStringLiteral("first")});
    }
    EXPECT_EQ(saves.failures, (QList<SaveFailure> {SaveFailure::Postponed, SaveFailure::None}));
    EXPECT_EQ(storedCardTitles(store.path), (QStringList {QStringLiteral("first"), QStringLiteral("held")}));
    EXPECT_FALSE(context.hasChanges());

    // The holder's save takes what waited: nothing more is saved at the end.
    saves.failures.clear();
    {
        ManagedObjectContext::SaveHold hold(context);
        addCard(context, column, QStringLiteral("waited"));
        EXPECT_FALSE(context.save());
        addCard(context, column, QStringLiteral("holder's"));
        EXPECT_TRUE(hold.save(nullptr, {}));
    }
    EXPECT_EQ(saves.failures, (QList<SaveFailure> {SaveFailure::Postponed, SaveFailure::None}));
    EXPECT_EQ(storedCardTitles(store.path).size(), 4);
}

// The holder's save tells its steps at least every objectsPerSaveStep objects; stopped, it writes
// nothing and keeps every change for a later save.
TEST(SaveHold, TheHoldersSaveTellsItsStepsAndWritesNothingWhenStopped)
{
    Store store;
    ManagedObjectContext& context = *store.context;
    ManagedObject* column = context.insertNewObject(QStringLiteral("Column"));
    constexpr int cardCount = 1000;
    for (int i = 0; i < cardCount; ++i)
        addCard(context, column, QStringLiteral("card %1").arg(i));
    ManagedObjectContext::SaveHold hold(context);
    Saves saves(context);

    // Stopped once the first objects are written.
    QList<qint64> steps;
    QString error;
    EXPECT_FALSE(hold.save(&error, [&steps](qint64 done, qint64) {
        steps << done;
        return done == 0;
    }));
    EXPECT_EQ(steps.last(), ManagedObjectContext::objectsPerSaveStep);
    EXPECT_EQ(saves.failures, QList<SaveFailure> {SaveFailure::Stopped});
    EXPECT_EQ(storedCardTitles(store.path), QStringList());
    EXPECT_TRUE(context.hasChanges());

    steps.clear();
    qint64 total = 0;
    ASSERT_TRUE(hold.save(&error, [&](qint64 done, qint64 of) {
        EXPECT_LE(done - (steps.isEmpty() ? 0 : steps.last()), ManagedObjectContext::objectsPerSaveStep);
        steps << done;
        total = of;
        return true;
    })) << error.toStdString();
    // Each object is written, then settled.
    EXPECT_EQ(total, 2 * (cardCount + 1));
    EXPECT_EQ(steps.last(), total);
    EXPECT_GE(steps.size(), cardCount / ManagedObjectContext::objectsPerSaveStep);
    EXPECT_EQ(storedCardTitles(store.path).size(), cardCount);
    EXPECT_FALSE(context.hasChanges());
}

// Between its steps the event loop may turn, and anything may change: what changed then, before
// or after it was written, is saved by the next save, and the rows stay true to the objects.
TEST(SaveHold, WhatChangesBetweenTheStepsIsSavedByTheNextSave)
{
    Store store;
    ManagedObjectContext& context = *store.context;
    ManagedObject* column = context.insertNewObject(QStringLiteral("Column"));
    ManagedObject* saved = addCard(context, column, QStringLiteral("saved"));
    ASSERT_TRUE(context.save());
    QList<ManagedObject*> cards;
    for (int i = 0; i < 600; ++i)
        cards << addCard(context, column, QStringLiteral("card %1").arg(i));

    bool changed = false;
    {
        ManagedObjectContext::SaveHold hold(context);
        ASSERT_TRUE(hold.save(nullptr, [&](qint64 done, qint64) {
            if (done >= ManagedObjectContext::objectsPerSaveStep && !std::exchange(changed, true)) {
                // Written already, not part of this save, and new.
                cards.at(1)->setValue(QStringLiteral("title"), QStringLiteral("renamed"));
                context.deleteObject(cards.at(2));
                saved->setValue(QStringLiteral("title"), QStringLiteral("saved again"));
                addCard(context, column, QStringLiteral("late"));
            }
            return true;
        }));
        EXPECT_TRUE(context.hasChanges());
        ASSERT_TRUE(hold.save(nullptr, {}));
        EXPECT_FALSE(context.hasChanges());
    }

    ManagedObjectContext& reopened = store.reopen();
    const QList<ManagedObject*> column0 = reopened.fetch(FetchRequest(QStringLiteral("Column")));
    ASSERT_EQ(column0.size(), 1);
    const QStringList titles = names(column0.first()->objects(QStringLiteral("cards")));
    ASSERT_EQ(titles.size(), 601);
    EXPECT_EQ(titles.at(0), QStringLiteral("saved again"));
    EXPECT_EQ(titles.at(1), QStringLiteral("card 0"));
    EXPECT_EQ(titles.at(2), QStringLiteral("renamed"));
    EXPECT_EQ(titles.at(3), QStringLiteral("card 3"));
    EXPECT_EQ(titles.last(), QStringLiteral("late"));
    EXPECT_EQ(storedCardTitles(store.path).size(), 601);
}

// A long work stopped before its save takes back what it made: the store's objects that took its
// objects in let go of them, announced, and the next save writes nothing of them.
TEST(SaveHold, DiscardedNewObjectsGoAsIfNeverMade)
{
    Store store;
    ManagedObjectContext& context = *store.context;
    ManagedObject* column = context.insertNewObject(QStringLiteral("Column"));
    ManagedObject* kept = addCard(context, column, QStringLiteral("kept"));
    ManagedObject* label = context.insertNewObject(QStringLiteral("Label"));
    kept->setObjects(QStringLiteral("labels"), {label});
    ASSERT_TRUE(context.save());

    ManagedObject* made = addCard(context, column, QStringLiteral("made"));
    made->setObjects(QStringLiteral("labels"), {label});
    ManagedObject* other = context.insertNewObject(QStringLiteral("Column"));
    ManagedObject* inside = addCard(context, other, QStringLiteral("inside"));
    QList<ManagedObject*> told;
    QObject::connect(&context, &ManagedObjectContext::objectDidChange,
        [&told](ManagedObject* object, const KeyChange&) { told << object; });
    context.discardNewObjects({made, other, inside, kept});

    EXPECT_TRUE(made->isDeleted());
    EXPECT_TRUE(inside->isDeleted());
    EXPECT_FALSE(kept->isDeleted());
    EXPECT_EQ(column->objects(QStringLiteral("cards")), QList<ManagedObject*> {kept});
    EXPECT_EQ(label->objects(QStringLiteral("cards")), QList<ManagedObject*> {kept});
    EXPECT_TRUE(told.contains(column));
    EXPECT_TRUE(told.contains(label));
    EXPECT_FALSE(told.contains(inside));
    EXPECT_EQ(context.fetch(FetchRequest(QStringLiteral("Column"))).size(), 1);
    ASSERT_TRUE(context.save());
    EXPECT_EQ(storedCardTitles(store.path), QStringList {QStringLiteral("kept")});
}
