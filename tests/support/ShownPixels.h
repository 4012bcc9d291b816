#pragma once

#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

// What the window shows of a widget now: the pixels it has put on the screen, not a paint made for
// the picture, so that what a repaint of some places left can be told from a paint of it whole.
inline QImage shownPixels(QWidget* widget)
{
    QWidget* window = widget->window();
    const QImage screen = window->screen()->grabWindow(window->winId()).toImage();
    return screen.copy(QRect(widget->mapTo(window, QPoint()), widget->size()));
}
