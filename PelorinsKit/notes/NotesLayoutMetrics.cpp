/*
 * Converts between pixels and the 64ths of a pixel Qt's layout counts in, rounds those to whole
 * pixels, and works out the root frame's edges and widths from its format and the page width.
 */
#include "PelorinsKit/notes/NotesLayoutMetrics.h"

#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>

namespace NotesLayoutMetrics {

Fixed fixed(qreal value)
{
    // The conversion to int drops the fraction: 1.01 pixels gives 64.
    return Fixed(value * 64);
}

qreal real(Fixed value)
{
    return value / qreal(64);
}

Fixed rounded(Fixed value)
{
    // Adding half a pixel and clearing the low six bits rounds to the nearest pixel: 95 gives 64
    // and 96 gives 128.
    return (value + 32) & -64;
}

Frame rootFrame(const QTextDocument& document)
{
    const QTextFrameFormat format = document.rootFrame()->frameFormat();
    const Fixed border = rounded(fixed(format.border()));
    const Fixed padding = rounded(fixed(format.padding()));
    Frame frame;
    frame.leftMargin = rounded(fixed(format.leftMargin()));
    frame.rightMargin = rounded(fixed(format.rightMargin()));
    frame.top = rounded(fixed(format.topMargin())) + border + padding;
    frame.bottom = rounded(fixed(format.bottomMargin())) + border + padding;
    frame.marginWidth = 2 * (border + padding) + frame.leftMargin + frame.rightMargin;
    frame.contentsWidth
        = fixed(format.width().value(std::max(qreal(0), document.pageSize().width()))) - frame.marginWidth;
    frame.left = frame.leftMargin + border + padding;
    frame.right = frame.left + frame.contentsWidth;
    return frame;
}

int laidOutLength(const QTextLayout& lines)
{
    if (lines.lineCount() == 0)
        return 0;
    const QTextLine last = lines.lineAt(lines.lineCount() - 1);
    // A block's lines follow one another from its start, so the last line's end is the count; no
    // lines give 0.
    return last.textStart() + last.textLength();
}

} // namespace NotesLayoutMetrics
