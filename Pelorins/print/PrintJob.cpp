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
#include <QProgressDialog>
#include <QTemporaryFile>
#include <QTimer>
#include <climits>
#include <cstdio>
#include <limits>
#include <unistd.h>

namespace {

// A point is a device pixel: the pages are drawn in points, as on screen.
constexpr int pointsPerInch = 72;
// Pages are drawn for this long at a turn, well inside what a key may wait.
constexpr qint64 turnMilliseconds = 30;
// A job that takes longer shows its progress.
constexpr qint64 progressAfterMilliseconds = 300;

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

PrintJob::~PrintJob()
{
    // A job let go of before its end prints nothing: the PDF begun goes with its file.
    if (isRunning()) {
        m_printer->abort();
        m_painter->end();
    }
    delete m_progress;
}

bool PrintJob::start(int pageCount, PageDrawer drawPage)
{
    if (isRunning() || !begin(pageCount))
        return false;
    m_drawPage = std::move(drawPage);
    m_clock.start();
    drawLater();
    return true;
}

bool PrintJob::run(int pageCount, const PageDrawer& drawPage)
{
    if (isRunning() || !begin(pageCount))
        return false;
    m_drawPage = drawPage;
    drawPages(std::numeric_limits<qint64>::max());
    const bool printed = end();
    release();
    return printed;
}

void PrintJob::cancel()
{
    if (!isRunning())
        return;
    m_printer->abort();
    m_painter->end();
    finish(false);
}

bool PrintJob::begin(int pageCount)
{
    if (pageCount <= 0)
        return false;
    const PrintInfo& info = m_services.printInfo;
    const QString printerName = info.printerName();
    m_pdf = PrinterCatalog::isPdf(printerName);
    if (!m_pdf && !info.catalog().hasPrinter(printerName)) {
        alert(QStringLiteral("The printer “%1” is not available.").arg(printerName),
            QStringLiteral("Choose another printer in Print Setup."));
        return false;
    }
    if (!(info.paperSize().width() > 0) || !(info.paperSize().height() > 0)) {
        alert(QStringLiteral("The paper of the printer “%1” has no size.").arg(printerName),
            QStringLiteral("Choose another paper in Print Setup."));
        return false;
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // A PDF is written beside the file chosen and put in its place once whole: a crash or a kill
    // while it is written leaves the file that was there, never one cut short.
    auto written = std::make_unique<QTemporaryFile>();
    if (m_pdf) {
        const QStringList types {QStringLiteral("pdf")};
        const std::optional<QString> chosen
            = m_services.filePanels.runSavePanel({types, QStringLiteral("saveAsPDF")}, m_parent);
        if (!chosen)
            return false;
        m_path = FilePanelPresenter::withAllowedType(*chosen, types);
        const QFileInfo target(m_path);
        // Named apart from the file chosen, so that a name as long as the folder takes is written too.
        written->setFileTemplate(target.absoluteDir().filePath(QStringLiteral(".pelorins-XXXXXX.pdf")));
        printer->setOutputFormat(QPrinter::PdfFormat);
    } else {
        printer->setPrinterName(printerName);
    }
    printer->setResolution(pointsPerInch);
    printer->setFullPage(true);
    QPageLayout layout(info.paper(), info.orientation(), QMarginsF(), QPageLayout::Point);
    layout.setMinimumMargins(QMarginsF());
    printer->setPageLayout(layout);
    printer->setFromTo(1, pageCount);
    if (!m_pdf && !m_services.printPanels.runPrintPanel(*printer, m_parent))
        return false;

    m_failure = m_pdf ? QStringLiteral("The PDF file “%1” could not be written.").arg(m_path)
                      : QStringLiteral("The printer “%1” could not print.").arg(printerName);
    // A file that cannot be made is told before anything is drawn, rather than found by the
    // painter, which says so on the console first. A file already there stays as it is until the
    // new one is whole.
    if (m_pdf) {
        if (isNameTooLong(m_path)) {
            alert(m_failure, QStringLiteral("Its name is longer than the folder allows. Choose a shorter name."));
            return false;
        }
        if (!written->open()) {
            alert(m_failure, QStringLiteral("Choose a folder you can write to."));
            return false;
        }
        written->close();
        printer->setOutputFileName(written->fileName());
    }
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(printer.get())) {
        alert(m_failure, m_pdf ? QStringLiteral("Choose a folder you can write to.") : QString());
        return false;
    }
    m_pageCount = pageCount;
    m_drawn = 0;
    m_written = std::move(written);
    m_printer = std::move(printer);
    m_painter = std::move(painter);
    return true;
}

void PrintJob::drawPages(qint64 budget)
{
    QElapsedTimer turn;
    turn.start();
    const double toDevice = double(m_printer->resolution()) / pointsPerInch;
    while (m_drawn < m_pageCount && turn.elapsed() < budget) {
        if (m_drawn > 0 && !m_printer->newPage())
            return;
        m_painter->save();
        m_painter->scale(toDevice, toDevice);
        m_drawPage(*m_painter, m_drawn + 1);
        m_painter->restore();
        ++m_drawn;
    }
}

void PrintJob::drawLater()
{
    if (m_drawScheduled)
        return;
    m_drawScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_drawScheduled = false;
        if (!isRunning())
            return;
        const int before = m_drawn;
        drawPages(turnMilliseconds);
        // A page that cannot be begun ends the job.
        if (m_drawn > before && m_drawn < m_pageCount) {
            // The progress of a modal dialog lets events through, which may end the job.
            const QPointer<PrintJob> alive(this);
            showProgress();
            if (alive && isRunning())
                drawLater();
            return;
        }
        finish(end());
    });
}

bool PrintJob::end()
{
    const bool ended = m_painter->end();
    if (m_drawn < m_pageCount || !ended || m_printer->printerState() == QPrinter::Error || (m_pdf && !putInPlace(*m_written, m_path))) {
        alert(m_failure, QString());
        return false;
    }
    return true;
}

void PrintJob::release()
{
    m_painter.reset();
    m_printer.reset();
    m_written.reset();
    m_drawPage = nullptr;
    if (m_progress)
        m_progress->deleteLater();
}

void PrintJob::finish(bool printed)
{
    release();
    emit finished(printed);
}

void PrintJob::showProgress()
{
    if (m_progress) {
        m_progress->setValue(m_drawn);
        return;
    }
    if (m_clock.elapsed() < progressAfterMilliseconds)
        return;
    const QString label = m_pdf ? QStringLiteral("Writing the PDF file “%1”…").arg(QFileInfo(m_path).fileName())
                                : QStringLiteral("Printing to “%1”…").arg(m_services.printInfo.printerName());
    m_progress = new QProgressDialog(label, QStringLiteral("Cancel"), 0, m_pageCount, m_parent);
    m_progress->setWindowTitle(m_pdf ? QStringLiteral("Save as PDF") : QStringLiteral("Print"));
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setAutoReset(false);
    m_progress->setAutoClose(false);
    m_progress->setMinimumDuration(0);
    connect(m_progress, &QProgressDialog::canceled, this, &PrintJob::cancel);
    m_progress->show();
    m_progress->setValue(m_drawn);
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
