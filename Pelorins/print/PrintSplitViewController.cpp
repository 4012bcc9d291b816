/*
 * Joins the preview on the left and the set-up pane on the right in one splitter, and is the
 * delegate of both. It holds the item scale, 0.75 until the pane sets it, and re-lays the
 * preview's pages when the scale changes. It relays the end of zooming to the pane and enables
 * printing only while there is at least one page. print() runs a PrintJob that renders the
 * preview's pages and holds the preview's layout until the job finishes. Destroying the window
 * cancels a job that is still running.
 */
#include "Pelorins/print/PrintSplitViewController.h"

#include "Pelorins/print/PrintJob.h"
#include "Pelorins/print/PrintPreviewView.h"
#include "Pelorins/print/PrintPreviewViewController.h"
#include "Pelorins/print/PrintSetupViewController.h"

#include <QPainter>

PrintSplitViewController::PrintSplitViewController(PrintServices services, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent)
    , m_services(services)
    , m_preview(new PrintPreviewViewController(services.printInfo, this))
    , m_setup(new PrintSetupViewController(services.printInfo, this))
{
    setWindowTitle(QStringLiteral("Print Setup"));
    addWidget(m_preview);
    addWidget(m_setup);
    // Extra width goes to the preview; the set-up pane keeps its size.
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
    setCollapsible(0, false);
    setCollapsible(1, false);
    // The pane answers with its first scale, which reaches the preview before any board does.
    m_setup->setDelegate(this);
    // make() sets the board after this line, so setKanban picks up m_itemScale.
    m_preview->setPrintInfoDelegate(this);
    PrintPreviewView* preview = m_preview->previewView();
    connect(preview, &PrintPreviewView::magnificationEnded, m_setup, &PrintSetupViewController::viewZoomChanged);
    connect(preview, &PrintPreviewView::pagesChanged, m_setup,
        [this, preview] { m_setup->setPrintingPossible(preview->pageCount() > 0); });
    // The signal reports only changes, so the starting state is set here.
    m_setup->setPrintingPossible(preview->pageCount() > 0);
    resize(1100, 760);
}

PrintSplitViewController::~PrintSplitViewController()
{
    if (m_job)
        m_job->cancel();
}

PrintSplitViewController* PrintSplitViewController::make(PrintServices services, Kanban* kanban)
{
    auto* window = new PrintSplitViewController(services);
    // Closing deletes the window, and the destructor then cancels any running job.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->m_preview->setKanban(kanban);
    return window;
}

void PrintSplitViewController::setItemScale(double scale)
{
    m_itemScale = scale;
    PrintPreviewView* preview = m_preview->previewView();
    preview->setItemScale(scale);
    // Only the scale changed, so the existing pages are laid out again rather than rebuilt.
    preview->layoutPages();
}

double PrintSplitViewController::magnification() const
{
    return m_preview->previewView()->magnification();
}

void PrintSplitViewController::setMagnification(double magnification)
{
    m_preview->previewView()->setMagnification(magnification);
}

bool PrintSplitViewController::print(PrintInfo& printInfo)
{
    // A second print while one runs is refused and leaves the running job in place.
    if (m_job && m_job->isRunning())
        return false;
    PrintPreviewView* preview = m_preview->previewView();
    PrintServices services = m_services;
    PrintServices withInfo {printInfo, services.filePanels, services.printPanels, services.alerts};
    // Replacing m_job destroys the previous, finished job.
    m_job = std::make_unique<PrintJob>(withInfo, window());
    connect(m_job.get(), &PrintJob::finished, this, [this, preview](bool printed) {
        preview->setLayoutHeld(false);
        m_preview->printOperationDidRun(printed);
        emit printFinished(printed);
    });
    int first = 0;
    int count = 0;
    preview->knowsPageRange(first, count);
    // The pages printed are those shown when printing began: the board's changes meanwhile wait.
    preview->setLayoutHeld(true);
    // When count is 0, start() is never called and nothing is printed. A page number with no page
    // draws nothing.
    const bool started = count > 0 && m_job->start(count, [preview](QPainter& painter, int number) {
        if (const PrintablePageBox* page = preview->page(number))
            preview->renderPage(painter, *page, false);
    });
    if (!started) {
        // A job that did not start still releases the hold and reports failure.
        preview->setLayoutHeld(false);
        m_preview->printOperationDidRun(false);
    }
    return started;
}
