#pragma once

#include "Pelorins/print/PrintPanelPresenter.h"

// The desktop's print dialog, for a printer: it offers no printing to a file of its own.
class DialogPrintPanelPresenter : public PrintPanelPresenter
{
public:
    bool runPrintPanel(QPrinter& printer, QWidget* parent) override;
};
