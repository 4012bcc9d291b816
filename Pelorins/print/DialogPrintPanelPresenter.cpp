#include "Pelorins/print/DialogPrintPanelPresenter.h"

#include <QPrintDialog>

bool DialogPrintPanelPresenter::runPrintPanel(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    // Printing to a file is Print Setup's own Save as PDF, through the program's file panel: the
    // dialog's own would read the files it lists (see NameOnlyFileIconProvider).
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    return dialog.exec() == QDialog::Accepted;
}
