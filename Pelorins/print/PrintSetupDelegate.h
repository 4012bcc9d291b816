#pragma once

#include "Pelorins/print/PrintInfoDelegate.h"

class PrintInfo;
class QWidget;

// What the set-up pane asks of the print window beyond the scale and the zoom.
class PrintSetupDelegate : public PrintInfoDelegate
{
public:
    // Begins printing the preview's pages with the settings; false when cancelled or failed
    // before any page was drawn.
    virtual bool print(PrintInfo& printInfo) = 0;
    // The window's view, which Done closes.
    virtual QWidget* view() = 0;
};
