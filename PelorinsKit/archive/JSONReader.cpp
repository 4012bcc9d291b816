#include "PelorinsKit/archive/JSONReader.h"

#include "PelorinsKit/archive/NodePlan.h"
#include "PelorinsKit/archive/NoteRuns.h"
#include "PelorinsKit/archive/NoteStyleSets.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStringDecoder>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

JSONReader::JSONReader(ManagedObjectContext* managedObjectContext)
    : m_managedObjectContext(managedObjectContext)
{
    ConsoleLog::write(QStringLiteral("JSONReader date formatter set"));
}

QList<ManagedObject*> JSONReader::makeObjectsFromArrayOf(const QJsonArray& dictionaryObjects, QString* error)
{
    if (!m_managedObjectContext)
        return refused(QStringLiteral("no store is loaded"), error);
    const NodePlan plan = NodePlan::fromArray(dictionaryObjects, m_managedObjectContext->model());
    return build(plan, error);
}

QList<ManagedObject*> JSONReader::refused(const QString& refusal, QString* error)
{
    ConsoleLog::write(QStringLiteral("Refused JSON nodes: ") + refusal);
    if (error)
        *error = refusal;
    return {};
}

namespace {

QString tooLargeArchive()
{
    return QStringLiteral("the archive is larger than %1 bytes").arg(JSONReader::maximumArchiveBytes);
}

bool isRegularFile(int descriptor)
{
    struct stat status
    {
    };
    return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

// Opens an archive file for reading, refusing anything but a regular file (a FIFO would block
// the reader for good, a device may never end) and one over the limit.
bool openArchive(QFile& file, QString* error)
{
    const QFileInfo target(file.fileName());
    if (target.exists() && !target.isFile()) {
        *error = QStringLiteral("the archive is not a regular file");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    // Checked again on what was opened, in case the path changed meanwhile. The program's own
    // resources (the example projects) have no descriptor and are regular by nature.
    if (file.handle() >= 0 && !isRegularFile(file.handle())) {
        *error = QStringLiteral("the archive is not a regular file");
        return false;
    }
    if (file.size() > JSONReader::maximumArchiveBytes) {
        *error = tooLargeArchive();
        return false;
    }
    return true;
}

} // namespace

std::optional<QByteArray> JSONReader::readArchiveFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!openArchive(file, error))
        return std::nullopt;
    // A file that grows while it is read is cut off just past the limit.
    QByteArray data = file.read(maximumArchiveBytes + 1);
    if (data.size() > maximumArchiveBytes) {
        *error = tooLargeArchive();
        return std::nullopt;
    }
    return data;
}

namespace {

// Archive text as UTF-8: text in UTF-16 or UTF-32 with a byte order mark is converted, a UTF-8
// byte order mark dropped. Nothing when the text cannot be converted.
std::optional<QByteArray> utf8Text(const QByteArray& data)
{
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(data);
    if (!encoding)
        return data;
    if (*encoding == QStringConverter::Utf8)
        return data.mid(3);
    QStringDecoder decode(*encoding);
    const QString decoded = decode(data);
    if (decode.hasError())
        return std::nullopt;
    return decoded.toUtf8();
}

std::optional<QJsonArray> archiveDocument(const QByteArray& text, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (document.isNull()) {
        *error = QStringLiteral("the archive cannot be read as JSON: %1 at byte %2")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isArray()) {
        *error = QStringLiteral("the archive is not a JSON array");
        return std::nullopt;
    }
    return document.array();
}

// The plan of archive text in UTF-8 read through QJsonDocument.
std::optional<NodePlan> documentPlan(const QByteArray& text, const ManagedObjectModel& model, QString* error)
{
    const std::optional<QJsonArray> nodes = archiveDocument(text, error);
    if (!nodes)
        return std::nullopt;
    return NodePlan::fromArray(*nodes, model);
}

const QString unreadableText = QStringLiteral("the archive is not readable text");

} // namespace

bool JSONReader::passesArchiveRules(const NodePlan& plan, const ManagedObjectModel& model,
    const QHash<QString, ManagedObject*>& importedObjects, QString* error)
{
    *error = plan.misplacedTopLevelNode();
    return error->isEmpty() && plan.check(model, importedObjects, error);
}

std::optional<NodePlan> JSONReader::archivePlan(const QByteArray& data, const ManagedObjectModel& model, QString* error)
{
    const std::optional<QByteArray> text = utf8Text(data);
    if (!text) {
        *error = unreadableText;
        return std::nullopt;
    }
    bool needsDocument = false;
    std::optional<NodePlan> plan = NodePlan::fromText(*text, model, error, &needsDocument);
    if (needsDocument)
        return documentPlan(*text, model, error);
    return plan;
}

QList<ManagedObject*> JSONReader::makeObjectsFromArchiveData(const QByteArray& data, QString* error)
{
    if (!m_managedObjectContext)
        return refused(QStringLiteral("no store is loaded"), error);
    QString refusal;
    const std::optional<NodePlan> plan = archivePlan(data, m_managedObjectContext->model(), &refusal);
    if (!plan)
        return refused(refusal, error);
    return makeObjectsFromArchive(*plan, error);
}

std::optional<NodePlan> JSONReader::checkedArchiveFile(
    const QString& path, const ManagedObjectModel& model, QString* error, bool* unreadable)
{
    std::optional<NodePlan> plan = archiveFilePlan(path, model, error, unreadable);
    const QHash<QString, ManagedObject*> noneMadeYet;
    if (!plan || !passesArchiveRules(*plan, model, noneMadeYet, error))
        return std::nullopt;
    return plan;
}

std::optional<NodePlan> JSONReader::archiveFilePlan(
    const QString& path, const ManagedObjectModel& model, QString* error, bool* unreadable)
{
    *unreadable = true;
    QFile file(path);
    if (!openArchive(file, error))
        return std::nullopt;
    char head[4];
    const qint64 peeked = file.peek(head, sizeof head);
    const std::optional<QStringConverter::Encoding> encoding
        = QStringConverter::encodingForData(QByteArrayView(head, std::max<qint64>(peeked, 0)));
    // Text that is not UTF-8 is converted whole, and the document form reads text whole.
    const auto whole = [&](bool asDocument) -> std::optional<NodePlan> {
        file.close();
        const std::optional<QByteArray> data = readArchiveFile(path, error);
        if (!data)
            return std::nullopt;
        *unreadable = false;
        if (!asDocument)
            return archivePlan(*data, model, error);
        const std::optional<QByteArray> text = utf8Text(*data);
        if (!text) {
            *error = unreadableText;
            return std::nullopt;
        }
        return documentPlan(*text, model, error);
    };
    if (encoding && *encoding != QStringConverter::Utf8)
        return whole(false);
    // A UTF-8 byte order mark is dropped; the limit counts it.
    const qint64 textStart = encoding ? 3 : 0;
    if (std::optional<NodePlan> plan = archiveFilePlanInParts(file, textStart, model)) {
        *unreadable = false;
        return plan;
    }
    qint64 total = encoding ? file.skip(3) : 0;
    bool failed = false;
    bool tooLarge = false;
    const NodePlan::Source source = [&](char* buffer, qsizetype size) -> qsizetype {
        const qint64 read = file.read(buffer, size);
        total += std::max<qint64>(read, 0);
        // A file that grows while it is read is cut off just past the limit.
        failed = read < 0;
        tooLarge = total > maximumArchiveBytes;
        return failed || tooLarge ? -1 : qsizetype(read);
    };
    bool needsDocument = false;
    std::optional<NodePlan> plan = NodePlan::fromSource(source, file.size(), model, error, &needsDocument);
    if (failed || tooLarge) {
        *error = tooLarge ? tooLargeArchive() : file.errorString();
        return std::nullopt;
    }
    if (needsDocument)
        return whole(true);
    *unreadable = false;
    return plan;
}

std::optional<NodePlan> JSONReader::archiveFilePlanInParts(
    QFile& file, qint64 textStart, const ManagedObjectModel& model)
{
    // The program's own resources have no descriptor; they are small.
    const int descriptor = file.handle();
    if (descriptor < 0)
        return std::nullopt;
    const NodePlan::PositionedSource source
        = [descriptor, textStart](qint64 offset, char* buffer, qsizetype size) -> qsizetype {
        const qint64 at = textStart + offset;
        ssize_t read = 0;
        do
            read = pread(descriptor, buffer, size_t(size), off_t(at));
        while (read < 0 && errno == EINTR);
        // A file grown past the limit while it is read is read whole, and refused as too large.
        if (read < 0 || at + read > maximumArchiveBytes)
            return -1;
        return qsizetype(read);
    };
    return NodePlan::fromPositionedSource(source, file.size() - textStart, model);
}

QList<ManagedObject*> JSONReader::makeObjectsFromArchiveFile(const QString& path, QString* error, bool* unreadable)
{
    if (!m_managedObjectContext)
        return refused(QStringLiteral("no store is loaded"), error);
    QString refusal;
    bool fileUnreadable = false;
    const std::optional<NodePlan> plan
        = archiveFilePlan(path, m_managedObjectContext->model(), &refusal, &fileUnreadable);
    if (unreadable)
        *unreadable = fileUnreadable;
    if (fileUnreadable) {
        if (error)
            *error = refusal;
        return {};
    }
    if (!plan)
        return refused(refusal, error);
    return makeObjectsFromArchive(*plan, error);
}

std::optional<AttributedString> JSONReader::attributedStringFrom(const QJsonObject& dict, bool* clipped)
{
    NoteStyleSets styles;
    return NoteRuns::notesFrom(dict, styles, clipped);
}
