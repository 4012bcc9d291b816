#pragma once

#include "Platform/widgets/ReadOnlyAccessibleText.h"
#include "Platform/widgets/ReusableItemAccessible.h"

class ListItemCellView;

// A card as assistive technology sees it: a list item named by the card's title line, its state
// in the description, its notes as read-only text, selectable, expandable when its notes run
// past one line, with its notes editor and buttons as children. The cell names it afresh for
// every card it shows.
class ListItemCellAccessible : public ReusableItemAccessible, public ReadOnlyAccessibleText
{
public:
    explicit ListItemCellAccessible(ListItemCellView* cell);

    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    using ReadOnlyAccessibleText::text;
    using ReusableItemAccessible::text;

protected:
    // The notes, read only (the notes editor among the children has a caret and selection).
    QString readableText() const override;

private:
    ListItemCellView* cell() const;
};
