#pragma once

#include "Platform/widgets/WidgetAccessible.h"

class NotesTextView;
class QTextCursor;

// A card's notes editor as assistive technology sees it: editable text named "Notes", read and
// changed through its document. Every range asked for is cut to the text: Qt's text edit moved its
// cursor to positions past the end, printed a warning and answered nothing. Lines are the lines as
// laid out, as a screen reader reads them; an offset or point maps through the editor's zoom.
class NotesTextViewAccessible : public WidgetAccessible,
                                public QAccessibleTextInterface,
                                public QAccessibleEditableTextInterface
{
public:
    explicit NotesTextViewAccessible(NotesTextView* editor);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(
        int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const override;
    QString textAfterOffset(
        int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const override;
    QString textAtOffset(
        int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    NotesTextView* editor() const;
    int clamped(int offset) const;
    // A cursor selecting from `startOffset` to `endOffset`, both cut to the text.
    QTextCursor cursorFor(int startOffset, int endOffset) const;
    // Where the laid-out line holding `offset` starts and ends.
    std::pair<int, int> lineRange(int offset) const;
    // The laid-out line at `offset`, the one before or the one after it (`step` 0, -1, 1).
    QString line(int offset, int step, int* startOffset, int* endOffset) const;
};
