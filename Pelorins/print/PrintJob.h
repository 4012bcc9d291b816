#pragma once

#include "Pelorins/print/PrintServices.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;
class QTemporaryFile;
class QWidget;

// Prints pages with the shared settings: full page, no margins, the chosen paper and
// orientation. "Save as PDF" first asks where to save, another printer shows the print dialog.
// Pages are drawn in points, 1 to `pageCount` in order. A printer that is gone, a paper without
// a size or a file that cannot be written ends the job with an alert naming it. A PDF takes the
// place of the file chosen only once it is written whole.
//
// Started, a job draws its pages a few at a time at the event loop's turns, so that the window
// goes on answering; a long one shows its progress with a Cancel button. Cancelled, or deleted
// before its end, it prints nothing and leaves the file chosen as it was.
class PrintJob : public QObject
{
    Q_OBJECT

public:
    using PageDrawer = std::function<void(QPainter& painter, int pageNumber)>;

    PrintJob(PrintServices services, QWidget* parent);
    ~PrintJob() override;

    // Asks where to print and begins: false when cancelled or failed before a page was drawn;
    // true when the pages are on their way, and finished() tells how they ended.
    bool start(int pageCount, PageDrawer drawPage);
    // Prints every page before it returns: true when every page was printed.
    bool run(int pageCount, const PageDrawer& drawPage);

    bool isRunning() const { return bool(m_painter); }
    // The pages drawn so far.
    int pagesDrawn() const { return m_drawn; }
    // The progress shown while the pages are drawn, once the job has taken long enough to show it.
    QProgressDialog* progress() const { return m_progress; }
    // Stops drawing: nothing is printed, and finished() says false.
    void cancel();

signals:
    // Every page printed, or not: cancelled or failed.
    void finished(bool printed);

private:
    bool begin(int pageCount);
    // Draws pages until they are all drawn or the turn has taken `budget` milliseconds.
    void drawPages(qint64 budget);
    void drawLater();
    // Ends the document and puts it in place; false, with an alert, when a page or that failed.
    bool end();
    // Lets go of the printer and the file, and of the file too when it was not put in place.
    void release();
    void finish(bool printed);
    void showProgress();
    void alert(const QString& message, const QString& information);
    // Puts the PDF written beside the file chosen in its place.
    static bool putInPlace(QTemporaryFile& written, const QString& path);

    PrintServices m_services;
    QPointer<QWidget> m_parent;
    PageDrawer m_drawPage;
    int m_pageCount = 0;
    int m_drawn = 0;
    bool m_pdf = false;
    QString m_path;
    QString m_failure;
    std::unique_ptr<QTemporaryFile> m_written;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter;
    QElapsedTimer m_clock;
    QPointer<QProgressDialog> m_progress;
    bool m_drawScheduled = false;
};
