#pragma once

#include <QEvent>
#include <QHash>
#include <QObject>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

// What each watched widget's paint event painted into: a widget drawn through a picture of its
// own at every paint paints into another device than the widget it lies in.
class PaintDevices : public QObject
{
public:
    QHash<QObject*, QPaintDevice*> devices;

    void watch(std::initializer_list<QWidget*> widgets)
    {
        for (QWidget* widget : widgets)
            widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            QPainter painter(static_cast<QWidget*>(watched));
            devices.insert(watched, painter.paintEngine()->paintDevice());
        }
        return false;
    }
};
