#pragma once

#include <QAccessibleInterface>

// A text that assistive technology can read but not edit, with no caret or selection of its own
// (a card's notes as the card tells them: its editor has those). A range that runs past either
// end is cut to the text.
class ReadOnlyAccessibleText : public QAccessibleTextInterface
{
public:
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override { }
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override { }
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

protected:
    virtual QString readableText() const = 0;
};
