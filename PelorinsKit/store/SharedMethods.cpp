#include "PelorinsKit/store/SharedMethods.h"

#include "PelorinsKit/model/ImageAttachment.h"
#include "PelorinsKit/model/PictureFolders.h"
#include "PelorinsKit/store/CoreDataManager.h"
#include "PelorinsKit/store/StoreLoading.h"
#include "Platform/core/ConsoleLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Copies the regular files under the folder `source` into the folder `target`. Folders are made
// only once a file goes into them, so that a folder holding nothing to copy brings in nothing.
// Anything else, symbolic links above all (nothing outside the package is ever read), is skipped
// with a line in `skipped`.
bool copyContents(const QString& source, const QString& target, QString* error, QStringList& skipped)
{
    const QFileInfoList entries
        = QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString to = QDir(target).filePath(entry.fileName());
        if (entry.isSymLink() || !(entry.isDir() || entry.isFile())) {
            skipped.append(
                QStringLiteral("Skipping %1 in the archive's pictures: not a regular file").arg(entry.filePath()));
        } else if (entry.isDir()) {
            if (!copyContents(entry.filePath(), to, error, skipped))
                return false;
        } else if (!QDir().mkpath(target) || !QFile::copy(entry.filePath(), to)) {
            *error = QStringLiteral("cannot copy ") + entry.filePath();
            return false;
        }
    }
    return true;
}

// A picture folder to copy, how its copy went, and its console lines, said in the folders' order
// once all are copied.
struct FolderCopy
{
    // The name refused as a picture folder's, and how many times.
    QString refusedName;
    int refusals = 0;
    QStringList lines;
    QString source;
    QString target;
    // Why it was not copied; empty when it was (or is still to be).
    QString error;
    bool toCopy = false;
};

void refuse(FolderCopy& copy, const QString& name)
{
    copy.refusedName = name;
    ++copy.refusals;
}

// The picture folder `name` under `base`, made only of a name that can be one; none, with the
// refusal noted in `copy` to be said later, when it cannot.
std::optional<QString> pictureFolderPath(const QString& base, const QString& name, FolderCopy& copy)
{
    if (!PictureFolders::isPictureFolderName(name)) {
        refuse(copy, name);
        return std::nullopt;
    }
    return PictureFolders::pictureFolderPath(base, name);
}

void say(const FolderCopy& copy)
{
    for (int i = 0; i < copy.refusals; ++i)
        PictureFolders::refuseName(copy.refusedName);
    for (const QString& line : copy.lines)
        ConsoleLog::write(line);
}

// Copies the folders marked to be copied, several at a time: QFile::copy waits for each file to
// reach the disk, and the waits of several overlap.
void copyFolders(std::vector<FolderCopy>& copies, bool removeFailed)
{
    constexpr size_t copyingThreads = 8;
    std::atomic<size_t> next = 0;
    const auto copyNext = [&] {
        for (size_t i; (i = next++) < copies.size();) {
            FolderCopy& copy = copies[i];
            if (copy.toCopy && !copyContents(copy.source, copy.target, &copy.error, copy.lines) && removeFailed)
                QDir(copy.target).removeRecursively();
        }
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < std::min(copies.size(), copyingThreads); ++t)
        helpers.emplace_back(copyNext);
    copyNext();
    for (std::thread& helper : helpers)
        helper.join();
}

// Removes a picture folder. Only a real folder is removed: a link or a file in its place is left
// alone, so nothing outside the picture folder can be reached through it.
bool removePictureFolder(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir()) {
        *error = QStringLiteral("no folder at ") + path;
        return false;
    }
    if (QDir(path).removeRecursively())
        return true;
    *error = QStringLiteral("could not remove ") + path;
    return false;
}

} // namespace

SharedMethods::SharedMethods(CoreDataManager& coreDataManager)
    : m_coreDataManager(coreDataManager)
{
}

void SharedMethods::copyImageAttachmentsToAttachmentsFolder(const QString& urlOfDocumentToImport)
{
    const QString source
        = QDir(urlOfDocumentToImport).filePath(QLatin1String(PictureFolders::attachmentPicturesFolderName));
    const std::optional<QString> destination = PictureFolders::attachmentPicturesFolderURL();
    if (!destination)
        return;
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isDir() || sourceInfo.isSymLink()) {
        ConsoleLog::write(QStringLiteral("Error getting the contents of document package"));
        return;
    }
    const QFileInfoList entries
        = QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    std::vector<FolderCopy> copies;
    for (const QFileInfo& entry : entries) {
        FolderCopy& copy = copies.emplace_back();
        const std::optional<QString> target = pictureFolderPath(*destination, entry.fileName(), copy);
        if (!target)
            continue;
        copy.source = entry.filePath();
        copy.target = *target;
        if (entry.isSymLink() || !entry.isDir())
            copy.error = QStringLiteral("not a folder");
        else if (QFileInfo::exists(*target) || QFileInfo(*target).isSymLink())
            // An existing folder is never written into.
            copy.error = QStringLiteral("already exists");
        else
            copy.toCopy = true;
    }
    copyFolders(copies, true);
    for (const FolderCopy& copy : copies) {
        say(copy);
        if (!copy.error.isEmpty())
            ConsoleLog::write(QStringLiteral("Could not copy file ") + copy.source
                + QStringLiteral(" to the internal attachment folder: ") + copy.target + QStringLiteral(" (")
                + copy.error + QLatin1Char(')'));
    }
}

bool SharedMethods::copyPictureFoldersToPackage(
    const QStringList& folderNames, const QString& packagePath, QString* error)
{
    const QString target = QDir(packagePath).filePath(QLatin1String(PictureFolders::attachmentPicturesFolderName));
    if (QFileInfo(target).isSymLink() || !QDir().mkpath(target)) {
        *error = QStringLiteral("cannot make the folder ") + target;
        return false;
    }
    const std::optional<QString> pictures = PictureFolders::attachmentPicturesFolderURL();
    std::vector<FolderCopy> copies;
    // The lines of the folders so far, said before a failure ends the copying.
    const auto failing = [&copies](const QString& reason, QString* error) {
        for (const FolderCopy& copy : copies)
            say(copy);
        *error = reason;
        return false;
    };
    for (const QString& name : folderNames) {
        FolderCopy& folder = copies.emplace_back();
        const std::optional<QString> source = pictures ? pictureFolderPath(*pictures, name, folder) : std::nullopt;
        const std::optional<QString> copy = pictureFolderPath(target, name, folder);
        if (!source || !copy) {
            refuse(folder, name);
            continue;
        }
        const QFileInfo sourceInfo(*source);
        if (sourceInfo.isSymLink() || !sourceInfo.isDir()) {
            folder.lines.append(
                QStringLiteral("Skipping picture folder %1: it is not in the picture folder").arg(name));
            continue;
        }
        // What an earlier export left there goes, so that the folder ends as complete as its source.
        const QFileInfo copyInfo(*copy);
        if ((copyInfo.isSymLink() || copyInfo.isFile()) && !QFile::remove(*copy))
            return failing(QStringLiteral("cannot replace ") + *copy, error);
        if (copyInfo.isDir() && !copyInfo.isSymLink() && !QDir(*copy).removeRecursively())
            return failing(QStringLiteral("cannot replace ") + *copy, error);
        folder.source = *source;
        folder.target = *copy;
        folder.toCopy = true;
    }
    copyFolders(copies, false);
    for (const FolderCopy& copy : copies) {
        say(copy);
        if (!copy.error.isEmpty()) {
            *error = copy.error;
            return false;
        }
    }
    return true;
}

void SharedMethods::cleanUpImageAttachments()
{
    ManagedObjectContext* context = m_coreDataManager.context();
    if (!context)
        return;
    // A record is an orphan only when no card of the whole store names it.
    if (StoreLoading* loading = m_coreDataManager.loading(); loading && !loading->loadWholeStore())
        return;
    FetchRequest request = ImageAttachment::fetchRequest();
    request.predicate = [](const ManagedObject* object) {
        return static_cast<const ImageAttachment*>(object)->listItems().isEmpty();
    };
    QString error;
    const QList<ImageAttachment*> orphans = context->fetchAs<ImageAttachment>(request, &error);
    if (!error.isEmpty()) {
        ConsoleLog::write(QStringLiteral("fetch error ") + error);
        return;
    }
    for (ImageAttachment* orphan : orphans) {
        const std::optional<QString> base = PictureFolders::attachmentPicturesFolderURL();
        if (!base)
            continue;
        const std::optional<QString> folder = PictureFolders::pictureFolderPath(*base, orphan->folderUUID());
        if (!folder)
            continue;
        QString removalError;
        if (removePictureFolder(*folder, &removalError)) {
            context->deleteObject(orphan);
            ConsoleLog::write(QStringLiteral("Deleted image at: ") + *folder);
        } else {
            ConsoleLog::write(QStringLiteral("Error deleting image folder ") + removalError);
        }
    }
}
