// Migrating a store of the reference dataset's shape from the first model version to the current
// one, against copying the same store file.

#include "BenchTiming.h"

#include "PelorinsKit/notes/AttributedString.h"
#include "PelorinsKit/notes/RichTextCodec.h"
#include "PelorinsKit/store/CoreDataMigrator.h"
#include "PelorinsKit/store/StoreError.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "Platform/core/objectgraph/PersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Three runs each; the median of three sorted times is the middle one, so one slow outlier run
// does not move the figure.
constexpr int runs = 3;

// The first version has no done column, day groups, tags or history: the reference dataset's
// 50,000 cards sit in stage columns (done ones in a last "Done" stage), with about 1 KB of notes
// in their stored form, which the step from version 32 to 33 decodes card by card.
class FirstVersionDataset
{
public:
    // Only a reference is kept, so the context must outlive the dataset and receives every
    // inserted object.
    explicit FirstVersionDataset(ManagedObjectContext& context)
        : m_context(context)
    {
    }

    // Card count: the reference board has 8 stages of 250 open cards plus 8,000 done (10,000), and
    // 20 folders of 10 boards each hold 4 × 40 open plus 40 done (200 per board, 40,000), giving
    // 50,000.
    void write()
    {
        ManagedObject* root = m_context.insertNewObject(QStringLiteral("Root"));
        addBoard(root, QStringLiteral("Reference board"), 8, 250, 8000);
        for (int f = 0; f < 20; ++f) {
            ManagedObject* folder = m_context.insertNewObject(QStringLiteral("Folder"));
            folder->setValue(QStringLiteral("title"), QStringLiteral("Folder %1").arg(f + 1));
            root->addObject(QStringLiteral("children"), folder);
            for (int b = 0; b < 10; ++b)
                addBoard(folder, QStringLiteral("Board %1.%2").arg(f + 1).arg(b + 1), 4, 40, 40);
        }
    }

    int cards() const { return m_cards; }

private:
    // Each board's columns and cards are inserted into the shared context and linked through the
    // parent's "children" relation; the store is written only when the caller saves.
    void addBoard(ManagedObject* parent, const QString& title, int stages, int openCardsPerStage, int doneCards)
    {
        ManagedObject* board = m_context.insertNewObject(QStringLiteral("Kanban"));
        board->setValue(QStringLiteral("title"), title);
        parent->addObject(QStringLiteral("children"), board);
        // The bound is inclusive, so a board gets stages + 1 columns, the last one being the
        // "Done" stage; with stages = 8 that is nine columns.
        for (int s = 0; s <= stages; ++s) {
            ManagedObject* column = m_context.insertNewObject(QStringLiteral("KanbanColumn"));
            column->setValue(
                QStringLiteral("title"), s < stages ? QStringLiteral("Stage %1").arg(s + 1) : QStringLiteral("Done"));
            board->addObject(QStringLiteral("column"), column);
            const bool done = s == stages;
            // Only the last column takes doneCards; every earlier one takes openCardsPerStage.
            for (int c = 0; c < (done ? doneCards : openCardsPerStage); ++c)
                addCard(column, done);
        }
    }

    void addCard(ManagedObject* column, bool done)
    {
        ManagedObject* card = m_context.insertNewObject(QStringLiteral("ListItem"));
        card->setValue(QStringLiteral("done"), done);
        // The post-increment numbers cards from 0 across all boards, so after write() m_cards
        // equals the total inserted.
        QString notes = QStringLiteral("Card %1: ").arg(m_cards++);
        // Padding stops once the text reaches 1024 characters, so each note ends up at least that
        // long and at most one phrase longer.
        while (notes.size() < 1024)
            notes += QStringLiteral("a line of notes with a #tag and a checklist item. ");
        // Notes are stored in their encoded form, the form the later migration step has to decode
        // for each card.
        card->setValue(QStringLiteral("attributedNotes"), RichTextCodec::encode(AttributedString(notes)));
        column->addObject(QStringLiteral("item"), card);
    }

    ManagedObjectContext& m_context;
    int m_cards = 0;
};

void writeFirstVersionStore(const QString& path, const ModelBundle& bundle)
{
    // The store is created with the version 1 model, so the migration starts from the oldest
    // schema.
    const auto model = bundle.managedObjectModel(CoreDataMigrationVersion::version(1).rawValue());
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
    QString error;
    if (!coordinator->addPersistentStore(path, &error))
        qFatal("cannot create the store: %s", qPrintable(error));
    {
        ManagedObjectContext context(model);
        if (!context.loadPersistentStore(coordinator, &error))
            qFatal("cannot load the store: %s", qPrintable(error));
        FirstVersionDataset dataset(context);
        dataset.write();
        if (!context.save(&error))
            qFatal("cannot save the store: %s", qPrintable(error));
        std::printf("reference dataset at the first version: %d cards\n", dataset.cards());
    }
    coordinator->removePersistentStore();
}

double median(std::vector<double> values)
{
    // The copy is sorted; for an even count the index size / 2 picks the upper of the two middle
    // values.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const ModelBundle bundle;
    const QString original = folder.filePath(QStringLiteral("original.storedata"));
    writeFirstVersionStore(original, bundle);
    std::printf("store file: %.1f MB\n", QFileInfo(original).size() / 1e6);

    const CoreDataMigrator migrator(bundle, CoreDataMigrator::defaultPolicies(), folder.path());

    std::vector<double> copyTimes;
    std::vector<double> migrationTimes;
    // Each run copies the original to its own file and migrates that copy, so every migration
    // starts from an untouched version 1 store.
    for (int run = 0; run < runs; ++run) {
        const QString store = folder.filePath(QStringLiteral("run%1.storedata").arg(run));
        QElapsedTimer timer;
        timer.start();
        if (!QFile::copy(original, store))
            qFatal("cannot copy the store");
        // Nanoseconds divided by 1e6 keep fractional milliseconds, for example 12,345,678 ns
        // becomes 12.35 ms.
        copyTimes.push_back(timer.nsecsElapsed() / 1e6);

        // Valid notes migrate without a word; a line would mean the run timed another path.
        ConsoleLog::Capture console;
        timer.restart();
        try {
            migrator.migrateStore(store, CoreDataMigrationVersion::current());
        } catch (const StoreError& error) {
            qFatal("migration failed: %s", error.what());
        }
        migrationTimes.push_back(timer.nsecsElapsed() / 1e6);
        if (!console.lines().isEmpty())
            qFatal("the migration wrote %lld console lines, the first: %s", qint64(console.lines().size()),
                qPrintable(console.lines().first()));
        // This confirms that the migration reached the current version, not just that it threw
        // nothing.
        if (migrator.requiresMigration(store, CoreDataMigrationVersion::current()))
            qFatal("the migrated store is not at the current version");
        // Each run's file is removed so that later runs do not pile up stores in the folder.
        PersistentStoreCoordinator::destroyStore(store);
    }

    const double copy = median(copyTimes);
    const double migration = median(migrationTimes);
    std::printf("copying the store file: %.1f ms (median of %d)\n", copy, runs);
    // The version numbers in this text are literal and are not read from the migrator.
    std::printf("migrating version 1 to 34 (33 steps): %.1f ms (median of %d, target at most 1000 ms); load %s\n",
        migration, runs, qPrintable(loadAverage()));
    // A migration of 600 ms against a copy of 20 ms prints 30.0x.
    std::printf("ratio to copying: %.1fx\n", migration / copy);
    return 0;
}
