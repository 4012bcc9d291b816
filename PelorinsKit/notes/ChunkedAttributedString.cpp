/*
 * Keeps a rich text as a list of AttributedString pieces plus their total length, so that an edit
 * works on one or a few pieces instead of the whole text. cut() builds the pieces. forEachPart()
 * maps a range of the whole text onto the pieces it covers, for every reader. pieceAt() finds
 * where an edit starts. replaceCharacters() puts all the new text into the first piece, trims the
 * pieces after it, then lets rebalance() cut, join or drop that piece. m_length must equal the sum
 * of the piece lengths, and each edit resets m_touched before it counts.
 */
#include "PelorinsKit/notes/ChunkedAttributedString.h"

#include <algorithm>

ChunkedAttributedString::ChunkedAttributedString(const AttributedString& text)
    : m_pieces(cut(text))
    , m_length(text.length())
{
}

QList<AttributedString> ChunkedAttributedString::cut(const AttributedString& text)
{
    QList<AttributedString> pieces;
    if (text.isEmpty())
        return pieces;
    // Every piece but the last comes out exactly pieceLength long, so this is the piece count:
    // 9000 characters give 4096, 4096 and 808, three pieces.
    pieces.reserve(text.length() / pieceLength + 1);
    pieces.append(AttributedString());
    const QStringView string(text.string());
    // Runs are copied part by part. A run longer than the room left in the current piece carries
    // on in a fresh piece, so one run may span pieces.
    text.enumerateAttributes(TextRange {0, text.length()}, [&](const QVariantMap& attributes, TextRange run) {
        for (int at = run.location; at < run.end();) {
            if (pieces.last().length() == pieceLength)
                pieces.append(AttributedString());
            const int part = std::min(run.end() - at, pieceLength - pieces.last().length());
            pieces.last().append(string.mid(at, part), attributes);
            at += part;
        }
    });
    return pieces;
}

AttributedString ChunkedAttributedString::attributedString() const
{
    return attributedSubstring(TextRange {0, m_length});
}

TextRange ChunkedAttributedString::clipped(TextRange range) const
{
    const int start = std::clamp(range.location, 0, m_length);
    const int end = std::clamp(range.end(), start, m_length);
    return TextRange {start, end - start};
}

void ChunkedAttributedString::forEachPart(
    TextRange range, const std::function<void(const AttributedString& piece, TextRange part, bool last)>& visit) const
{
    range = clipped(range);
    int start = 0;
    for (const AttributedString& piece : m_pieces) {
        const int end = start + piece.length();
        const int from = std::max(start, range.location);
        const int to = std::min(end, range.end());
        if (from < to)
            visit(piece, TextRange {from - start, to - from}, to == range.end());
        // The walk stops at the piece that holds the range's end, so an empty range visits
        // nothing.
        if (end >= range.end())
            break;
        start = end;
    }
}

AttributedString ChunkedAttributedString::attributedSubstring(TextRange range) const
{
    QList<AttributedString> parts;
    forEachPart(range, [&](const AttributedString& piece, TextRange part, bool) {
        // A part that covers its whole piece is appended as it is, without cutting a substring.
        parts.append(part.length == piece.length() ? piece : piece.attributedSubstring(part));
    });
    return AttributedString::joined(parts);
}

QString ChunkedAttributedString::substring(TextRange range) const
{
    QString text;
    text.reserve(clipped(range).length);
    forEachPart(range, [&](const AttributedString& piece, TextRange part, bool) {
        text.append(QStringView(piece.string()).mid(part.location, part.length));
    });
    return text;
}

void ChunkedAttributedString::forEachLines(TextRange range, const std::function<void(QStringView lines)>& visit) const
{
    // The start of a line the piece before ended in.
    QString carried;
    forEachPart(range, [&](const AttributedString& piece, TextRange covered, bool last) {
        QStringView part = QStringView(piece.string()).mid(covered.location, covered.length);
        const qsizetype firstBreak = part.indexOf(QLatin1Char('\n'));
        // A line carried from earlier pieces is finished at this part's first line feed: a part
        // "x\nab" followed by a part "cd\nef" visits "x\n", then "abcd\n".
        if (!carried.isEmpty() && firstBreak >= 0) {
            carried += part.left(firstBreak + 1);
            visit(carried);
            carried.clear();
            part = part.mid(firstBreak + 1);
        }
        // The last part is visited to its end even without a line feed; any other part keeps what
        // follows its last line feed, to be carried on.
        const qsizetype lastBreak = !last ? part.lastIndexOf(QLatin1Char('\n')) : part.size() - 1;
        // While a carried line finds no line feed here, the whole part joins it.
        if (!carried.isEmpty() || lastBreak < 0) {
            carried += part;
        } else {
            visit(part.left(lastBreak + 1));
            carried = part.mid(lastBreak + 1).toString();
        }
    });
    if (!carried.isEmpty())
        visit(carried);
}

std::pair<qsizetype, int> ChunkedAttributedString::pieceAt(int position) const
{
    int start = 0;
    for (qsizetype i = 0; i < m_pieces.size(); ++i) {
        const int end = start + m_pieces.at(i).length();
        if (position <= end)
            return {i, start};
        start = end;
    }
    // A position past every piece falls in the last one. With no pieces this answers index -1,
    // which replaceCharacters() avoids by adding an empty piece first.
    return {m_pieces.size() - 1, start - (m_pieces.isEmpty() ? 0 : m_pieces.last().length())};
}

void ChunkedAttributedString::replaceCharacters(TextRange range, const AttributedString& text)
{
    range = clipped(range);
    m_touched = 0;
    // An edit that neither removes nor inserts changes nothing and reports no characters touched.
    if (range.length == 0 && text.isEmpty())
        return;
    if (m_pieces.isEmpty())
        m_pieces.append(AttributedString());
    const auto [first, firstStart] = pieceAt(range.location);
    AttributedString& piece = m_pieces[first];
    const int local = range.location - firstStart;
    // All the new text goes into this piece. When the range starts at the piece's end, inFirst is
    // 0 and all deletion falls on later pieces. With pieces of 4096 and 4096 and a range {4000,
    // 200}, 96 characters go here and 104 from the front of the next piece.
    const int inFirst = std::min(range.length, piece.length() - local);
    piece.replaceCharacters(TextRange {local, inFirst}, text);
    m_touched = piece.length();
    // What the range takes of the pieces after it.
    for (int left = range.length - inFirst; left > 0;) {
        AttributedString& next = m_pieces[first + 1];
        if (next.length() <= left) {
            left -= next.length();
            m_pieces.removeAt(first + 1);
            continue;
        }
        next.deleteCharacters(TextRange {0, left});
        m_touched += next.length();
        left = 0;
    }
    m_length += text.length() - range.length;
    // Only the piece that took the new text is rebalanced, so a paste of 9000 characters is cut
    // back into pieces here.
    rebalance(first);
}

void ChunkedAttributedString::rebalance(qsizetype piece)
{
    const int length = m_pieces.at(piece).length();
    // A piece of 8192 characters or more is cut into full pieces: the first replaces it and the
    // rest are inserted after it, in order.
    if (length >= 2 * pieceLength) {
        const QList<AttributedString> pieces = cut(m_pieces.at(piece));
        m_pieces.replace(piece, pieces.first());
        m_pieces.insert(piece + 1, pieces.size() - 1, AttributedString());
        std::copy(pieces.cbegin() + 1, pieces.cend(), m_pieces.begin() + piece + 1);
        return;
    }
    if (length == 0) {
        m_pieces.removeAt(piece);
        return;
    }
    // Pieces of at least half pieceLength stay as they are. A smaller one joins the next piece,
    // else the one before, only when the two sum to at most pieceLength: 100 with a next piece of
    // 4000 makes 4100, so the previous piece is tried.
    if (length >= pieceLength / 2)
        return;
    // Small pieces join a neighbour while the two fit in one.
    if (piece + 1 < m_pieces.size() && length + m_pieces.at(piece + 1).length() <= pieceLength) {
        m_pieces[piece].append(m_pieces.at(piece + 1));
        m_pieces.removeAt(piece + 1);
    } else if (piece > 0 && length + m_pieces.at(piece - 1).length() <= pieceLength) {
        m_pieces[piece - 1].append(m_pieces.at(piece));
        m_pieces.removeAt(piece);
    }
}

void ChunkedAttributedString::setAttributes(const QList<std::pair<TextRange, QVariantMap>>& ranges)
{
    m_touched = 0;
    // Each piece takes the parts of the ranges that fall in it, in one pass over its runs.
    QList<std::pair<TextRange, QVariantMap>> parts;
    qsizetype piece = 0;
    int start = 0;
    // Hands the current piece all its parts in one setAttributes() call and counts its characters
    // as touched.
    const auto flush = [&] {
        if (parts.isEmpty())
            return;
        m_pieces[piece].setAttributes(parts);
        m_touched += m_pieces.at(piece).length();
        parts.clear();
    };
    for (const auto& [each, attributes] : ranges) {
        const TextRange range = clipped(each);
        for (int at = range.location; at < range.end();) {
            // Ranges must come in text order, because the piece index only moves forward, flushing
            // each piece as it is left; empty pieces are passed over.
            while (at >= start + m_pieces.at(piece).length()) {
                flush();
                start += m_pieces.at(piece).length();
                ++piece;
            }
            // A range that crosses a piece boundary is split: {4000, 200} over two pieces of 4096
            // gives {4000, 96} in the first and {0, 104} in the second.
            const int to = std::min(range.end(), start + m_pieces.at(piece).length());
            parts.append({TextRange {at - start, to - at}, attributes});
            at = to;
        }
    }
    flush();
}
