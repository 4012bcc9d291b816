#pragma once

#include <QtGlobal>

class QTextDocument;
class QTextLayout;

// The arithmetic the notes' layout shares with Qt's own, for laying lines out and drawing them.
namespace NotesLayoutMetrics {

// Qt's layout counts in 64ths of a pixel and drops what is finer: lines land on the same pixels
// only with the same arithmetic.
using Fixed = int;

Fixed fixed(qreal value);
qreal real(Fixed value);
Fixed rounded(Fixed value);

// The root frame: where lines start and end across, where the first one starts down, and what
// the frame adds around the lines.
struct Frame
{
    Fixed left = 0;
    Fixed right = 0;
    Fixed top = 0;
    Fixed bottom = 0;
    Fixed leftMargin = 0;
    Fixed rightMargin = 0;
    Fixed marginWidth = 0;
    Fixed contentsWidth = 0;
};

Frame rootFrame(const QTextDocument& document);

// How many characters of its block the lines laid out hold, from the block's start.
int laidOutLength(const QTextLayout& lines);

} // namespace NotesLayoutMetrics
