#pragma once

#include "Pelorins/board/MacKanbanColumnsViewController.h"
#include "Pelorins/shell/MainWindowAssembly.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

// Calls `painted` once a paint pass of the board view has ended, after `armed` says it may: the
// moment a launched program shows its board.
class BoardPaintWatch : public QObject
{
public:
    BoardPaintWatch(MainWindowAssembly& assembly, std::function<bool()> armed, std::function<void()> painted)
        : m_assembly(assembly)
        , m_armed(std::move(armed))
        , m_painted(std::move(painted))
    {
        qApp->installEventFilter(this);
    }

    void rearm(std::function<bool()> armed, std::function<void()> painted)
    {
        m_armed = std::move(armed);
        m_painted = std::move(painted);
        m_seen = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || m_seen || !m_painted)
            return false;
        MacKanbanColumnsViewController* board = m_assembly.board();
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!board || !widget || (widget != board && !board->isAncestorOf(widget)) || !m_armed())
            return false;
        // The pass paints every dirty widget of the window before the event loop goes on.
        m_seen = true;
        QTimer::singleShot(0, this, [this] {
            if (auto painted = std::exchange(m_painted, {}))
                painted();
        });
        return false;
    }

private:
    MainWindowAssembly& m_assembly;
    std::function<bool()> m_armed;
    std::function<void()> m_painted;
    bool m_seen = false;
};
