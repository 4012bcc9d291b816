#pragma once

#include "Pelorins/print/PrintServices.h"
#include "Pelorins/print/PrintSetupDelegate.h"

#include <QSplitter>
#include <memory>

class Kanban;
class PrintJob;
class PrintPreviewViewController;
class PrintSetupViewController;

// The print set-up window: the preview of the board's pages on the left, the set-up pane on the
// right. It carries the scale of cards on paper between the two and runs the print job.
class PrintSplitViewController : public QSplitter, public PrintSetupDelegate
{
    Q_OBJECT

public:
    explicit PrintSplitViewController(PrintServices services, QWidget* parent = nullptr);
    // A print under way when the window goes prints nothing.
    ~PrintSplitViewController() override;

    // The window for a board, laid out and ready to show.
    static PrintSplitViewController* make(PrintServices services, Kanban* kanban);

    PrintPreviewViewController* previewViewController() const { return m_preview; }
    PrintSetupViewController* setupViewController() const { return m_setup; }

    // PrintSetupDelegate
    double itemScale() const override { return m_itemScale; }
    void setItemScale(double scale) override;
    double magnification() const override;
    void setMagnification(double magnification) override;
    bool print(PrintInfo& printInfo) override;
    QWidget* view() override { return this; }

    // The print under way, or the last one; none before the first.
    PrintJob* printJob() const { return m_job.get(); }

signals:
    // A print begun by print() ended: every page printed, or not.
    void printFinished(bool printed);

private:
    PrintServices m_services;
    double m_itemScale = 0.75;
    PrintPreviewViewController* m_preview;
    PrintSetupViewController* m_setup;
    std::unique_ptr<PrintJob> m_job;
};
