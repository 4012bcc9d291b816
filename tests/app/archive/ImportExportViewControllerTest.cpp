/*
 * Tests of the import and export sheet, run against a real store in a temporary base folder. SetUp
 * points the data folders at that folder before the store is set up, then builds a StoreBuilder on
 * its context. Each test fills the store through `build`, opens a sheet with `sheet()`, which
 * waits for the background reading to finish, and drives it with clicks and save-panel answers
 * queued on `panels`. It then compares the rows of the store, the files on disk and the export
 * marks with what they were before. Pulse, postClick, PaintWatcher and cancelAt let tests watch
 * and interrupt the long work through the event loop, as a user would.
 */
#include "Pelorins/archive/ImportExportViewController.h"
#include "PelorinsKit/archive/JSONWriter.h"
#include "PelorinsKit/model/Folder.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/ListItemHistory.h"
#include "PelorinsKit/model/Root.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/store/CoreDataManager.h"
#include "PelorinsKit/store/CoreDataMigrator.h"
#include "PelorinsKit/store/StoreLoading.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/DataFolders.h"
#include "Platform/widgets/ScriptedFilePanelPresenter.h"
#include "support/FileSizeLimit.h"
#include "support/QStringPrinting.h"
#include "support/StoreBuilder.h"
#include "support/StoreLockHolder.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// The name of one picture folder. It is written into packages and looked for in the pictures
// folder, so a test can tell whether a picture crossed over or not.
const QString packagePicture = QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AE7");

// A package folder from the tests' data, holding "archive.Pelorins" and a picture at
// `packagePicture`/photo.png. The directory prefix comes from the build, through the
// PELORINS_TESTS_DIR macro.
QString fixturePackage()
{
    return QStringLiteral(PELORINS_TESTS_DIR "/kit/archive/data/CompatibilityArchive");
}

// Every file under `folder`, by relative path, with its contents; the store's shared-memory index
// only by name.
QMap<QString, QByteArray> filesUnder(const QString& folder)
{
    // Keys are paths relative to `folder`, so listings of two roots, or of one root at two times,
    // can be compared with ==.
    QMap<QString, QByteArray> files;
    // Folders are listed too, so an empty folder, or a folder holding only its files, still shows
    // as a key of its own. The picture test expects such a key with empty contents.
    QDirIterator it(
        folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The "-shm" file keeps its name but not its bytes. Only its presence counts when two
        // listings are compared.
        files.insert(
            QDir(folder).relativeFilePath(path), path.endsWith(QLatin1String("-shm")) ? QByteArray() : readFile(path));
    }
    return files;
}

// Every row of every table of the store at `path`, as text, in the tables' and rows' order.
QStringList storeRows(const QString& path)
{
    QStringList rows;
    // The store is opened read-only, so taking the dump cannot change the store it describes.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        // The handle is closed even on failure, because sqlite3_open_v2 may have allocated one.
        // The empty list it returns then makes any later comparison fail as well.
        sqlite3_close(db);
        return rows;
    }
    QStringList tables;
    sqlite3_stmt* names = nullptr;
    // Tables are read in name order, and each table's rows in rowid order. Two dumps of the same
    // data therefore list the same lines in the same order.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1, &names, nullptr);
    while (sqlite3_step(names) == SQLITE_ROW)
        tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(names, 0)));
    sqlite3_finalize(names);
    for (const QString& table : std::as_const(tables)) {
        sqlite3_stmt* select = nullptr;
        // The table name is put between double quotes, so a name holding spaces or a keyword still
        // reads as an identifier.
        sqlite3_prepare_v2(db, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table).toUtf8().constData(),
            -1, &select, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW) {
            // Each line starts with its table's name. A row (1, 'a') of table t becomes "t|1|a",
            // so equal rows in two tables stay distinct.
            QStringList values {table};
            for (int column = 0; column < sqlite3_column_count(select); ++column)
                values << QString::fromUtf8(QByteArray(static_cast<const char*>(sqlite3_column_blob(select, column)),
                    sqlite3_column_bytes(select, column)));
            rows << values.join(QLatin1Char('|'));
        }
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return rows;
}

// Counts the turns of the event loop: a posted event that posts itself again once delivered.
class Pulse : public QObject
{
public:
    // The first beat is posted at construction. From then on the count rises only while the event
    // loop keeps delivering posted events.
    Pulse() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }
    // Drops the event still waiting in the queue, so none is delivered to a deleted object.
    ~Pulse() override { QCoreApplication::removePostedEvents(this); }
    int beats() const { return m_beats; }
    bool event(QEvent* event) override
    {
        // Only the object's own User event counts. Every other event goes through QObject's
        // handling as usual.
        if (event->type() != QEvent::User)
            return QObject::event(event);
        ++m_beats;
        // Posts the next beat from inside the delivery of this one. A stretch of work that never
        // returns to the event loop therefore leaves `m_beats` unchanged.
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        return true;
    }

private:
    int m_beats = 0;
};

// A click on the button as the window system sends one: it reaches the button only when the
// event loop turns.
void postClick(QAbstractButton* button)
{
    // The centre is taken in the button's own coordinates, which is what a mouse event for the
    // button expects. The global point is mapped from it.
    const QPointF at = QRectF(button->rect()).center();
    // The press carries LeftButton as held and the release carries no button, as the buttons stand
    // after each event. Unlike QTest::mouseClick, nothing reaches the button until the loop
    // delivers posted events.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(button,
            new QMouseEvent(type, at, button->mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
}

// Records the value a progress bar shows at each of its paints.
class PaintWatcher : public QObject
{
public:
    // Parented to the bar, so it is deleted with the bar. `values` is only referenced, so the
    // caller's list must outlive the bar.
    PaintWatcher(QProgressBar* bar, QList<int>& values)
        : QObject(bar)
        , m_values(values)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_values << static_cast<QProgressBar*>(watched)->value();
        // Returns the base result (false), so the paint still reaches the bar.
        return QObject::eventFilter(watched, event);
    }

private:
    QList<int>& m_values;
};

class ImportExportViewControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before setup, which places the store under the data folders;
        // `picturesFolder()` lies under the same base.
        DataFolders::setBaseFolderForTesting(base.path());
        // A store error fails the test instead of being ignored.
        manager.setup([] {}, [](const StoreError& error) { FAIL() << error.message().toStdString(); });
        ASSERT_TRUE(manager.context());
        // Made only once the context exists, because the builder keeps a reference to it.
        build = std::make_unique<StoreBuilder>(*manager.context());
    }
    // Resets the data folders, so nothing after the test uses the temporary folder that `base`
    // removes.
    void TearDown() override { DataFolders::setBaseFolderForTesting(QString()); }

    std::unique_ptr<ImportExportViewController> sheet(const std::optional<QString>& document = std::nullopt)
    {
        // No document opens an export sheet; a path opens an import of that file or package.
        auto made = std::make_unique<ImportExportViewController>(
            ImportExportViewController::Services {manager, panels}, document);
        made->show();
        // The sheet reads the store or the archive off the main thread. Its buttons are only
        // meaningful once `isReading()` turns false, and a failed wait is recorded without
        // stopping the test.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !made->isReading(); }, 20000));
        // Delivers what the end of the reading posted, so the rows and buttons show its result.
        QCoreApplication::processEvents();
        return made;
    }

    QModelIndex rowTitled(ImportExportViewController& sheet, const QString& title)
    {
        const QAbstractItemModel* model = sheet.outlineView()->model();
        // Searches the whole tree from the first row, for an exact title, and stops at the first
        // hit. `value(0)` gives an invalid index when nothing is found.
        const QModelIndexList found
            = model->match(model->index(0, 0), Qt::DisplayRole, title, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }

    Qt::CheckState stateOf(ImportExportViewController& sheet, const QString& title)
    {
        // A missing row yields an empty variant, and toInt turns that into 0, which is
        // Qt::Unchecked. A test asking about an absent title therefore reads it as unchecked.
        return Qt::CheckState(rowTitled(sheet, title).data(Qt::CheckStateRole).toInt());
    }

    // What a user does: a click on the row's check box.
    void clickBox(ImportExportViewController& sheet, const QString& title)
    {
        QTreeView* view = sheet.outlineView();
        const QModelIndex index = rowTitled(sheet, title);
        // An ASSERT here only leaves this helper. The calling test goes on, with the failure
        // recorded.
        ASSERT_TRUE(index.isValid()) << title.toStdString();
        // Builds the same item option the view's delegate uses for a row with a check box, text
        // and icon, so the style places the indicator where it is drawn.
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = view->visualRect(index);
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay
            | QStyleOptionViewItem::HasDecoration;
        option.decorationSize = view->iconSize();
        const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
        // `visualRect` is in viewport coordinates, so the click goes to the viewport, not to the
        // view.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
    }

    QString picturesFolder() const { return base.filePath(QStringLiteral("Pelorins/pictureAttachments")); }

    // Clicks the sheet's Cancel through the event loop once its bar reaches `at` thousandths.
    static void cancelAt(ImportExportViewController& sheet, int at, bool& posted)
    {
        QPushButton* cancel = nullptr;
        // If several buttons read "Cancel", the last one found wins.
        for (QPushButton* button : sheet.findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Cancel"))
                cancel = button;
        ASSERT_NE(cancel, nullptr);
        // The sheet is the connection's context, so the connection ends with the sheet. `posted`
        // is captured by reference and must outlive it.
        QObject::connect(sheet.busyIndicator(), &QProgressBar::valueChanged, &sheet, [cancel, at, &posted](int value) {
            // `posted` keeps the click to a single one while the value goes on rising past `at`.
            if (!posted && value >= at) {
                posted = true;
                // Posted, not sent: the click only lands if the work lets the event loop turn
                // after the bar reaches `at`.
                postClick(cancel);
            }
        });
    }

    // T holds folder F and board C (off); F holds boards A (on) and B (off); board D (on) stands
    // alone.
    void markedTree()
    {
        // The folders' own marks are set off after the boards'. A folder's state in the sheet
        // comes from its contents, as the expectations of the first test show.
        Folder* t = build->addFolder(QStringLiteral("T"));
        Folder* f = build->addFolder(QStringLiteral("F"), t);
        build->addBoard(QStringLiteral("A"), {QStringLiteral("To Do")}, f)->setExport(true);
        build->addBoard(QStringLiteral("B"), {QStringLiteral("To Do")}, f)->setExport(false);
        build->addBoard(QStringLiteral("C"), {QStringLiteral("To Do")}, t)->setExport(false);
        build->addBoard(QStringLiteral("D"))->setExport(true);
        t->setExport(false);
        f->setExport(false);
        // Saved, so a sheet reading the store sees these marks.
        ASSERT_TRUE(manager.saveContext());
    }

    QTemporaryDir base;
    QTemporaryDir files;
    CoreDataManager manager {std::make_shared<CoreDataMigrator>()};
    std::unique_ptr<StoreBuilder> build;
    ScriptedFilePanelPresenter panels;
};

TEST_F(ImportExportViewControllerTest, BoxesShowTheMarksAndAClickSetsThemAndIsSaved)
{
    markedTree();
    auto export_ = sheet();
    // F has A on and B off, so it is mixed. T reads Unchecked all the same: its only other
    // content, C, is off, and a mixed child does not make its parent mixed.
    EXPECT_EQ(stateOf(*export_, QStringLiteral("F")), Qt::PartiallyChecked);
    EXPECT_EQ(stateOf(*export_, QStringLiteral("T")), Qt::Unchecked);
    EXPECT_EQ(stateOf(*export_, QStringLiteral("A")), Qt::Checked);
    EXPECT_EQ(stateOf(*export_, QStringLiteral("D")), Qt::Checked);
    EXPECT_EQ(export_->selectAllButton()->text(), QStringLiteral("Select All"));

    // A mixed box clicked turns on, with everything inside; its parent counts again.
    clickBox(*export_, QStringLiteral("F"));
    EXPECT_EQ(stateOf(*export_, QStringLiteral("F")), Qt::Checked);
    EXPECT_EQ(stateOf(*export_, QStringLiteral("B")), Qt::Checked);
    EXPECT_EQ(stateOf(*export_, QStringLiteral("T")), Qt::PartiallyChecked);
    // No pending changes after a click: the mark is written to the store at once, not left unsaved
    // in the context.
    EXPECT_FALSE(manager.context()->hasChanges());

    // With C on, everything under T is on. Together with D, already on, every row is on, so the
    // button now offers to clear them all.
    clickBox(*export_, QStringLiteral("C"));
    EXPECT_EQ(stateOf(*export_, QStringLiteral("T")), Qt::Checked);
    EXPECT_EQ(export_->selectAllButton()->text(), QStringLiteral("Select None"));

    // A checked box clicked clears itself and everything inside it.
    clickBox(*export_, QStringLiteral("T"));
    for (const char* title : {"T", "F", "A", "B", "C"})
        EXPECT_EQ(stateOf(*export_, QString::fromLatin1(title)), Qt::Unchecked) << title;
    EXPECT_FALSE(manager.context()->hasChanges());
}

TEST_F(ImportExportViewControllerTest, SelectAllAndSelectNoneSetEveryRow)
{
    // Select All sets folders as well as boards, and a fresh sheet reads the marks back from the
    // store.
    markedTree();
    auto export_ = sheet();
    export_->selectAllButton()->click();
    EXPECT_EQ(export_->selectAllButton()->text(), QStringLiteral("Select None"));
    for (const char* title : {"T", "F", "A", "B", "C", "D"})
        EXPECT_EQ(stateOf(*export_, QString::fromLatin1(title)), Qt::Checked) << title;

    // At load with every row on the button offers to clear them.
    auto again = sheet();
    EXPECT_EQ(again->selectAllButton()->text(), QStringLiteral("Select None"));
    again->selectAllButton()->click();
    EXPECT_EQ(again->selectAllButton()->text(), QStringLiteral("Select All"));
    // Select None clears the marks on the model itself, not only in the sheet's rows.
    for (DisplayItem* item : build->root()->children())
        EXPECT_FALSE(item->isExport());
    EXPECT_FALSE(manager.context()->hasChanges());
}

// A on, B off, and T holding mixed F and unmarked C: only D is written; nothing chosen gives [].
TEST_F(ImportExportViewControllerTest, TheExportWritesWhatTheMarksChoose)
{
    markedTree();
    const QString package = files.filePath(QStringLiteral("Out.Pelorins"));
    auto export_ = sheet();
    // A panel answered with nothing stands for a cancelled save panel: the sheet stays open and no
    // package is made.
    panels.enqueueSaveAnswer(std::nullopt);
    export_->mainButton()->click();
    EXPECT_TRUE(export_->isVisible());
    EXPECT_FALSE(QFileInfo::exists(package));

    // The answer has no extension; the package is looked for at "Out.Pelorins", so the sheet adds
    // the package extension.
    panels.enqueueSaveAnswer(files.filePath(QStringLiteral("Out")));
    export_->mainButton()->click();
    EXPECT_EQ(export_->result(), QDialog::Accepted);
    const QJsonArray archive = QJsonDocument::fromJson(readFile(package + QStringLiteral("/archive.Pelorins"))).array();
    ASSERT_EQ(archive.size(), 1);
    EXPECT_EQ(archive.at(0).toObject().value(QStringLiteral("Kanban")).toObject().value(QStringLiteral("title")),
        QStringLiteral("D"));
    // The writer is given every top item, yet its output is byte for byte the file holding only D.
    // The choice by mark is therefore made by JSONWriter::archiveArray itself.
    EXPECT_EQ(readFile(package + QStringLiteral("/archive.Pelorins")),
        QJsonDocument(JSONWriter::archiveArray(build->root()->children())).toJson(QJsonDocument::Compact));

    // Everything cleared: an empty array and an empty picture folder.
    for (DisplayItem* item : build->root()->children())
        item->setExport(false);
    // The marks were changed on the model directly, so a new sheet is opened to read them. The
    // same package is chosen again and rewritten.
    auto none = sheet();
    panels.enqueueSaveAnswer(package);
    none->mainButton()->click();
    EXPECT_EQ(readFile(package + QStringLiteral("/archive.Pelorins")), QByteArray("[]"));
    EXPECT_TRUE(QDir(package + QStringLiteral("/pictureAttachments")).isEmpty());
}

// An export and an import long enough to be watched: the bar fills with the work done and the
// sheet paints it as it goes, and the event loop turns between every two steps of the work.
TEST_F(ImportExportViewControllerTest, TheBarFillsWithTheWorkAndIsPaintedAsItGoes)
{
    // 600 cards, so the work runs in enough steps to be watched between them.
    Kanban* board = build->addBoard(QStringLiteral("Big"));
    board->setExport(true);
    for (int card = 0; card < 600; ++card)
        build->addCard(board->column().first());
    ASSERT_TRUE(manager.saveContext());
    const QString package = files.filePath(QStringLiteral("Big.Pelorins"));

    struct Watched
    {
        QList<int> values;
        QList<int> paintedValues;
        // The turns of the event loop at each value.
        QList<int> turns;
        // Made only when watching starts, so the beat count measures the turns from the moment the
        // sheet is in view.
        std::unique_ptr<Pulse> pulse;
    };
    // The values the bar took, and those it was painted with while the work ran.
    const auto watch = [](ImportExportViewController& sheet, Watched& seen) {
        QProgressBar* bar = sheet.busyIndicator();
        seen.pulse = std::make_unique<Pulse>();
        // Each value is stored with the beat count at that moment. Two values with equal counts
        // had no turn of the loop between them.
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [&seen](int value) {
            seen.values << value;
            seen.turns << seen.pulse->beats();
        });
        auto* painted = new PaintWatcher(bar, seen.paintedValues);
        bar->installEventFilter(painted);
    };
    const auto check = [](const Watched& seen, const char* what) {
        ASSERT_FALSE(seen.values.isEmpty()) << what;
        // The bar never goes back while the work runs.
        EXPECT_TRUE(std::is_sorted(seen.values.cbegin(), seen.values.cend())) << what;
        // The bar's full value is 1000, so the work is measured in thousandths.
        EXPECT_EQ(seen.values.last(), 1000) << what;
        // Each value but the last two (its steps' end, then done) came after a turn of its own.
        // The work starts with the bar empty; from its first step on, the event loop turns between
        // every two values.
        for (qsizetype i = 2; i < seen.turns.size(); ++i)
            EXPECT_GT(seen.turns.at(i), seen.turns.at(i - 1)) << what << ": no turn before value " << seen.values.at(i);
        // Painted on the way, not only at its ends.
        const auto between = std::count_if(
            seen.paintedValues.cbegin(), seen.paintedValues.cend(), [](int value) { return value > 0 && value < 800; });
        EXPECT_GE(between, 1) << what << ": painted at "
                              << QStringList([&] {
                                     QStringList texts;
                                     for (int v : seen.paintedValues)
                                         texts << QString::number(v);
                                     return texts;
                                 }())
                                     .join(' ')
                                     .toStdString();
    };

    Watched exported;
    auto export_ = sheet();
    watch(*export_, exported);
    panels.enqueueSaveAnswer(package);
    // `click()` returns only after the work has ended, since the result is read right after it.
    // The turns counted by the Pulse happen inside this call.
    export_->mainButton()->click();
    ASSERT_EQ(export_->result(), QDialog::Accepted) << export_->messageLine()->text().toStdString();
    check(exported, "export");

    Watched imported;
    // Imports the package just exported, into the same store.
    auto import = sheet(package);
    watch(*import, imported);
    import->mainButton()->click();
    ASSERT_EQ(import->result(), QDialog::Accepted) << import->messageLine()->text().toStdString();
    check(imported, "import");
}

// Cancel clicked while the work runs (the click waits in the event queue, as the window system's
// does) stops it: an import stopped while it makes its objects or while it saves them leaves every
// row of the store and the picture folder as they were, an export stopped half-way leaves no
// package. The sheet closes.
TEST_F(ImportExportViewControllerTest, CancelHalfWayLeavesTheStoreAndThePicturesAsTheyWere)
{
    Kanban* board = build->addBoard(QStringLiteral("Big"), {QStringLiteral("To Do"), QStringLiteral("Doing")});
    board->setExport(true);
    // 1500 cards, alternating between the two columns (card % 2), so both the making and the
    // saving run long enough to be cut.
    for (int card = 0; card < 1500; ++card)
        build->addCard(board->column().at(card % 2))
            ->setAttributedNotes(AttributedString(QStringLiteral("card %1").arg(card)));
    ASSERT_TRUE(manager.saveContext());
    const QString package = files.filePath(QStringLiteral("Big.Pelorins"));
    // A picture in the package. If any of it came in, the picture's folder would appear in the
    // pictures folder.
    writeFile(package + QStringLiteral("/pictureAttachments/") + packagePicture + QStringLiteral("/p.png"), "picture");
    QFile archive(package + QStringLiteral("/archive.Pelorins"));
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    ASSERT_TRUE(JSONWriter::writeArchive(build->root()->children(), archive));
    archive.close();
    // The dump taken before any import, compared row by row after each cancelled one.
    const QStringList rowsBefore = storeRows(manager.storePath());
    // More rows than cards, so the dump covers the cards and not only an empty store.
    ASSERT_GT(rowsBefore.size(), 1500);

    // Where Cancel comes, in thousandths of the bar: while the objects are made, while they are saved.
    for (const int at : {300, 700}) {
        SCOPED_TRACE(at);
        auto import = sheet(package);
        ASSERT_TRUE(import->mainButton()->isEnabled());
        QProgressBar* bar = import->busyIndicator();
        bool posted = false;
        // Set up before the click that starts the work. The threshold is reached only once the
        // work is under way.
        cancelAt(*import, at, posted);
        import->mainButton()->click();
        // Proves the bar did reach the threshold, so the cancel happened in the middle and not
        // after the end.
        EXPECT_TRUE(posted);
        EXPECT_LT(bar->value(), 1000);
        EXPECT_EQ(import->result(), QDialog::Rejected);
        EXPECT_FALSE(import->isVisible());
        const QStringList rowsAfter = storeRows(manager.storePath());
        EXPECT_TRUE(rowsAfter == rowsBefore) << rowsAfter.size() << " rows, " << rowsBefore.size() << " before";
        // The only top item is still the board made here. No import folder was added to the model.
        EXPECT_EQ(build->root()->children(), QList<DisplayItem*> {board});
        EXPECT_EQ(manager.context()->fetch(FetchRequest(QStringLiteral("Kanban"))).size(), 1);
        EXPECT_FALSE(QFileInfo::exists(picturesFolder() + QStringLiteral("/") + packagePicture));
    }

    const QString exported = files.filePath(QStringLiteral("Out.Pelorins"));
    auto export_ = sheet();
    bool posted = false;
    // An export cut at half way. The package must not exist afterwards, not even partly written.
    cancelAt(*export_, 500, posted);
    panels.enqueueSaveAnswer(exported);
    export_->mainButton()->click();
    EXPECT_TRUE(posted);
    EXPECT_EQ(export_->result(), QDialog::Rejected);
    EXPECT_FALSE(QFileInfo::exists(exported));
}

TEST_F(ImportExportViewControllerTest, PicturesGoWithTheArchiveEachOnceAndComplete)
{
    Kanban* board = build->addBoard(QStringLiteral("Home"));
    board->setExport(true);
    // A picture folder that does not exist. Its card is exported all the same, and the absence is
    // logged.
    const QString missing = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000F");
    // Two cards name the same folder, so a copy made once per card would show here.
    for (const QString& folder : {packagePicture, packagePicture, missing}) {
        ListItem* card = build->addCard(board->column().first());
        AttributedString notes(QString(AttributedString::attachmentCharacter));
        notes.addAttributes({{AttributeKey::fileFolderUUID, folder}, {AttributeKey::filename, QStringLiteral("p.png")}},
            TextRange {0, 1});
        card->setAttributedNotes(notes);
    }
    // The store's copy has different contents from the package's stale copy, so the check can tell
    // which one was written.
    writeFile(picturesFolder() + QStringLiteral("/") + packagePicture + QStringLiteral("/p.png"), "new");
    const QString package = files.filePath(QStringLiteral("Test.Pelorins"));
    // An earlier export left a stale copy with a file no longer there.
    writeFile(package + QStringLiteral("/pictureAttachments/") + packagePicture + QStringLiteral("/old.png"), "old");

    auto export_ = sheet();
    panels.enqueueSaveAnswer(package);
    ConsoleLog::Capture capture;
    export_->mainButton()->click();
    EXPECT_EQ(export_->result(), QDialog::Accepted) << export_->messageLine()->text().toStdString();
    // The stale "old.png" is gone and "p.png" holds the store's bytes. The package's picture
    // folder is replaced, not merged.
    EXPECT_EQ(filesUnder(package + QStringLiteral("/pictureAttachments")),
        (QMap<QString, QByteArray> {{packagePicture, {}}, {packagePicture + QStringLiteral("/p.png"), "new"}}));
    // The missing folder is named in the log.
    EXPECT_FALSE(capture.lines().filter(missing).isEmpty());
}

TEST_F(ImportExportViewControllerTest, AFailedExportIsShownAndLeavesTheEarlierArchiveWhole)
{
    build->addBoard(QStringLiteral("Home"))->setExport(true);
    // A package in a folder that cannot be written, and a package whose place a file takes.
    const QString locked = files.filePath(QStringLiteral("Locked.Pelorins"));
    writeFile(locked + QStringLiteral("/archive.Pelorins"), "[\"earlier\"]");
    // Read and enter only, so creating the new archive inside the folder fails.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // A probe file that can still be written (for the superuser) marks the folder as not lockable,
    // and that case is skipped below.
    const bool lockable = !QFile(locked + QStringLiteral("/probe")).open(QIODevice::WriteOnly);
    const QString taken = files.filePath(QStringLiteral("Taken.Pelorins"));
    // A plain file stands where the package folder would go.
    writeFile(taken, "a file");
    // Pictures that cannot be copied fail the export before its archive replaces the earlier one.
    const QString linked = files.filePath(QStringLiteral("Linked.Pelorins"));
    writeFile(linked + QStringLiteral("/archive.Pelorins"), "[\"earlier\"]");
    QTemporaryDir elsewhere;
    // The pictures folder is a link to another folder, which the export must refuse to write
    // through.
    ASSERT_TRUE(QFile::link(elsewhere.path(), linked + QStringLiteral("/pictureAttachments")));

    for (const QString& package : {locked, taken, linked}) {
        if (package == locked && !lockable)
            continue; // The folder stays writable to the superuser.
        auto export_ = sheet();
        panels.enqueueSaveAnswer(package);
        ConsoleLog::Capture quiet;
        export_->mainButton()->click();
        EXPECT_TRUE(export_->isVisible()) << package.toStdString();
        EXPECT_NE(export_->result(), QDialog::Accepted);
        // A failed export hides the bar and shows the message line in its place.
        EXPECT_FALSE(export_->busyIndicator()->isVisible());
        EXPECT_TRUE(export_->messageLine()->isVisible());
        EXPECT_TRUE(export_->messageLine()->text().startsWith(QStringLiteral("The export failed: ")));
    }
    EXPECT_EQ(readFile(locked + QStringLiteral("/archive.Pelorins")), QByteArray("[\"earlier\"]"));
    EXPECT_EQ(readFile(taken), QByteArray("a file"));
    EXPECT_EQ(readFile(linked + QStringLiteral("/archive.Pelorins")), QByteArray("[\"earlier\"]"));
    // Nothing was written through the link.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    // Restores write access, so the temporary folder can be removed.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The disk refuses the new archive part way through (a file size limit stands in for a full
// disk, and holds for the superuser too): an earlier archive stays whole and nothing is left
// beside it, and a package the export made for a new name goes again.
TEST_F(ImportExportViewControllerTest, AnArchiveRefusedPartWayLeavesTheEarlierOneWholeOrNothing)
{
    Kanban* board = build->addBoard(QStringLiteral("Home"));
    board->setExport(true);
    // 200 cards of 1000 characters each, at least 200,000 bytes of notes. That is well over the 64
    // KiB limit below, so the archive is cut short while it is written.
    for (int i = 0; i < 200; ++i)
        build->addCard(board->column().first())->setAttributedNotes(AttributedString(QString(1000, u'x')));
    const QString earlier = files.filePath(QStringLiteral("Test.Pelorins"));
    writeFile(earlier + QStringLiteral("/archive.Pelorins"), "[\"earlier\"]");
    const QString fresh = files.filePath(QStringLiteral("New.Pelorins"));

    for (const QString& package : {earlier, fresh}) {
        SCOPED_TRACE(package.toStdString());
        auto export_ = sheet();
        panels.enqueueSaveAnswer(package);
        {
            // Scoped to the click alone, so the limit is lifted before the checks and before the
            // next test.
            const FileSizeLimit fullDisk(64 * 1024);
            ASSERT_TRUE(fullDisk.holds());
            ConsoleLog::Capture quiet;
            export_->mainButton()->click();
        }

        EXPECT_TRUE(export_->isVisible());
        EXPECT_NE(export_->result(), QDialog::Accepted);
        EXPECT_TRUE(export_->messageLine()->text().startsWith(QStringLiteral("The export failed: ")));
    }
    // Only the earlier archive, with its earlier contents: no partial file or other leftover
    // beside it.
    EXPECT_EQ(filesUnder(earlier), (QMap<QString, QByteArray> {{QStringLiteral("archive.Pelorins"), "[\"earlier\"]"}}));
    // A package that did not exist before the export is removed again.
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

TEST_F(ImportExportViewControllerTest, APackageIsPreviewedThenImportedUnderANewFolderWithItsPictures)
{
    Kanban* mine = build->addBoard(QStringLiteral("Mine"));
    ASSERT_TRUE(manager.saveContext());
    std::unique_ptr<ImportExportViewController> import;
    {
        // Captured while the preview is read, so the count covers the reading alone.
        ConsoleLog::Capture capture;
        import = sheet(fixturePackage());
        // Each folder and board row of the preview tells the mark it carries.
        EXPECT_EQ(capture.lines().filter(QStringLiteral("Export value exists in dictionary ")).size(), 3)
            << capture.lines().join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(import->descriptionTextField()->text(), QStringLiteral("Import all items?"));
    EXPECT_TRUE(import->descriptionTextField()->isVisible());
    EXPECT_EQ(import->mainButton()->text(), QStringLiteral("Import"));
    EXPECT_FALSE(import->selectAllButton()->isVisible());
    EXPECT_TRUE(import->importURLIsDirectory());
    EXPECT_TRUE(import->mainButton()->isEnabled());
    EXPECT_TRUE(rowTitled(*import, QStringLiteral("Archive")).isValid());
    EXPECT_TRUE(rowTitled(*import, QStringLiteral("Home")).isValid());
    // The preview shows folder rows collapsed.
    EXPECT_FALSE(import->outlineView()->isExpanded(rowTitled(*import, QStringLiteral("Archive"))));
    // The preview copies nothing: the picture only arrives with the import.
    EXPECT_FALSE(QFileInfo::exists(picturesFolder() + QStringLiteral("/") + packagePicture));

    const auto importedTitle = [] {
        const QLocale locale;
        const QDateTime now = QDateTime::currentDateTime();
        return QStringLiteral("Imported - ") + locale.toString(now.date(), QLocale::ShortFormat) + QStringLiteral(", ")
            + locale.toString(now.time(), QLocale::ShortFormat);
    };
    // The title is taken before and after the click. An import that crosses into the next minute
    // still matches one of the two.
    const QString titleBefore = importedTitle();
    import->mainButton()->click();
    const QString titleAfter = importedTitle();
    EXPECT_EQ(import->result(), QDialog::Accepted) << import->messageLine()->text().toStdString();
    // The import is saved, with nothing left pending.
    EXPECT_FALSE(manager.context()->hasChanges());
    const QList<DisplayItem*> top = build->root()->children();
    ASSERT_EQ(top.size(), 2);
    // The import goes after the existing top items and leaves them in place.
    EXPECT_EQ(top.first(), mine);
    auto* imported = dynamic_cast<Folder*>(top.last());
    ASSERT_TRUE(imported);
    EXPECT_TRUE(imported->title() == titleBefore || imported->title() == titleAfter) << imported->title().toStdString();
    ASSERT_EQ(imported->children().size(), 2);
    EXPECT_EQ(static_cast<Folder*>(imported->children().at(0))->title(), QStringLiteral("Archive"));
    auto* home = static_cast<Kanban*>(imported->children().at(1));
    EXPECT_EQ(home->title(), QStringLiteral("Home"));
    // An imported board keeps the export mark it carried in the archive.
    EXPECT_TRUE(home->isExport());
    EXPECT_FALSE(home->column().first()->item().first()->eventsArray().has_value());
    EXPECT_TRUE(
        QFileInfo::exists(picturesFolder() + QStringLiteral("/") + packagePicture + QStringLiteral("/photo.png")));

    // A second import is a second folder; a plain file brings no pictures.
    QDir(picturesFolder() + QStringLiteral("/") + packagePicture).removeRecursively();
    // The picture copied above was removed first, so its absence after this import shows that a
    // plain file brings none.
    auto plain = sheet(fixturePackage() + QStringLiteral("/archive.Pelorins"));
    EXPECT_FALSE(plain->importURLIsDirectory());
    plain->mainButton()->click();
    // A second import makes a second folder instead of merging into the first one.
    EXPECT_EQ(build->root()->children().size(), 3);
    EXPECT_FALSE(QFileInfo::exists(picturesFolder() + QStringLiteral("/") + packagePicture));
}

// Imported titles are taken as a rename takes them: a folder or board titled with nothing or with
// spaces gets the name a new one gets, and the summary says so; a title is kept on one line.
TEST_F(ImportExportViewControllerTest, ImportedItemsWithoutATitleGetTheNewItemsNameAndTheSummarySaysSo)
{
    const QString archive = files.filePath(QStringLiteral("untitled.Pelorins"));
    // A folder titled with spaces holding boards titled "", a tab, and "Two\nlines" ending in an
    // escape character, then a board "Kept".
    writeFile(archive,
        QStringLiteral(R"([{"Folder": {"title": "   ", "children": [{"Kanban": {"title": ""}}, )"
                       R"({"Kanban": {"title": "\t"}}, {"Kanban": {"title": "Two\nlines\u001b"}}]}}, )"
                       R"({"Kanban": {"title": "Kept"}}])")
            .toUtf8());
    auto import = sheet(archive);
    import->mainButton()->click();
    ASSERT_TRUE(import->showsSummary()) << import->messageLine()->text().toStdString();
    EXPECT_TRUE(import->isVisible());
    // Two boards and one folder count as untitled. The third board still has text, so it is
    // renamed only by having its line breaks and control characters turned into spaces.
    EXPECT_EQ(import->messageLine()->text(),
        QStringLiteral("Imported. 2 boards without a title are named “untitled project”; 1 folder without a title is "
                       "named “untitled folder”."));
    // With a summary to read, the sheet stays open; the main button becomes Done and a second
    // click closes it.
    EXPECT_EQ(import->mainButton()->text(), QStringLiteral("Done"));
    EXPECT_FALSE(manager.context()->hasChanges());
    auto* imported = dynamic_cast<Folder*>(build->root()->children().last());
    ASSERT_TRUE(imported);
    ASSERT_EQ(imported->children().size(), 2);
    auto* folder = dynamic_cast<Folder*>(imported->children().first());
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->title(), QStringLiteral("untitled folder"));
    QStringList boards;
    for (DisplayItem* board : folder->children())
        boards << static_cast<Kanban*>(board)->title();
    EXPECT_EQ(boards, (QStringList {"untitled project", "untitled project", "Two lines "}));
    EXPECT_EQ(static_cast<Kanban*>(imported->children().last())->title(), QStringLiteral("Kept"));
    import->mainButton()->click();
    EXPECT_EQ(import->result(), QDialog::Accepted);

    // With every item titled, the sheet closes as the import ends.
    auto titled = sheet(fixturePackage());
    titled->mainButton()->click();
    // When every item has a title there is no summary, and the first click closes the sheet.
    EXPECT_FALSE(titled->showsSummary());
    EXPECT_EQ(titled->result(), QDialog::Accepted);
}

// The import is shown as failed and cannot be repeated, which would bring everything in twice.
TEST_F(ImportExportViewControllerTest, AnImportThatCannotBeSavedSaysSoAndIsNotOfferedAgain)
{
    build->addBoard(QStringLiteral("Mine"));
    ASSERT_TRUE(manager.saveContext());
    // Built directly, not through `sheet()`, so the lock below can be taken after the sheet is
    // shown but before its reading is waited on.
    ImportExportViewController import(ImportExportViewController::Services {manager, panels}, fixturePackage());
    import.show();
    // Another program holds the store.
    const StoreLockHolder other(manager.storePath(), "BEGIN IMMEDIATE");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !import.isReading(); }, 20000));
    QCoreApplication::processEvents();
    ASSERT_TRUE(import.mainButton()->isEnabled());
    import.mainButton()->click();
    EXPECT_TRUE(import.isVisible());
    EXPECT_NE(import.result(), QDialog::Accepted);
    EXPECT_EQ(import.messageLine()->text(), QStringLiteral("The imported items could not be saved."));
    // The button stays off, so the import cannot be run a second time.
    EXPECT_FALSE(import.mainButton()->isEnabled());
}

TEST_F(ImportExportViewControllerTest, AStoreWithoutRootGetsOneSoTheImportShows)
{
    // A new store starts with no root object.
    ASSERT_FALSE(manager.getRootObject(false));
    auto import = sheet(fixturePackage() + QStringLiteral("/archive.Pelorins"));
    import->mainButton()->click();
    Root* root = manager.getRootObject(false);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->children().size(), 1);
    // The root's one child is the import folder, holding the archive's two items.
    EXPECT_EQ(root->children().first()->children().size(), 2);
}

// Each comes as a package with a picture, which must not come in either.
TEST_F(ImportExportViewControllerTest, AHostileArchiveIsRefusedWholeAndSaysWhy)
{
    build->addBoard(QStringLiteral("Mine"));
    ASSERT_TRUE(manager.saveContext());
    // The fixture's archive bytes, from which the cut-short case is made.
    const QByteArray good = readFile(fixturePackage() + QStringLiteral("/archive.Pelorins"));
    struct Case
    {
        const char* name;
        QByteArray archive;
        const char* reason;
    };
    // Each case pairs an archive with part of the message it must cause: cut short, bytes that are
    // not UTF-8, 100,000 nested arrays, a card at the top level, a picture folder of "..", no
    // archive at all, and an empty array.
    const QList<Case> cases {
        {"truncated", good.left(good.size() / 2), "cannot be read as JSON"},
        {"invalid UTF-8", R"([{"Kanban": {"title": "a)" + QByteArray("\xff\xfe", 2) + R"("}}])",
            "cannot be read as JSON"},
        {"deep", QByteArray("[") + QByteArray(100000, '[') + QByteArray(100000, ']') + "]", "cannot be read as JSON"},
        {"a card at the top", R"([{"ListItem": {"done": false}}])", "where only folders and boards belong"},
        {"a picture path leaving the folder",
            R"([{"Kanban": {"title": "x", "column": [{"KanbanColumn": {"item": [{"ListItem": {"attributedNotes": {"string": "\ufffc", "runs": [{"range": {"location": 0, "length": 1}, "fileFolderUUID": "..", "filename": "CocoaAppCD.storedata"}]}}}]}}]}}])",
            "unsafe picture name"},
        {"no archive", QByteArray(), "holds no \"archive.Pelorins\""},
        {"nothing in it", "[]", "holds no folders or boards"},
    };
    for (const Case& c : cases) {
        const QString package = files.filePath(QString::fromLatin1(c.name) + QStringLiteral(".Pelorins"));
        // The "no archive" package holds only its picture.
        if (QByteArrayView(c.name) != "no archive")
            writeFile(package + QStringLiteral("/archive.Pelorins"), c.archive);
        writeFile(
            package + QStringLiteral("/pictureAttachments/") + packagePicture + QStringLiteral("/photo.png"), "png");
        // Everything in the data folder before the attempt, compared after it to show that no
        // picture or other file arrived.
        const QMap<QString, QByteArray> before = filesUnder(base.filePath(QStringLiteral("Pelorins")));
        ConsoleLog::Capture quiet;
        auto import = sheet(package);
        EXPECT_FALSE(import->mainButton()->isEnabled()) << c.name;
        // No question above a refusal.
        EXPECT_FALSE(import->descriptionTextField()->isVisible()) << c.name;
        EXPECT_TRUE(import->messageLine()->text().contains(QString::fromUtf8(c.reason)))
            << c.name << ": " << import->messageLine()->text().toStdString();
        import->mainButton()->click();
        EXPECT_TRUE(import->isVisible()) << c.name;
        EXPECT_EQ(build->root()->children().size(), 1) << c.name;
        EXPECT_FALSE(manager.context()->hasChanges()) << c.name;
        EXPECT_EQ(filesUnder(base.filePath(QStringLiteral("Pelorins"))), before) << c.name;
    }
}

// A pipe would hold the reading for good, and closing the sheet would wait on it; a device never ends.
TEST_F(ImportExportViewControllerTest, AnArchiveThatIsNoFileIsRefusedUnread)
{
    const QString pipePackage = files.filePath(QStringLiteral("Pipe.Pelorins"));
    ASSERT_TRUE(QDir().mkpath(pipePackage));
    // A named pipe where the archive belongs. Opening it to read would wait for a writer that
    // never comes.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipePackage + QStringLiteral("/archive.Pelorins")).constData(), 0600), 0);
    const QString devicePackage = files.filePath(QStringLiteral("Device.Pelorins"));
    ASSERT_TRUE(QDir().mkpath(devicePackage));
    // A link to /dev/zero, which reads without end.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), devicePackage + QStringLiteral("/archive.Pelorins")));
    for (const QString& package : {pipePackage, devicePackage}) {
        ConsoleLog::Capture quiet;
        auto import = sheet(package);
        EXPECT_FALSE(import->mainButton()->isEnabled()) << package.toStdString();
        EXPECT_TRUE(import->messageLine()->text().contains(QStringLiteral("not a regular file")))
            << import->messageLine()->text().toStdString();
    }
}

TEST_F(ImportExportViewControllerTest, AnArchiveOverTheSizeLimitIsRefusedUnread)
{
    const QString path = files.filePath(QStringLiteral("sparse.Pelorins"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Resizing makes a sparse 600 MiB file without writing its data, so the test stays quick.
    ASSERT_TRUE(file.resize(qint64(600) * 1024 * 1024));
    file.close();
    // A path to a file, not a package, so the sheet reads it as a plain archive.
    auto import = sheet(path);
    EXPECT_FALSE(import->mainButton()->isEnabled());
    EXPECT_TRUE(import->messageLine()->text().contains(QStringLiteral("larger than")));
}

} // namespace

TEST_F(ImportExportViewControllerTest, AnExportMadeBeforeTheCardsAreInHoldsEveryBoardWhole)
{
    for (const QString& title : {QStringLiteral("A"), QStringLiteral("B")}) {
        // Two boards, each with two stages of three tagged cards with a history entry, and a done
        // group holding one card. The export must carry all of these.
        Kanban* board = build->addBoard(title, {QStringLiteral("To Do"), QStringLiteral("Doing")});
        board->setExport(true);
        Tag* tag = build->addTag(board, title.toLower());
        for (KanbanColumn* column : board->column()) {
            for (int i = 0; i < 3; ++i) {
                ListItem* card = build->addCard(column, {tag});
                card->setAttributedNotes(AttributedString(QStringLiteral("%1 %2").arg(column->title()).arg(i)));
                card->addHistory(ListItemHistory::create(ListItemAction::created, manager.context()));
            }
        }
        build->addDoneCard(board, build->addDoneGroup(board, QDateTime(QDate(2026, 3, 2), QTime(0, 0))));
    }
    ASSERT_TRUE(manager.saveContext());
    // The archive of the fully read store, to which each early export is compared byte for byte.
    const QByteArray whole
        = QJsonDocument(JSONWriter::archiveArray(build->root()->children())).toJson(QJsonDocument::Compact);

    // The program as it starts: boards and stages read, no card and no history entry yet; then
    // with the thread reading the rest started too, as in the first second after the first paint.
    for (const bool reading : {false, true}) {
        SCOPED_TRACE(reading ? "reading the rest" : "not started");
        // A second manager on the same store, opened the way the program opens it: `loading()`
        // holds what has been read so far.
        CoreDataManager started {std::make_shared<CoreDataMigrator>()};
        started.setup([] {}, [](const StoreError& error) { FAIL() << error.message().toStdString(); });
        ASSERT_TRUE(started.loading());
        // Only in the second pass is the reading of the rest started, so the export then races it.
        if (reading)
            started.loading()->start();
        // Makes sure the export really starts before the whole store has been read.
        ASSERT_FALSE(started.loading()->isWholeStoreLoaded());
        const QString package
            = files.filePath(reading ? QStringLiteral("Reading.Pelorins") : QStringLiteral("Early.Pelorins"));
        auto export_ = std::make_unique<ImportExportViewController>(
            ImportExportViewController::Services {started, panels}, std::nullopt);
        export_->show();
        panels.enqueueSaveAnswer(package);
        export_->mainButton()->click();
        EXPECT_EQ(export_->result(), QDialog::Accepted) << export_->messageLine()->text().toStdString();
        // The same bytes as the whole store's archive: the export brings in the cards, tags,
        // history and done group before it writes.
        EXPECT_EQ(readFile(package + QStringLiteral("/archive.Pelorins")), whole);
    }
}
