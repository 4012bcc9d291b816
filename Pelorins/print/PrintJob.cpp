#include "Pelorins/print/PrintJob.h"

#include "Pelorins/print/PrintInfo.h"
#include "Pelorins/print/PrintPanelPresenter.h"
#include "Pelorins/print/PrinterCatalog.h"
#include "Platform/widgets/AlertPresenter.h"
#include "Platform/widgets/FilePanelPresenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>
#include <climits>
#include <cstdio>
#include <unistd.h>

namespace {

// A point is a device pixel: the pages are drawn in points, as on screen.
constexpr int pointsPerInch = 72;

// Whether the file's name is longer than its folder takes, in the bytes the file system counts.
bool isNameTooLong(const QString& path)
{
    const QFileInfo file(path);
    long longest = ::pathconf(QFile::encodeName(file.absolutePath()).constData(), _PC_NAME_MAX);
    if (longest <= 0)
        longest = NAME_MAX;
    return QFile::encodeName(file.fileName()).size() > longest;
}

} // namespace

PrintJob::PrintJob(PrintServices services, QWidget* parent)
    : m_services(services)
    , m_parent(parent)
{
}

bool PrintJob::run(int pageCount, const PageDrawer& drawPage)
{
    if (pageCount <= 0)
        return false;
    const PrintInfo& info = m_services.printInfo;
    const QString printerName = info.printerName();
    const bool pdf = PrinterCatalog::isPdf(printerName);
    if (!pdf && !info.catalog().hasPrinter(printerName)) {
        alert(QStringLiteral("The printer “%1” is not available.").arg(printerName),
            QStringLiteral("Choose another printer in Print Setup."));
        return false;
    }
    if (!(info.paperSize().width() > 0) || !(info.paperSize().height() > 0)) {
        alert(QStringLiteral("The paper of the printer “%1” has no size.").arg(printerName),
            QStringLiteral("Choose another paper in Print Setup."));
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    QString path;
    // A PDF is written beside the file chosen and put in its place once whole: a crash or a kill
    // while it is written leaves the file that was there, never one cut short.
    QTemporaryFile written;
    if (pdf) {
        const QStringList types {QStringLiteral("pdf")};
        const std::optional<QString> chosen
            = m_services.filePanels.runSavePanel({types, QStringLiteral("saveAsPDF")}, m_parent);
        if (!chosen)
            return false;
        path = FilePanelPresenter::withAllowedType(*chosen, types);
        const QFileInfo target(path);
        // Named apart from the file chosen, so that a name as long as the folder takes is written too.
        written.setFileTemplate(target.absoluteDir().filePath(QStringLiteral(".pelorins-XXXXXX.pdf")));
        printer.setOutputFormat(QPrinter::PdfFormat);
    } else {
        printer.setPrinterName(printerName);
    }
    printer.setResolution(pointsPerInch);
    printer.setFullPage(true);
    QPageLayout layout(info.paper(), info.orientation(), QMarginsF(), QPageLayout::Point);
    layout.setMinimumMargins(QMarginsF());
    printer.setPageLayout(layout);
    printer.setFromTo(1, pageCount);
    if (!pdf && !m_services.printPanels.runPrintPanel(printer, m_parent))
        return false;

    const QString failure = pdf ? QStringLiteral("The PDF file “%1” could not be written.").arg(path)
                                : QStringLiteral("The printer “%1” could not print.").arg(printerName);
    // A file that cannot be made is told before anything is drawn, rather than found by the
    // painter, which says so on the console first. A file already there stays as it is until the
    // new one is whole.
    if (pdf) {
        if (isNameTooLong(path)) {
            alert(failure, QStringLiteral("Its name is longer than the folder allows. Choose a shorter name."));
            return false;
        }
        if (!written.open()) {
            alert(failure, QStringLiteral("Choose a folder you can write to."));
            return false;
        }
        written.close();
        printer.setOutputFileName(written.fileName());
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        alert(failure, pdf ? QStringLiteral("Choose a folder you can write to.") : QString());
        return false;
    }
    const double toDevice = double(printer.resolution()) / pointsPerInch;
    bool complete = true;
    for (int number = 1; number <= pageCount && complete; ++number) {
        if (number > 1 && !printer.newPage()) {
            complete = false;
            break;
        }
        painter.save();
        painter.scale(toDevice, toDevice);
        drawPage(painter, number);
        painter.restore();
    }
    const bool ended = painter.end();
    if (!complete || !ended || printer.printerState() == QPrinter::Error || (pdf && !putInPlace(written, path))) {
        alert(failure, QString());
        return false;
    }
    return true;
}

bool PrintJob::putInPlace(QTemporaryFile& written, const QString& path)
{
    // The file takes the place of the one chosen as a whole, with that one's permissions, or
    // those of a new file for one not there before.
    const QFileInfo before(path);
    const QFileDevice::Permissions permissions = before.exists()
        ? before.permissions()
        : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    written.setPermissions(permissions);
    if (std::rename(QFile::encodeName(written.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    written.setAutoRemove(false);
    return true;
}

void PrintJob::alert(const QString& message, const QString& information)
{
    m_services.alerts.runModal(
        {message, information, {QStringLiteral("OK")}, AlertPresenter::Style::Warning}, m_parent);
}
