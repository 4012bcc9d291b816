#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class CoreDataManager;

// Housekeeping of the picture folders: bringing in the pictures of an imported package, and
// removing the folders and records of pictures that no card uses any more.
class SharedMethods
{
public:
    explicit SharedMethods(CoreDataManager& coreDataManager);
    virtual ~SharedMethods() = default;
    SharedMethods(const SharedMethods&) = delete;
    SharedMethods& operator=(const SharedMethods&) = delete;

    CoreDataManager& coreDataManager() const { return m_coreDataManager; }

    // Copies each picture folder of the package's "pictureAttachments" folder into the picture
    // folder. Only real folders named by a UUID are copied, and of them only regular files: each
    // entry skipped gets a console line, and a folder is made only when a file goes into it. A
    // folder that is already there is left as it is.
    virtual void copyImageAttachmentsToAttachmentsFolder(const QString& urlOfDocumentToImport);
    // The same copy begun at once on threads of its own, and waited for on the disk there, so
    // that an import makes and saves its objects meanwhile: finish() (or the destructor) waits
    // for it and says its console lines.
    class PackagePictureImport
    {
    public:
        explicit PackagePictureImport(const QString& urlOfDocumentToImport);
        // Waits for the copy.
        ~PackagePictureImport();
        PackagePictureImport(const PackagePictureImport&) = delete;
        PackagePictureImport& operator=(const PackagePictureImport&) = delete;

        // Waits for every folder, then says the console lines in the folders' order. Once.
        void finish();
        // Waits for every folder, then removes those the copy made: an import stopped brings no
        // pictures in. Folders that were there before stay.
        void takeBack();

    private:
        struct State;
        std::unique_ptr<State> m_state;
    };
    // Copies picture folders into the package's "pictureAttachments" folder, made when missing,
    // each whole: a folder of that name in the package already is replaced. Names that are no
    // picture folder's, and folders missing from the picture folder, are skipped with a console
    // line; links are never followed. Each folder is handed over as an archive's writer first
    // meets it and copied at once on threads of the copy's own, so that the copying overlaps the
    // writing.
    class PackagePictureCopy
    {
    public:
        // Makes the package's "pictureAttachments" folder when missing; when it cannot, or a
        // link stands in its place, nothing is copied and finish() says why.
        explicit PackagePictureCopy(const QString& packagePath);
        // Waits for the folders handed over.
        ~PackagePictureCopy();
        PackagePictureCopy(const PackagePictureCopy&) = delete;
        PackagePictureCopy& operator=(const PackagePictureCopy&) = delete;

        // Any thread but the copy's own; one at a time.
        void add(const QString& folderName);
        // Waits for every folder handed over, telling `progress` now and then how many are
        // copied (and once more before the copies' wait on the disk), and says the folders'
        // console lines in their order. False, with the reason, when the package's folder could
        // not be made or a folder could not be copied.
        bool finish(QString* error, const std::function<void(qint64 copied, qint64 total)>& progress = {});

    private:
        struct State;
        std::unique_ptr<State> m_state;
    };
    // Deletes the picture records that no card refers to, with their folders. A record whose
    // folder cannot be removed stays, to be tried again next time. The context is not saved.
    virtual void cleanUpImageAttachments();

private:
    CoreDataManager& m_coreDataManager;
};
