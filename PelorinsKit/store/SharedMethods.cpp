#include "PelorinsKit/store/SharedMethods.h"

#include "PelorinsKit/model/ImageAttachment.h"
#include "PelorinsKit/model/PictureFolders.h"
#include "PelorinsKit/store/CoreDataManager.h"
#include "PelorinsKit/store/StoreLoading.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/ThreadPriority.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Copies the rest of `source` onto the end of `target`, in the kernel where it can.
bool copyBytes(int source, int target)
{
    for (;;) {
        const ssize_t copied = copy_file_range(source, nullptr, target, nullptr, size_t(1) << 30, 0);
        if (copied > 0)
            continue;
        if (copied == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        break;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t read = ::read(source, buffer, sizeof buffer);
        if (read == 0)
            return true;
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t written = 0; written < read;) {
            const ssize_t wrote = ::write(target, buffer + written, size_t(read - written));
            if (wrote < 0 && errno != EINTR)
                return false;
            written += std::max<ssize_t>(wrote, 0);
        }
    }
}

// Copies the regular file `from` to `to`, where nothing may be yet, with its permissions. A link
// put in the file's place since it was listed is refused, never followed. The copy is not waited
// for on the disk: a package's pictures wait once for all their files (syncFolder), where
// QFile::copy would wait for each.
bool copyFile(const QString& from, const QString& to)
{
    const int source = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0)
        return false;
    struct stat status
    {
    };
    bool copied = false;
    if (fstat(source, &status) == 0 && S_ISREG(status.st_mode)) {
        const QByteArray targetName = QFile::encodeName(to);
        const int target = ::open(targetName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (target >= 0) {
            copied = copyBytes(source, target) && fchmod(target, status.st_mode & 07777) == 0;
            copied = ::close(target) == 0 && copied;
            if (!copied)
                ::unlink(targetName.constData());
        }
    }
    ::close(source);
    return copied;
}

// Waits until everything written under `folder` is on the disk: one wait for all of a copy's
// files instead of one for each.
bool syncFolder(const QString& folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = syncfs(descriptor) == 0;
    // errno says why for the caller.
    const int reason = errno;
    ::close(descriptor);
    errno = reason;
    return synced;
}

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
        } else if (!QDir().mkpath(target) || !copyFile(entry.filePath(), to)) {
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
    // Whether what stands at the target goes first.
    bool replace = false;
    // Whether it was handed to the copier: the target is this copy's own.
    bool handed = false;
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

// Removes what stands at `path`, a folder with all it holds; a link goes, not what it points to.
bool removeExisting(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (((info.isSymLink() || info.isFile()) && !QFile::remove(path))
        || (info.isDir() && !info.isSymLink() && !QDir(path).removeRecursively())) {
        *error = QStringLiteral("cannot replace ") + path;
        return false;
    }
    return true;
}

// Copies folders on threads of its own, several at a time, as they are handed over: making a
// folder and a file waits on the file system, and the waits of several overlap. A copy handed
// over is the threads' until finish() returns.
class FolderCopier
{
public:
    // Copies run beside an import's or an export's own work on the program's thread, which
    // the user waits on: they give way to it.
    static constexpr int copyingNiceness = 10;

    explicit FolderCopier(bool removeFailed)
        : m_removeFailed(removeFailed)
    {
    }
    ~FolderCopier() { finish(); }
    FolderCopier(const FolderCopier&) = delete;
    FolderCopier& operator=(const FolderCopier&) = delete;

    void hand(FolderCopy* copy)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_waiting.push_back(copy);
            ++m_handed;
        }
        m_ready.notify_one();
        if (m_threads.size() < copyingThreads && m_threads.size() < size_t(m_handed))
            m_threads.emplace_back([this] { work(); });
    }

    qint64 handed() const { return m_handed; }

    // Waits until every copy handed over is done, telling `progress` now and then how many are.
    void finish(const std::function<void(qint64 done)>& progress = {})
    {
        {
            std::unique_lock lock(m_mutex);
            m_closed = true;
            m_ready.notify_all();
            while (m_done < m_handed) {
                m_finished.wait_for(lock, progressInterval);
                if (progress) {
                    const qint64 done = m_done;
                    lock.unlock();
                    progress(done);
                    lock.lock();
                }
            }
        }
        for (std::thread& thread : m_threads)
            thread.join();
        m_threads.clear();
    }

private:
    static constexpr size_t copyingThreads = 8;
    static constexpr std::chrono::milliseconds progressInterval {30};

    void work()
    {
        ThreadPriority::giveWay(copyingNiceness);
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_ready.wait(lock, [this] { return m_closed || !m_waiting.empty(); });
            if (m_waiting.empty())
                return;
            FolderCopy& copy = *m_waiting.front();
            m_waiting.pop_front();
            lock.unlock();
            if ((!copy.replace || removeExisting(copy.target, &copy.error))
                && !copyContents(copy.source, copy.target, &copy.error, copy.lines) && m_removeFailed)
                QDir(copy.target).removeRecursively();
            lock.lock();
            ++m_done;
            m_finished.notify_all();
        }
    }

    const bool m_removeFailed;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_finished;
    std::deque<FolderCopy*> m_waiting;
    qint64 m_handed = 0;
    qint64 m_done = 0;
    bool m_closed = false;
    std::vector<std::thread> m_threads;
};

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
    PackagePictureImport(urlOfDocumentToImport).finish();
}

struct SharedMethods::PackagePictureImport::State
{
    State()
        : copier(true)
    {
    }
    // What to say before the folders' own lines, when the package has nothing to copy from.
    QString failure;
    // The picture folder copied into.
    QString destination;
    std::vector<FolderCopy> copies;
    FolderCopier copier;
    // Lists the package's folders, hands them to the copier and waits for the copies to reach
    // the disk, so that the thousands of names and checks of a large package, and the wait for
    // the disk, cost the import's own thread nothing.
    std::thread lister;
    // Why the copies could not be waited for on the disk; empty when they were, or there were
    // none.
    QString syncFailure;
    bool finished = false;

    void copy(const QString& source)
    {
        handFoldersOf(source);
        copier.finish();
        if (copier.handed() > 0 && !syncFolder(destination))
            syncFailure = qt_error_string();
    }

    void handFoldersOf(const QString& source)
    {
        const QFileInfoList entries
            = QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // Sized first: the copying threads hold on to the copies handed over.
        copies.resize(size_t(entries.size()));
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QFileInfo& entry = entries.at(i);
            FolderCopy& copy = copies[size_t(i)];
            const std::optional<QString> target = pictureFolderPath(destination, entry.fileName(), copy);
            if (!target)
                continue;
            copy.source = entry.filePath();
            copy.target = *target;
            if (entry.isSymLink() || !entry.isDir())
                copy.error = QStringLiteral("not a folder");
            else if (QFileInfo::exists(*target) || QFileInfo(*target).isSymLink())
                // An existing folder is never written into.
                copy.error = QStringLiteral("already exists");
            else {
                copy.handed = true;
                copier.hand(&copy);
            }
        }
    }
};

SharedMethods::PackagePictureImport::PackagePictureImport(const QString& urlOfDocumentToImport)
    : m_state(std::make_unique<State>())
{
    const QString source
        = QDir(urlOfDocumentToImport).filePath(QLatin1String(PictureFolders::attachmentPicturesFolderName));
    const std::optional<QString> destination = PictureFolders::attachmentPicturesFolderURL();
    if (!destination)
        return;
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isDir() || sourceInfo.isSymLink()) {
        m_state->failure = QStringLiteral("Error getting the contents of document package");
        return;
    }
    m_state->destination = *destination;
    m_state->lister = std::thread([state = m_state.get(), source] {
        ThreadPriority::giveWay(FolderCopier::copyingNiceness);
        state->copy(source);
    });
}

SharedMethods::PackagePictureImport::~PackagePictureImport()
{
    finish();
}

void SharedMethods::PackagePictureImport::finish()
{
    if (m_state->finished)
        return;
    m_state->finished = true;
    if (m_state->lister.joinable())
        m_state->lister.join();
    m_state->copier.finish();
    if (!m_state->failure.isEmpty())
        ConsoleLog::write(m_state->failure);
    if (!m_state->syncFailure.isEmpty())
        ConsoleLog::write(QStringLiteral("Could not write the imported pictures to the disk: ") + m_state->syncFailure);
    for (const FolderCopy& copy : m_state->copies) {
        say(copy);
        if (!copy.error.isEmpty())
            ConsoleLog::write(QStringLiteral("Could not copy file ") + copy.source
                + QStringLiteral(" to the internal attachment folder: ") + copy.target + QStringLiteral(" (")
                + copy.error + QLatin1Char(')'));
    }
}

void SharedMethods::PackagePictureImport::takeBack()
{
    finish();
    for (const FolderCopy& copy : m_state->copies) {
        if (copy.handed && QFileInfo(copy.target).isDir() && !QDir(copy.target).removeRecursively())
            ConsoleLog::write(
                QStringLiteral("Could not remove the picture folder %1 of the stopped import").arg(copy.target));
    }
}

struct SharedMethods::PackagePictureCopy::State
{
    State()
        : copier(false)
    {
    }
    // The package's picture folder, and the one the pictures come from.
    QString target;
    std::optional<QString> pictures;
    // Why nothing is copied.
    QString failure;
    // Apart, so that a copy stays where it is while more are handed over.
    std::deque<FolderCopy> copies;
    FolderCopier copier;
};

SharedMethods::PackagePictureCopy::PackagePictureCopy(const QString& packagePath)
    : m_state(std::make_unique<State>())
{
    m_state->target = QDir(packagePath).filePath(QLatin1String(PictureFolders::attachmentPicturesFolderName));
    if (QFileInfo(m_state->target).isSymLink() || !QDir().mkpath(m_state->target))
        m_state->failure = QStringLiteral("cannot make the folder ") + m_state->target;
    m_state->pictures = PictureFolders::attachmentPicturesFolderURL();
}

SharedMethods::PackagePictureCopy::~PackagePictureCopy() = default;

void SharedMethods::PackagePictureCopy::add(const QString& folderName)
{
    if (!m_state->failure.isEmpty())
        return;
    FolderCopy& folder = m_state->copies.emplace_back();
    const std::optional<QString> source
        = m_state->pictures ? pictureFolderPath(*m_state->pictures, folderName, folder) : std::nullopt;
    const std::optional<QString> copy = pictureFolderPath(m_state->target, folderName, folder);
    if (!source || !copy) {
        refuse(folder, folderName);
        return;
    }
    const QFileInfo sourceInfo(*source);
    if (sourceInfo.isSymLink() || !sourceInfo.isDir()) {
        folder.lines.append(
            QStringLiteral("Skipping picture folder %1: it is not in the picture folder").arg(folderName));
        return;
    }
    folder.source = *source;
    folder.target = *copy;
    // What an earlier export left there goes, so that the folder ends as complete as its source.
    folder.replace = true;
    m_state->copier.hand(&folder);
}

bool SharedMethods::PackagePictureCopy::finish(
    QString* error, const std::function<void(qint64 copied, qint64 total)>& progress)
{
    const qint64 total = m_state->copier.handed();
    m_state->copier.finish([&](qint64 copied) {
        if (progress)
            progress(copied, total);
    });
    if (!m_state->failure.isEmpty()) {
        *error = m_state->failure;
        return false;
    }
    // The lines of the folders up to the first that failed, in their order.
    for (const FolderCopy& copy : std::as_const(m_state->copies)) {
        say(copy);
        if (!copy.error.isEmpty()) {
            *error = copy.error;
            return false;
        }
    }
    // Told again before the folder's own wait on the disk, which takes a while of its own.
    if (progress)
        progress(total, total);
    if (total > 0 && !syncFolder(m_state->target)) {
        *error = QStringLiteral("cannot write the pictures to the disk: ") + qt_error_string();
        return false;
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
