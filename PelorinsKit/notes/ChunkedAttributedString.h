#pragma once

#include "PelorinsKit/notes/AttributedString.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <utility>

// Rich text kept in pieces of a few thousand characters each. An edit moves and copies only the
// pieces it touches, and copies of the text share every piece until one of them changes it: a
// keystroke in notes of megabytes costs what its piece costs, however much text lies behind it
// and whoever holds a copy. The whole text is put together only when asked for.
class ChunkedAttributedString
{
public:
    // Pieces are cut to this length, and one that grows to twice it is cut again.
    static constexpr int pieceLength = 4096;

    ChunkedAttributedString() = default;
    explicit ChunkedAttributedString(const AttributedString& text);

    int length() const { return m_length; }
    AttributedString attributedString() const;
    AttributedString attributedSubstring(TextRange range) const;
    QString substring(TextRange range) const;
    // The text of the range in stretches that end at line feeds (the last may end at the range's
    // end), in order: read in place but for a line two pieces share, which is put together.
    void forEachLines(TextRange range, const std::function<void(QStringView lines)>& visit) const;

    // As AttributedString's: the new characters keep exactly the attributes they carry.
    void replaceCharacters(TextRange range, const AttributedString& text);
    // As AttributedString's: ranges in text order and apart from each other.
    void setAttributes(const QList<std::pair<TextRange, QVariantMap>>& ranges);

    // Characters the last edit copied or moved in the pieces it touched.
    int charactersTouchedByLastEdit() const { return m_touched; }

private:
    TextRange clipped(TextRange range) const;
    // Calls `visit` for each piece that `range` (clipped) covers, in order, with the part of it
    // covered, in the piece's own positions, and whether that part ends the range.
    void forEachPart(TextRange range,
        const std::function<void(const AttributedString& piece, TextRange part, bool last)>& visit) const;
    // The piece holding `position` and where it starts; a position at the end of a piece is in
    // that piece, so text typed at the end of one grows it rather than the next.
    std::pair<qsizetype, int> pieceAt(int position) const;
    // The text cut into pieces of pieceLength, in one walk over its runs.
    static QList<AttributedString> cut(const AttributedString& text);
    // Cuts the piece into pieces of pieceLength when it has grown to twice that, joins it to the
    // next when both are small, and drops it when empty.
    void rebalance(qsizetype piece);

    QList<AttributedString> m_pieces;
    int m_length = 0;
    int m_touched = 0;
};
