#pragma once

#include "Platform/widgets/ReadingOrderAccessible.h"

class KanbanColumnContainerView;

// A column as assistive technology reads it: a group named after the list it shows (the stage,
// or the board in the single column), read from its header down through its cards, and
// selected while the stage is chosen, when it holds the keyboard.
class KanbanColumnContainerAccessible : public ReadingOrderAccessible
{
public:
    explicit KanbanColumnContainerAccessible(KanbanColumnContainerView* container);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

private:
    KanbanColumnContainerView* container() const;
};
