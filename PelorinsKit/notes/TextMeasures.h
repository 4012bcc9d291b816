#pragma once

#include "PelorinsKit/notes/AttributedString.h"
#include "PelorinsKit/notes/TextAttachment.h"

#include <QSizeF>
#include <optional>

// How far down heightToFit lays text out: the most of its notes a card shows.
inline constexpr qreal heightToFitContainer = 2000;

// The height the text needs when laid out at `width`, with 10 pixels of padding on each side:
// the laid-out height plus 10, never less than 30. Layout stops at 2000 pixels, so the answer is
// at most 2010, and only the text that shows is laid out. Pictures scale down to fit the width; link cards take their fixed size.
qreal heightToFit(const AttributedString& text, qreal width);

// The height heightToFit() gives every text that starts with `firstLines` (the lines of a text
// from its start) when they reach below the 2000 pixels it lays out; none when they do not.
std::optional<qreal> heightToFitStart(const AttributedString& firstLines, qreal width);

// The size heightToFit() gives an attachment of text laid out at `width`: a link card its fixed
// size, a picture its own scaled down to fit, any other file its icon's.
QSizeF heightToFitAttachmentSize(const TextAttachment& attachment, qreal width);
