/*
 * A dialog that either exports the store's folders and boards to a package or imports a package's
 * archive into the store. For export, the model lists the root's children, each check is saved to
 * the store at once, and the main button opens a save panel. The archive is then written through a
 * QSaveFile while pictures are copied, and it is committed last. For import, the archive is read
 * on a worker thread. documentRead fills the model, and the main button then makes the objects
 * synchronously under a ResponsiveWork that lets events through and can be cancelled. m_work is
 * non-null only while such work runs, and reject cancels it instead of closing the dialog.
 */
#include "Pelorins/archive/ImportExportViewController.h"

#include "Pelorins/archive/ExportItemCell.h"
#include "Pelorins/archive/ImportExportOutlineModel.h"
#include "PelorinsKit/archive/JSONReader.h"
#include "PelorinsKit/archive/JSONWriter.h"
#include "PelorinsKit/archive/NodePlan.h"
#include "PelorinsKit/model/Folder.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "PelorinsKit/model/PictureFolders.h"
#include "PelorinsKit/model/Root.h"
#include "PelorinsKit/store/CoreDataManager.h"
#include "PelorinsKit/store/SharedMethods.h"
#include "PelorinsKit/store/StoreLoading.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/SyncAsWritten.h"
#include "Platform/widgets/CurrentItemKeeper.h"
#include "Platform/widgets/FilePanelPresenter.h"
#include "Platform/widgets/ResponsiveWork.h"
#include "Platform/widgets/SingleLineValidator.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Inside a package directory, the archive is read from and written to this name.
const QString archiveFileName = QStringLiteral("archive.Pelorins");
const QString packageType = QStringLiteral("Pelorins");
const QString folderClass = QStringLiteral("Folder");
const QString selectAllTitle = QStringLiteral("Select All");
const QString selectNoneTitle = QStringLiteral("Select None");
const QString importingText = QStringLiteral("Importing…");
const QString savingText = QStringLiteral("Saving…");
const QString exportingText = QStringLiteral("Exporting…");
// The bar's steps, and where each part of the work ends: reading the rest of the store, making
// the objects (then the save) or writing the archive (then the pictures' copy).
constexpr int progressSteps = 1000;
// Loading runs from 0 to 0.1. For import, making runs from 0.1 to 0.6 and saving from 0.6 to 1.
// For export, writing runs from 0.1 to 0.9 and copying pictures from 0.9 to 1. Example: writing
// half done gives 0.1 + 0.8 × 0.5 = 0.5, so the bar shows 500 of 1000.
constexpr double loadingShare = 0.1;
constexpr double makingShare = 0.6;
constexpr double writingShare = 0.9;

} // namespace

ImportExportViewController::ImportExportViewController(
    Services services, const std::optional<QString>& urlOfDocumentToImport, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_urlOfDocumentToImport(urlOfDocumentToImport)
{
    buildView();
    // Connected before readDocumentToImport starts the read.
    connect(&m_reading, &QFutureWatcher<ReadDocument>::finished, this, &ImportExportViewController::documentRead);
    if (m_urlOfDocumentToImport) {
        setWindowTitle(QStringLiteral("Import"));
        // Asked only once the archive is read and can be imported.
        m_descriptionTextField->setText(QStringLiteral("Import all items?"));
        m_descriptionTextField->hide();
        m_mainButton->setText(QStringLiteral("Import"));
        m_selectAllButton->hide();
    }
    // For export, this fills the model at once; for import, it starts the background read, and the
    // tree fills in documentRead.
    readDocumentToImport();
    // Sets the select button's title from the rows shown at this point.
    itemSelected();
    if (!m_urlOfDocumentToImport)
        m_outlineView->expandAll();
}

// A read still running when the sheet closes finishes on its own: it holds the model it needs,
// and waiting for it would hold the window.
ImportExportViewController::~ImportExportViewController() = default;

void ImportExportViewController::buildView()
{
    setWindowTitle(QStringLiteral("Export"));
    resize(460, 420);
    auto* layout = new QVBoxLayout(this);
    m_descriptionTextField = new QLabel(QStringLiteral("Choose the folders and boards to export:"), this);
    layout->addWidget(m_descriptionTextField);

    m_model = new ImportExportOutlineModel(this);
    m_outlineView = new QTreeView(this);
    m_outlineView->setHeaderHidden(true);
    m_outlineView->setAccessibleName(local(QStringLiteral("Folders and Boards")));
    m_outlineView->setModel(m_model);
    m_outlineView->setItemDelegate(new ExportItemCell(this, m_outlineView));
    CurrentItemKeeper::attach(m_outlineView);
    m_outlineView->setIconSize(QSize(16, 16));
    // Expanding or collapsing changes which rows shownRows counts, so the select button's title is
    // computed again.
    connect(m_outlineView, &QTreeView::expanded, this, &ImportExportViewController::itemSelected);
    connect(m_outlineView, &QTreeView::collapsed, this, &ImportExportViewController::itemSelected);
    layout->addWidget(m_outlineView, 1);

    m_messageLine = new QLabel(this);
    m_messageLine->setWordWrap(true);
    m_messageLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_messageLine->hide();
    layout->addWidget(m_messageLine);
    m_busyIndicator = new QProgressBar(this);
    // A range of 0 to 0 shows a busy bar with no value; showProgress switches it to steps.
    m_busyIndicator->setRange(0, 0);
    m_busyIndicator->setTextVisible(false);
    m_busyIndicator->hide();
    layout->addWidget(m_busyIndicator);

    auto* buttons = new QHBoxLayout;
    m_selectAllButton = new QPushButton(selectAllTitle, this);
    connect(m_selectAllButton, &QPushButton::clicked, this, &ImportExportViewController::selectAllButtonTapped);
    buttons->addWidget(m_selectAllButton);
    buttons->addStretch();
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    // Connecting through the pointer to the virtual QDialog::reject still runs this class's
    // reject, so Cancel stops running work instead of closing.
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancelButton);
    m_mainButton = new QPushButton(QStringLiteral("Export…"), this);
    m_mainButton->setDefault(true);
    connect(m_mainButton, &QPushButton::clicked, this, &ImportExportViewController::mainButtonTapped);
    buttons->addWidget(m_mainButton);
    layout->addLayout(buttons);
}

void ImportExportViewController::readDocumentToImport()
{
    if (!m_urlOfDocumentToImport) {
        QString error;
        Root* root = m_services.coreDataManager.getRootObject(false, &error);
        // A failure here is only logged; with no root, the list stays empty.
        if (!error.isEmpty())
            ConsoleLog::write(QStringLiteral("FETAL ERROR: Cannot find root object ") + error);
        m_items = root ? root->children() : QList<DisplayItem*>();
        m_model->setItems(m_items);
        return;
    }
    QString path = *m_urlOfDocumentToImport;
    const QFileInfo document(path);
    // A missing path is only logged; the read below then reports the failure to the user.
    if (!document.exists()) {
        ConsoleLog::write(QStringLiteral("error determin if url is a directory"));
    } else if (document.isDir()) {
        m_importURLIsDirectory = true;
        path = QDir(path).filePath(archiveFileName);
    }
    ManagedObjectContext* context = m_services.coreDataManager.context();
    if (!context) {
        showFailure(QStringLiteral("No store is open to import into."));
        m_mainButton->setEnabled(false);
        return;
    }
    // The worker gets the store's model, and documentRead keeps it. importCheckedItems later
    // refuses to run if the store's model is no longer this one.
    const std::shared_ptr<const ManagedObjectModel> model = context->sharedModel();
    const bool isDirectory = m_importURLIsDirectory;
    setBusy(QStringLiteral("Reading the archive…"));
    m_mainButton->setEnabled(false);
    // The task captures only the path, the flag and the shared model, and it touches no widget;
    // documentRead runs on the GUI thread when it finishes.
    m_reading.setFuture(QtConcurrent::run([path, isDirectory, model] {
        ReadDocument read;
        read.isDirectory = isDirectory;
        read.model = model;
        QString error;
        bool unreadable = false;
        std::optional<NodePlan> archive = JSONReader::checkedArchiveFile(path, *model, &error, &unreadable);
        if (archive)
            read.archive = std::make_shared<const NodePlan>(std::move(*archive));
        else if (!unreadable)
            read.error = QStringLiteral("This archive cannot be imported: %1.").arg(error);
        else if (isDirectory && !QFileInfo::exists(path))
            read.error = QStringLiteral("The package holds no \"%1\".").arg(archiveFileName);
        else
            read.error = QStringLiteral("The archive cannot be read: %1.").arg(error);
        return read;
    }));
}

void ImportExportViewController::documentRead()
{
    m_busyIndicator->hide();
    m_messageLine->hide();
    const ReadDocument read = m_reading.result();
    if (!read.archive) {
        ConsoleLog::write(read.error);
        showFailure(read.error);
        return;
    }
    m_archive = read.archive;
    m_archiveModel = read.model;
    // The model is filled before the empty check, so an empty archive shows an empty tree while
    // the button stays disabled.
    m_model->setFoldersToImport(*m_archive);
    if (m_archive->entries().empty()) {
        showFailure(QStringLiteral("The archive holds no folders or boards."));
        return;
    }
    // The question and the Import button appear only for an archive that holds entries.
    m_descriptionTextField->show();
    m_mainButton->setEnabled(true);
    itemSelected();
}

bool ImportExportViewController::nameImported(ManagedObject* made)
{
    // Reduces the title to one line. A blank title becomes the type's untitledTitle, and the title
    // is set only when it changed. The result tells the caller whether to count the item as
    // untitled.
    const auto titled = [](auto* item) {
        const QString title = SingleLineValidator::singleLine(item->title());
        const bool untitled = title.trimmed().isEmpty();
        if (untitled)
            item->setTitle(std::remove_pointer_t<decltype(item)>::untitledTitle);
        else if (title != item->title())
            item->setTitle(title);
        return untitled;
    };
    if (auto* folder = dynamic_cast<Folder*>(made))
        return titled(folder);
    if (auto* kanban = dynamic_cast<Kanban*>(made))
        return titled(kanban);
    return false;
}

bool ImportExportViewController::showSummary()
{
    QStringList named;
    const auto count = [](int number, const char* one, const char* many) {
        // Example: for 3 boards, the many-form fills %1 with 3, and the later arg fills %2 with
        // the title. For 1 board, the one-form has only %1, which the title fills.
        return number == 1 ? QString::fromUtf8(one) : QString::fromUtf8(many).arg(number);
    };
    if (m_untitledBoards > 0)
        named << count(
            m_untitledBoards, "1 board without a title is named “%1”", "%1 boards without a title are named “%2”")
                     .arg(Kanban::untitledTitle);
    if (m_untitledFolders > 0)
        named << count(
            m_untitledFolders, "1 folder without a title is named “%1”", "%1 folders without a title are named “%2”")
                     .arg(Folder::untitledTitle);
    if (named.isEmpty())
        return false;
    // From here, the main button reads Done, and mainButtonTapped accepts on the next tap.
    m_summaryShown = true;
    m_messageLine->setStyleSheet(QString());
    m_messageLine->setText(QStringLiteral("Imported. ") + named.join(QStringLiteral("; ")) + QLatin1Char('.'));
    m_messageLine->show();
    m_cancelButton->hide();
    m_mainButton->setText(QStringLiteral("Done"));
    m_mainButton->setEnabled(true);
    return true;
}

void ImportExportViewController::collectFoldersToImport(ManagedObject* made)
{
    // Each imported folder and board gets its export mark set, and each card has its events array
    // cleared.
    if (auto* item = dynamic_cast<DisplayItem*>(made);
        item && (dynamic_cast<Folder*>(item) || dynamic_cast<Kanban*>(item)))
        item->setExport(true);
    else if (auto* card = dynamic_cast<ListItem*>(made))
        card->setEventsArray(std::nullopt);
}

void ImportExportViewController::setExportOfDescendants(Folder* folder)
{
    for (DisplayItem* child : folder->children()) {
        // Each descendant copies this folder's mark, at every depth.
        child->setExport(folder->isExport());
        if (auto* childFolder = dynamic_cast<Folder*>(child))
            setExportOfDescendants(childFolder);
    }
}

void ImportExportViewController::exportItemChecked(DisplayItem* item)
{
    // Other items only have their marks saved.
    if (dynamic_cast<Folder*>(item) || dynamic_cast<Kanban*>(item))
        exportMarkChanged(item);
    saveMarks();
    itemSelected();
}

void ImportExportViewController::exportMarkChanged(DisplayItem* item)
{
    if (auto* folder = dynamic_cast<Folder*>(item)) {
        setExportOfDescendants(folder);
        m_model->refreshCheckState(folder, true);
    }
    // Only the direct parent is counted again; the root has no row but keeps its mark.
    if (auto* parent = dynamic_cast<Folder*>(item->parent())) {
        // Called for its effect on the parent's own mark; configure reads that mark again.
        parent->childrenHasMixedStates();
        m_model->refreshCheckState(parent, false);
    }
}

void ImportExportViewController::saveMarks()
{
    // Preset so the log has a reason when no store is open.
    QString error = QStringLiteral("the store is not loaded");
    ManagedObjectContext* context = m_services.coreDataManager.context();
    if (!context || !context->save(&error))
        ConsoleLog::write(QStringLiteral("error saving context ") + error);
}

QList<QModelIndex> ImportExportViewController::shownRows() const
{
    // Collects the top-level rows and the children of expanded rows, depth first, in display
    // order.
    QList<QModelIndex> rows;
    // Held in a std::function so the lambda can call itself.
    std::function<void(const QModelIndex&)> visit = [&](const QModelIndex& parent) {
        for (int row = 0; row < m_model->rowCount(parent); ++row) {
            const QModelIndex index = m_model->index(row, 0, parent);
            rows.append(index);
            if (m_outlineView->isExpanded(index))
                visit(index);
        }
    };
    visit(QModelIndex());
    return rows;
}

void ImportExportViewController::itemSelected()
{
    const QList<QModelIndex> rows = shownRows();
    // The button offers Select None only when every shown row is checked; no rows means Select
    // All.
    const bool allOn = !rows.isEmpty() && std::all_of(rows.cbegin(), rows.cend(), [](const QModelIndex& index) {
        return index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    });
    m_selectAllButton->setText(allOn ? selectNoneTitle : selectAllTitle);
}

void ImportExportViewController::selectAllButtonTapped()
{
    // The button's current title decides whether the rows go on or off.
    const bool on = m_selectAllButton->text() == selectAllTitle;
    for (const QModelIndex& index : shownRows()) {
        DisplayItem* item = m_model->displayItem(index);
        // Import rows have no item and are skipped.
        if (!item)
            continue;
        m_model->setData(index, int(on ? Qt::Checked : Qt::Unchecked), Qt::CheckStateRole);
        // Each shown row pushes its mark to its descendants and recounts its parent before the
        // next row is set.
        exportMarkChanged(item);
    }
    saveMarks();
    itemSelected();
}

void ImportExportViewController::mainButtonTapped()
{
    if (!m_urlOfDocumentToImport) {
        showSavePanel();
        return;
    }
    if (m_summaryShown) {
        accept();
        return;
    }
    // Guards against a second tap while the archive is read, while the button is disabled, or
    // while work runs.
    if (m_reading.isRunning() || !m_mainButton->isEnabled() || m_work)
        return;
    // The work runs on this stack inside the call. m_work points to it only until it returns and
    // is cleared before the object goes out of scope.
    ResponsiveWork work(*this);
    m_work = &work;
    m_mainButton->setEnabled(false);
    showProgress(importingText, 0);
    QString error;
    const Outcome outcome = importCheckedItems(&error);
    m_work = nullptr;
    m_busyIndicator->hide();
    switch (outcome) {
    case Outcome::done:
        if (!showSummary())
            accept();
        return;
    case Outcome::cancelled:
        QDialog::reject();
        return;
    case Outcome::failed:
        m_mainButton->setEnabled(true);
        showFailure(QStringLiteral("The import failed: %1.").arg(error));
        return;
    // The button stays disabled, so the made objects are not imported a second time.
    case Outcome::unsaved:
        // What was made stays in the store for the next save; a second import would double it.
        showFailure(QStringLiteral("The imported items could not be saved."));
        return;
    }
}

void ImportExportViewController::reject()
{
    // The work stops at its next step and closes the sheet then.
    if (m_work) {
        // Running work sees the flag the next time workedOn asks it to turn.
        m_work->cancel();
        m_cancelButton->setEnabled(false);
        m_messageLine->setText(QStringLiteral("Cancelling…"));
        return;
    }
    QDialog::reject();
}

bool ImportExportViewController::workedOn(const QString& what, double from, double to, qint64 done, qint64 total)
{
    // Maps the fraction into this part's share. Example: from 0.1 to 0.6 with 30 of 60 done gives
    // 0.35; a total of 0 counts as complete. Callable only while m_work is set.
    showProgress(what, from + (to - from) * (total > 0 ? double(done) / double(total) : 1));
    return m_work->turn();
}

void ImportExportViewController::showSavePanel()
{
    FilePanelPresenter::SavePanel panel;
    panel.allowedFileTypes = {packageType};
    panel.identifier = QStringLiteral("export");
    const std::optional<QString> path = m_services.filePanels.runSavePanel(panel, this);
    // No export starts while other work is running.
    if (!path || m_work)
        return;
    const QString packagePath = FilePanelPresenter::withAllowedType(*path, panel.allowedFileTypes);
    // What a failed or stopped export made goes again: the package when its name was new, else
    // the pictures folder it added to the earlier one.
    const QString picturesPath
        = QDir(packagePath).filePath(QLatin1String(PictureFolders::attachmentPicturesFolderName));
    // Example: with a new name, the whole package goes on failure. With an existing package that
    // has no pictures folder, only that folder goes. If both exist, nothing is removed.
    const QString made = !QFileInfo::exists(packagePath) ? packagePath
        : !QFileInfo::exists(picturesPath)               ? picturesPath
                                                         : QString();
    // The choice stays as it is while it is written.
    const auto setChoosing = [this](bool enabled) {
        for (QWidget* control : std::initializer_list<QWidget*> {m_mainButton, m_selectAllButton, m_outlineView})
            control->setEnabled(enabled);
    };
    ResponsiveWork work(*this);
    m_work = &work;
    setChoosing(false);
    showProgress(exportingText, 0);
    QString error;
    const bool exported = exportCheckedItems(packagePath, &error);
    m_work = nullptr;
    m_busyIndicator->hide();
    setChoosing(true);
    // Once the archive is in place, the export is done whatever was asked meanwhile.
    if (!exported) {
        if (!made.isEmpty() && QFileInfo(made).isDir() && !QDir(made).removeRecursively())
            ConsoleLog::write(QStringLiteral("cannot remove %1 after the failed export").arg(made));
        // A cancelled export closes without a message.
        if (work.isCancelled()) {
            QDialog::reject();
            return;
        }
        showFailure(QStringLiteral("The export failed: %1.").arg(error));
        return;
    }
    accept();
}

bool ImportExportViewController::exportCheckedItems(const QString& packagePath, QString* error)
{
    // The archive holds every card of the boards written, with its history.
    const auto loaded = [this](qint64 done, qint64 total) { workedOn(exportingText, 0, loadingShare, done, total); };
    // Without a loading object, nothing is loaded. A failed load ends the export before anything
    // is written.
    if (StoreLoading* loading = m_services.coreDataManager.loading();
        loading && !loading->loadWholeStore(true, loaded)) {
        *error = QStringLiteral("the store could not be read");
        return false;
    }
    if (m_work->isCancelled())
        return false;
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(packagePath)) {
        ConsoleLog::write(QStringLiteral("error creating package url"));
        *error = QStringLiteral("cannot make the folder %1").arg(packagePath);
        return false;
    }
    // Written beside the archive it replaces, which stays whole until the new one and its
    // pictures are complete. The pictures are copied while the archive is written.
    QSaveFile file(QDir(packagePath).filePath(archiveFileName));
    SharedMethods::PackagePictureCopy pictures(packagePath);
    // What is written reaches the disk as it goes, rather than all at once when it is complete,
    // which would hold the sheet still for as long.
    SyncAsWritten sync(file);
    const auto written = [&](qint64 done, qint64 total) {
        sync.written();
        // Stopped, the archive refuses what follows, and its writer gives up.
        if (!workedOn(exportingText, loadingShare, writingShare, done, total))
            file.cancelWriting();
    };
    const auto pictureFolderMet = [&pictures](const QString& folder) { pictures.add(folder); };
    // Stops at the first failure to open, write or flush.
    const bool archived = file.open(QIODevice::WriteOnly)
        && JSONWriter::writeArchive(m_items, file, pictureFolderMet, written) && file.flush();
    // Cancellation is checked before the write result, because a cancelled write also fails.
    if (m_work->isCancelled())
        return false;
    if (!archived) {
        ConsoleLog::write(QStringLiteral("JSON Writing failed"));
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    const auto copied = [this](qint64 done, qint64 total) { workedOn(exportingText, writingShare, 1, done, total); };
    if (!pictures.finish(error, copied)) {
        ConsoleLog::write(QStringLiteral("error creating image folder"));
        file.cancelWriting();
        return false;
    }
    if (m_work->isCancelled()) {
        file.cancelWriting();
        return false;
    }
    // Only the commit replaces the earlier archive; every earlier return leaves it untouched.
    if (!file.commit()) {
        ConsoleLog::write(QStringLiteral("JSON Writing failed"));
        *error = file.errorString();
        return false;
    }
    // Fills the bar before the dialog is accepted.
    showProgress(exportingText, 1);
    return true;
}

ImportExportViewController::Outcome ImportExportViewController::importCheckedItems(QString* error)
{
    CoreDataManager& manager = m_services.coreDataManager;
    // What is read in gets identifiers new to the whole store.
    const auto loaded = [this](qint64 done, qint64 total) { workedOn(importingText, 0, loadingShare, done, total); };
    // A failed load ends the import before any object is made.
    if (StoreLoading* loading = manager.loading(); loading && !loading->loadWholeStore(false, loaded)) {
        *error = QStringLiteral("the store could not be read");
        return Outcome::failed;
    }
    if (m_work->isCancelled())
        return Outcome::cancelled;
    ManagedObjectContext* context = manager.context();
    JSONReader* reader = manager.jsonReader();
    if (!context || !reader) {
        *error = QStringLiteral("no store is open");
        return Outcome::failed;
    }
    if (!m_archive) {
        *error = QStringLiteral("no archive is read");
        return Outcome::failed;
    }
    // The archive was checked against the model captured when it was read; a store now using
    // another model is refused.
    if (context->sharedModel() != m_archiveModel) {
        *error = QStringLiteral("the store changed since the archive was read");
        return Outcome::failed;
    }
    // A store without a root gets one, so that what is imported shows in the sidebar; a root that
    // cannot be read stops the import, which would not show.
    QString rootError;
    Root* root = manager.getRootObject(false, &rootError);
    if (!rootError.isEmpty()) {
        ConsoleLog::write(QStringLiteral("error getting root object ") + rootError);
        *error = QStringLiteral("the sidebar's top cannot be read: %1").arg(rootError);
        return Outcome::failed;
    }
    if (!root)
        root = manager.getRootObject(true);

    // Nothing half made is saved by anyone else while the event loop turns.
    ManagedObjectContext::SaveHold hold(*context);
    // The pictures are copied, and waited for on the disk, while the objects that name them are
    // made and saved. The archive passed the reader's check against this model when it was read.
    std::optional<SharedMethods::PackagePictureImport> pictures;
    // Pictures come only from a package directory, not from a bare archive file.
    if (m_importURLIsDirectory)
        pictures.emplace(*m_urlOfDocumentToImport);
    // Undoes the picture copy on the failed and cancelled paths; after the save runs, the pictures
    // are finished instead.
    const auto takeBack = [&](Outcome outcome) {
        if (pictures)
            pictures->takeBack();
        return outcome;
    };
    // Clears the reader's list of imported objects so this run starts empty.
    reader->setImportedObjects({});
    m_untitledFolders = 0;
    m_untitledBoards = 0;
    const auto finish = [this](ManagedObject* made) {
        collectFoldersToImport(made);
        if (nameImported(made))
            ++(dynamic_cast<Folder*>(made) ? m_untitledFolders : m_untitledBoards);
    };
    const QList<ManagedObject*> made = reader->makeObjectsFromArchive(*m_archive, error, finish,
        [this](qint64 done, qint64 total) { return workedOn(importingText, loadingShare, makingShare, done, total); });
    if (m_work->isCancelled())
        return takeBack(Outcome::cancelled);
    if (!error->isEmpty())
        return takeBack(Outcome::failed);
    // A new folder, titled with the current date and time in the locale's short formats, holds
    // every imported folder and board.
    auto* folder = context->insertNewObject<Folder>(folderClass);
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    folder->setTitle(QStringLiteral("Imported - ") + locale.toString(now.date(), QLocale::ShortFormat)
        + QStringLiteral(", ") + locale.toString(now.time(), QLocale::ShortFormat));
    for (ManagedObject* object : made)
        if (dynamic_cast<Folder*>(object) || dynamic_cast<Kanban*>(object))
            static_cast<DisplayItem*>(object)->setParent(folder);
    if (root)
        folder->setParent(root);

    QString saveError;
    const bool saved = hold.save(
        &saveError, [this](qint64 done, qint64 total) { return workedOn(savingText, makingShare, 1, done, total); });
    // A save that failed without cancellation keeps the objects, which leads to the unsaved
    // outcome below.
    if (!saved && m_work->isCancelled()) {
        // Stopped before it wrote anything: what was made goes again.
        context->discardNewObjects({folder});
        reader->discardMadeObjects();
        return takeBack(Outcome::cancelled);
    }
    // Pictures are finished once the save has run, whether or not it succeeded.
    if (pictures)
        pictures->finish();
    if (!saved) {
        ConsoleLog::write(QStringLiteral("Error saving context: ") + saveError);
        return Outcome::unsaved;
    }
    showProgress(savingText, 1);
    return Outcome::done;
}

void ImportExportViewController::showFailure(const QString& message)
{
    // The failure text is shown in red; setBusy and showProgress clear this style.
    m_messageLine->setStyleSheet(QStringLiteral("color: #c0392b;"));
    m_messageLine->setText(message);
    m_messageLine->show();
}

void ImportExportViewController::setBusy(const QString& what)
{
    m_messageLine->setStyleSheet(QString());
    m_messageLine->setText(what);
    m_messageLine->show();
    // Puts the bar back into busy mode, whatever range showProgress left on it.
    m_busyIndicator->setRange(0, 0);
    m_busyIndicator->show();
}

void ImportExportViewController::showProgress(const QString& what, double done)
{
    // On the first call, or after the bar was hidden or put into busy mode, it switches to steps.
    if (m_busyIndicator->isHidden() || m_busyIndicator->maximum() != progressSteps) {
        m_messageLine->setStyleSheet(QString());
        m_busyIndicator->setRange(0, progressSteps);
        m_messageLine->show();
        m_busyIndicator->show();
    }
    // Cancelling says so until the work has stopped.
    if (m_cancelButton->isEnabled())
        m_messageLine->setText(what);
    // Clamped to the range, so 0.35 shows as 350 and values past 1 show as 1000.
    m_busyIndicator->setValue(qRound(std::clamp(done, 0.0, 1.0) * progressSteps));
}
