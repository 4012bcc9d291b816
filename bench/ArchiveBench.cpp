// Exporting the reference dataset to an archive file and importing that file into an empty store
// in one transaction, beside the export and import as they were (one QJsonDocument each way), a
// bare RapidJSON parse and re-write of the same file, and QJsonDocument's own parse and
// serialisation.

#include "BenchTiming.h"
#include "LoadedStore.h"
#include "ReferenceDataset.h"

#include "PelorinsKit/archive/JSONReader.h"
#include "PelorinsKit/archive/JSONWriter.h"
#include "PelorinsKit/archive/NodePlan.h"
#include "PelorinsKit/model/PictureFolders.h"
#include "PelorinsKit/store/CoreDataManager.h"
#include "PelorinsKit/store/CoreDataMigrator.h"
#include "PelorinsKit/store/SharedMethods.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/DataFolders.h"
#include "Platform/core/SyncAsWritten.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/resource.h>

namespace {

constexpr int runs = 3;

Root* rootOf(ManagedObjectContext& context)
{
    const QList<Root*> roots = context.fetchAs<Root>(FetchRequest(QStringLiteral("Root")));
    return roots.isEmpty() ? context.insertNewObject<Root>(QStringLiteral("Root")) : roots.first();
}

// What the export sheet does when the user ticks everything.
void markForExport(DisplayItem* item)
{
    item->setExport(true);
    for (DisplayItem* child : item->children())
        markForExport(child);
}

struct Timing
{
    double wall = 0;
    double processor = 0;
    // Pages faulted in: fresh memory, which costs more than its filling on some machines.
    long faults = 0;
};

// The median of the wall times a run reports, with the median of their processor times.
template <typename Run> Timing medianOf(Run run)
{
    std::vector<Timing> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(run());
    const auto byWall = [](const Timing& a, const Timing& b) { return a.wall < b.wall; };
    std::sort(times.begin(), times.end(), byWall);
    std::vector<double> processor;
    for (const Timing& time : times)
        processor.push_back(time.processor);
    std::sort(processor.begin(), processor.end());
    return Timing {times[runs / 2].wall, processor[runs / 2], times[runs / 2].faults};
}

// The same for runs timed whole.
template <typename Run> Timing median(Run run)
{
    return medianOf([&run] {
        const long faults = pageFaults();
        const BenchClock clock;
        run();
        return Timing {clock.wall() / 1e3, clock.processor() / 1e3, pageFaults() - faults};
    });
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // "export", "import" or "preview" on the command line runs that alone (for a profiler),
    // without the comparisons.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto runs = [&only](const char* phase) { return only.isEmpty() || only == QLatin1String(phase); };
    QTemporaryDir folder;
    DataFolders::setBaseFolderForTesting(folder.path());
    const QString source = folder.filePath(QStringLiteral("Reference.storedata"));
    QString error;
    if (!ReferenceDataset::write(source, QDate::currentDate(), &error))
        qFatal("cannot write the dataset: %s", qPrintable(error));

    LoadedStore original = load(source);
    Root* root = rootOf(*original.context);
    for (DisplayItem* child : root->children())
        markForExport(child);
    const QList<DisplayItem*> items = root->children();

    // The export as the program writes it: a package holding the archive and a copy of every
    // picture its cards show.
    const std::optional<QString> pictures = PictureFolders::attachmentPicturesFolderURL();
    if (!pictures)
        qFatal("no picture folder");
    const int pictureCount = ReferenceDataset::writePictures(*original.context, *pictures);
    // Each export makes a package of its own, as a user's export to a new name does; the import
    // reads the first.
    int exports = 0;
    const auto newPackage = [&folder](const QString& name, int number) {
        const QString path = folder.filePath(QStringLiteral("%1%2.Pelorins").arg(name).arg(number));
        QDir().mkpath(path);
        return path;
    };
    const QString packagePath = newPackage(QStringLiteral("Export"), exports);
    const QString archivePath = QDir(packagePath).filePath(QStringLiteral("archive.Pelorins"));
    const auto exportArchive = [&] {
        const QString package = newPackage(QStringLiteral("Export"), exports++);
        QSaveFile file(QDir(package).filePath(QStringLiteral("archive.Pelorins")));
        SharedMethods::PackagePictureCopy copy(package);
        if (!file.open(QIODevice::WriteOnly)
            || !JSONWriter::writeArchive(items, file, [&copy](const QString& folder) { copy.add(folder); })
            || !copy.finish(&error) || !file.commit())
            qFatal("cannot export: %s %s", qPrintable(file.errorString()), qPrintable(error));
    };
    Timing exported;
    if (runs("export"))
        exported = median(exportArchive);
    else
        exportArchive();
    const QByteArray data = readAll(archivePath);

    Timing preview;
    if (runs("preview")) {
        preview = median([&] {
            bool unreadable = false;
            if (!JSONReader::checkedArchiveFile(archivePath, original.context->model(), &error, &unreadable))
                qFatal("the archive is refused: %s", qPrintable(error));
        });
    }

    int cards = 0;
    int attempt = 0;
    Timing imported;
    // The wall time of each import's save, and of the wait for the pictures after it.
    std::vector<double> importSaves;
    std::vector<double> pictureWaits;
    if (runs("import")) {
        // Timed as the program imports a package: from reading the file to the objects saved and
        // the package's pictures copied into an empty picture folder and on the disk, the copy
        // running while the objects are made and saved. The store and the picture folder are
        // there before, as they are in the program, and closing the store afterwards is not part
        // of the import.
        imported = medianOf([&] {
            const QString target = folder.filePath(QStringLiteral("Imported%1.storedata").arg(attempt));
            LoadedStore fresh = load(target);
            Root* freshRoot = rootOf(*fresh.context);
            if (!fresh.context->save(&error))
                qFatal("cannot save the root: %s", qPrintable(error));
            DataFolders::setBaseFolderForTesting(folder.filePath(QStringLiteral("Imported%1").arg(attempt++)));
            if (!PictureFolders::attachmentPicturesFolderURL())
                qFatal("no picture folder");
            // The reader's console lines would drown the figures.
            ConsoleLog::Capture quiet;
            const long faults = pageFaults();
            const BenchClock clock;
            bool unreadable = false;
            const std::optional<NodePlan> plan
                = JSONReader::checkedArchiveFile(archivePath, fresh.context->model(), &error, &unreadable);
            if (!plan)
                qFatal("the archive is refused: %s", qPrintable(error));
            SharedMethods::PackagePictureImport pictures(packagePath);
            JSONReader reader(fresh.context.get());
            const QList<ManagedObject*> objects = reader.makeObjectsFromArchive(*plan, &error);
            for (ManagedObject* object : objects)
                static_cast<DisplayItem*>(object)->setParent(freshRoot);
            const double made = clock.wall() / 1e3;
            if (!fresh.context->save(&error))
                qFatal("cannot save the import: %s", qPrintable(error));
            const double saved = clock.wall() / 1e3;
            pictures.finish();
            const Timing timing {clock.wall() / 1e3, clock.processor() / 1e3, pageFaults() - faults};
            importSaves.push_back(saved - made);
            pictureWaits.push_back(timing.wall - saved);
            cards = fresh.context->count(FetchRequest(QStringLiteral("ListItem")));
            return timing;
        });
        DataFolders::setBaseFolderForTesting(folder.path());
        std::sort(importSaves.begin(), importSaves.end());
        std::sort(pictureWaits.begin(), pictureWaits.end());
    }

    // The import's picture copy alone, into an empty picture folder, to show what running it
    // beside the save hides.
    Timing picturesImported;
    if (runs("import")) {
        int copies = 0;
        CoreDataManager unloaded {std::make_shared<CoreDataMigrator>()};
        picturesImported = median([&] {
            DataFolders::setBaseFolderForTesting(folder.filePath(QStringLiteral("ImportedPictures%1").arg(copies++)));
            SharedMethods(unloaded).copyImageAttachmentsToAttachmentsFolder(packagePath);
        });
        DataFolders::setBaseFolderForTesting(folder.path());
    }

    std::printf("archive: %.1f MB; medians of %d, wall (processor) time, pages faulted in; load %s\n",
        data.size() / 1e6, ::runs, qPrintable(loadAverage()));
    if (runs("export"))
        std::printf("export: %.3f s (%.3f s, %ld pages) to the package with its %d pictures copied; target at most "
                    "1.0 s (the pictures copied while the archive is written)\n",
            exported.wall, exported.processor, exported.faults, pictureCount);
    if (runs("import"))
        std::printf("import: %.3f s (%.3f s, %ld pages) file to objects saved in one transaction with the package's "
                    "%d pictures copied meanwhile; the save %.3f s, then %.3f s waiting for the pictures; %d cards "
                    "read back of %d; target at most 2.0 s\n",
            imported.wall, imported.processor, imported.faults, pictureCount, importSaves[importSaves.size() / 2],
            pictureWaits[pictureWaits.size() / 2], cards, ReferenceDataset::cardsInAll);
    if (runs("import"))
        std::printf(
            "the import's picture copy alone: %.3f s (%.3f s)\n", picturesImported.wall, picturesImported.processor);
    if (runs("preview"))
        std::printf("preview: %.3f s (%.3f s, %ld pages) the sheet's reading and checking; target at most 0.5 s\n",
            preview.wall, preview.processor, preview.faults);
    if (!only.isEmpty())
        return 0;

    // How long the archive sheet's bar, and its window, stand still: the longest stretch between
    // two steps of the work, at each of which the sheet turns its event loop, from the start of the
    // work to its end. The export as the sheet runs it: the archive written and sent to the disk
    // in parts while the pictures are copied, then put in place; the import: the objects made,
    // then saved under a hold in steps, the commit included.
    struct Stillness
    {
        QElapsedTimer since;
        qint64 longest = 0;
        QString where;
        void start() { since.start(); }
        void report(const char* phase)
        {
            const qint64 gap = since.restart();
            if (gap > longest) {
                longest = gap;
                where = QString::fromLatin1(phase);
            }
        }
    };
    Stillness exporting;
    int syncs = 0;
    {
        const QString package = newPackage(QStringLiteral("Watched"), 0);
        QSaveFile file(QDir(package).filePath(QStringLiteral("archive.Pelorins")));
        SharedMethods::PackagePictureCopy copy(package);
        SyncAsWritten sync(file);
        exporting.start();
        if (!file.open(QIODevice::WriteOnly)
            || !JSONWriter::writeArchive(
                items, file, [&copy](const QString& folder) { copy.add(folder); },
                [&](qint64, qint64) {
                    sync.written();
                    exporting.report("writing");
                })
            || !file.flush())
            qFatal("cannot export: %s", qPrintable(file.errorString()));
        exporting.report("writing's end");
        if (!copy.finish(&error, [&](qint64, qint64) { exporting.report("pictures"); }))
            qFatal("cannot copy the pictures: %s", qPrintable(error));
        exporting.report("pictures' end");
        if (!file.commit())
            qFatal("cannot export: %s", qPrintable(file.errorString()));
        exporting.report("commit");
        syncs = sync.syncs();
    }
    Stillness importing;
    {
        LoadedStore fresh = load(folder.filePath(QStringLiteral("Watched.storedata")));
        Root* freshRoot = rootOf(*fresh.context);
        if (!fresh.context->save(&error))
            qFatal("cannot save the root: %s", qPrintable(error));
        bool unreadable = false;
        const std::optional<NodePlan> plan
            = JSONReader::checkedArchiveFile(archivePath, fresh.context->model(), &error, &unreadable);
        if (!plan)
            qFatal("the archive is refused: %s", qPrintable(error));
        ConsoleLog::Capture quiet;
        JSONReader reader(fresh.context.get());
        ManagedObjectContext::SaveHold hold(*fresh.context);
        importing.start();
        for (ManagedObject* object : reader.makeObjectsFromArchive(*plan, &error, {}, [&](qint64, qint64) {
                 importing.report("making");
                 return true;
             }))
            static_cast<DisplayItem*>(object)->setParent(freshRoot);
        importing.report("making's end");
        if (!hold.save(&error, [&](qint64, qint64) {
                importing.report("saving");
                return true;
            }))
            qFatal("cannot save the import: %s", qPrintable(error));
        importing.report("saving's end, the commit");
    }
    std::printf("the sheet stands still at most %lld ms while exporting (%s; the archive sent to the disk in %d "
                "parts), %lld ms while importing (%s); target at most 100 ms; load %s\n",
        exporting.longest, qPrintable(exporting.where), syncs, importing.longest, qPrintable(importing.where),
        qPrintable(loadAverage()));

    // The export's two halves apart, to show what overlapping them saves.
    QStringList pictureFolders;
    const Timing writingAlone = median([&] {
        QSaveFile file(folder.filePath(QStringLiteral("Alone.Pelorins")));
        pictureFolders.clear();
        if (!file.open(QIODevice::WriteOnly)
            || !JSONWriter::writeArchive(
                items, file, [&pictureFolders](const QString& name) { pictureFolders.append(name); }))
            qFatal("cannot export: %s", qPrintable(file.errorString()));
        file.cancelWriting();
    });
    int copies = 0;
    const Timing copyingAlone = median([&] {
        SharedMethods::PackagePictureCopy copy(newPackage(QStringLiteral("Pictures"), copies++));
        for (const QString& name : std::as_const(pictureFolders))
            copy.add(name);
        if (!copy.finish(&error))
            qFatal("cannot copy the pictures: %s", qPrintable(error));
    });
    std::printf(
        "the export's halves apart: the archive %.3f s, the %lld picture folders %.3f s; the export takes %.2fx "
        "the longer half; load %s\n",
        writingAlone.wall, qint64(pictureFolders.size()), copyingAlone.wall,
        exported.wall / std::max(writingAlone.wall, copyingAlone.wall), qPrintable(loadAverage()));

    // The export as it was: the nodes as one QJsonArray, serialised whole, written.
    const QString landedPath = folder.filePath(QStringLiteral("landed.Pelorins"));
    const BenchClock clock;
    writeAll(landedPath, QJsonDocument(JSONWriter::archiveArray(items)).toJson(QJsonDocument::Compact));
    const double landedExport = clock.wall() / 1e3;
    const bool identical = data == readAll(landedPath);

    const Timing rapidParse = median([&] {
        rapidjson::Reader reader;
        rapidjson::BaseReaderHandler<> none;
        rapidjson::MemoryStream stream(data.constData(), size_t(data.size()));
        if (!reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(stream, none))
            qFatal("RapidJSON refuses the archive at %zu", reader.GetErrorOffset());
    });
    const Timing rapidRewrite = median([&] {
        rapidjson::Reader reader;
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        rapidjson::MemoryStream stream(data.constData(), size_t(data.size()));
        reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(stream, writer);
    });
    QJsonDocument parsed;
    const Timing qtParse = median([&] { parsed = QJsonDocument::fromJson(data); });
    const Timing qtSerialise = median([&] { parsed.toJson(QJsonDocument::Compact); });
    parsed = QJsonDocument();

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("export as it was (one QJsonDocument): %.3f s; the new export writes it %s\n", landedExport,
        identical ? "byte for byte" : "DIFFERENTLY");
    std::printf("RapidJSON: bare parse %.3f s (validating UTF-8), bare re-write %.3f s; ratios: export %.1fx the "
                "re-write, import %.1fx the parse\n",
        rapidParse.wall, rapidRewrite.wall, exported.wall / rapidRewrite.wall, imported.wall / rapidParse.wall);
    std::printf("QJsonDocument: parse %.3f s, serialisation %.3f s\n", qtParse.wall, qtSerialise.wall);
    std::printf("peak RSS: %.0f MB; load %s\n", usage.ru_maxrss / 1024.0, qPrintable(loadAverage()));
    return cards == ReferenceDataset::cardsInAll && identical ? 0 : 1;
}
