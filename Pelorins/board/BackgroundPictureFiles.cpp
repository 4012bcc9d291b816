/*
 * Checks, reads, copies and deletes the custom picture files that boards name in `bgImage`.
 * `openPicture` is the one check shared by `refusal` and `readCovering`. It uses a reader that
 * decides the format from the file's bytes and caps what it may allocate, and accepts only PNG or
 * JPEG with a non-empty size of at most `maximumPixels`. `readCovering` decodes straight to the
 * size `coverSize` works out. `copyIn` streams the file into a QSaveFile, so a partial copy never
 * takes the target's place. `removeCustomPicture` deletes a file only when no other board in the
 * same context names it.
 */
#include "Pelorins/board/BackgroundPictureFiles.h"

#include "Pelorins/board/BackgroundArtwork.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/PictureFolders.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <cmath>

namespace {

// Room for the largest allowed picture at four bytes a pixel, in the reader's megabytes.
constexpr int allocationLimitMegabytes = int(BackgroundPictureFiles::maximumPixels * 4 / (1024 * 1024)) + 1;

// A reader of the file that knows its format from its contents, whatever its name says.
bool openPicture(QImageReader& reader, const QString& path, QString* why)
{
    reader.setFileName(path);
    reader.setDecideFormatFromContent(true);
    // The cap comes to 382 MB: 100,000,000 pixels at 4 bytes each is about 381.5 MB, which
    // truncates to 381, plus one.
    reader.setAllocationLimit(allocationLimitMegabytes);
    // The format comes from the file's header, so JPEG bytes in a file named ".png" pass, while a
    // renamed text file fails here.
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg") {
        *why = QStringLiteral("not a PNG or JPEG picture");
        return false;
    }
    const QSize size = reader.size();
    if (size.isEmpty()) {
        *why = QStringLiteral("no picture size");
        return false;
    }
    // Multiplying in 64 bits keeps a large picture from overflowing int. For example, 20000 ×
    // 20000 = 400,000,000, which is refused.
    if (qint64(size.width()) * size.height() > BackgroundPictureFiles::maximumPixels) {
        *why = QStringLiteral("more than 100 megapixels");
        return false;
    }
    return true;
}

} // namespace

const QStringList BackgroundPictureFiles::allowedFileTypes {
    QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("jpg")};

std::optional<QString> BackgroundPictureFiles::pathOf(const QString& bgImage)
{
    // Empty names and built-in names (those `pictureNumber` recognises) have no file.
    if (bgImage.isEmpty() || BackgroundArtwork::pictureNumber(bgImage))
        return std::nullopt;
    const std::optional<QString> folder = PictureFolders::picturesFolderURL();
    return folder ? PictureFolders::existingFilePath(*folder, bgImage) : std::nullopt;
}

QString BackgroundPictureFiles::refusal(const QString& path)
{
    const QFileInfo file(path);
    // The cheap file checks come first, so a file over 64 MB is refused without ever being opened
    // as a picture.
    if (!file.exists())
        return QStringLiteral("the file is gone");
    if (!file.isFile() || !file.isReadable())
        return QStringLiteral("the file cannot be read");
    if (file.size() > maximumFileBytes)
        return QStringLiteral("the file is larger than 64 MB");
    QImageReader reader;
    QString why;
    if (!openPicture(reader, path, &why))
        return QStringLiteral("the file is ") + why;
    return {};
}

QImage BackgroundPictureFiles::readCovering(const QString& path, const QSize& area)
{
    // The size limit is checked here as well, so `readCovering` does not depend on `refusal`
    // having run. An empty area gives a null image.
    if (QFileInfo(path).size() > maximumFileBytes || area.isEmpty())
        return {};
    QImageReader reader;
    QString why;
    if (!openPicture(reader, path, &why))
        return {};
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // A picture turned by its orientation tag covers with its sides swapped.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    QSize scaled = coverSize(size, area);
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        scaled.transpose();
    reader.setScaledSize(scaled);
    return reader.read();
}

QSize BackgroundPictureFiles::coverSize(const QSize& size, const QSize& area)
{
    // A picture with no size gets the area itself.
    if (size.isEmpty())
        return area;
    // The larger of the two ratios makes both sides reach the area. For example, 1000×500 into
    // 800×800 gives ratios 0.8 and 1.6, so 1.6 is used and the result is 1600×800. The 1e-9 stops
    // a rounding error from lifting an exact side one pixel, and the `max(1, …)` keeps every side
    // at least one pixel.
    const double scale = std::max(double(area.width()) / size.width(), double(area.height()) / size.height());
    return QSize(std::max(1, int(std::ceil(size.width() * scale - 1e-9))),
        std::max(1, int(std::ceil(size.height() * scale - 1e-9))));
}

std::optional<QString> BackgroundPictureFiles::copyIn(const QString& source, const QString& fileName, QString* error)
{
    const std::optional<QString> folder = PictureFolders::picturesFolderURL();
    if (!folder) {
        *error = QStringLiteral("the pictures folder cannot be made");
        return std::nullopt;
    }
    if (!PictureFolders::isFileName(fileName)) {
        *error = QStringLiteral("the name ") + fileName + QStringLiteral(" is not a file name");
        return std::nullopt;
    }
    const QString destination = *folder + QLatin1Char('/') + fileName;
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        *error = input.errorString();
        return std::nullopt;
    }
    // The copy is written beside its place and renamed over it only once it is whole.
    QSaveFile output(destination);
    if (!output.open(QIODevice::WriteOnly)) {
        *error = output.errorString();
        return std::nullopt;
    }
    // The file is copied 1 MB (1 << 20 bytes) at a time. A short write stops the loop, and a read
    // error also ends it with an empty chunk, which is checked next.
    QByteArray chunk;
    while (!(chunk = input.read(1 << 20)).isEmpty()) {
        if (output.write(chunk) != chunk.size())
            break;
    }
    // Left uncommitted, the temporary file goes with `output`.
    if (input.error() != QFileDevice::NoError) {
        *error = input.errorString();
        return std::nullopt;
    }
    // Commit puts the copy in place, replacing any file of that name. A failed write makes it fail
    // too.
    if (!output.commit()) {
        *error = output.errorString();
        return std::nullopt;
    }
    // Returns the full path of the copy.
    return destination;
}

void BackgroundPictureFiles::removeCustomPicture(const Kanban& board, const QString& bgImage)
{
    const std::optional<QString> path = pathOf(bgImage);
    if (!path)
        return;
    // A board with no context skips the sharing check, and its file is deleted.
    if (ManagedObjectContext* context = board.managedObjectContext()) {
        // Every Kanban in the context is fetched; if any other board names the same file, the file
        // is kept.
        for (const Kanban* other : context->fetchAs<Kanban>(FetchRequest(QStringLiteral("Kanban")))) {
            if (other != &board && other->bgImage() == bgImage)
                return;
        }
    }
    QFile file(*path);
    // A failed deletion is only logged; the caller never hears of it.
    if (!file.remove())
        ConsoleLog::write(QStringLiteral("error removing existing picture ") + file.errorString());
}
