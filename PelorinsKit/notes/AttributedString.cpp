/*
 * Stores text as a QString plus a list of runs, each a length and an attribute map. The runs cover
 * the text in order, their lengths add up to its length, and equal neighbours are mostly merged.
 * Single-range edits go through editAttributes, which splits runs at the range ends, edits the
 * runs between and merges equal neighbours back. Character replacement and setting many ranges
 * rebuild only a window of runs around the change and move it into place. Adding many ranges,
 * replacingAll, fromRuns and joined build a whole new run list. Queries walk the runs from the
 * start.
 */
#include "PelorinsKit/notes/AttributedString.h"

#include "PelorinsKit/notes/AttributeKey.h"

#include <QHash>

#include <algorithm>

namespace {

// The five characters that end a line: line feed, carriage return, next line, line separator and
// paragraph separator.
bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

} // namespace

AttributedString::AttributedString(const QString& text, const QVariantMap& attributes)
    : m_text(text)
{
    // Empty text has no runs, so its attributes are dropped.
    if (!m_text.isEmpty())
        m_runs.append(Run{length(), attributes});
}

AttributedString AttributedString::withAttachment(const TextAttachment& attachment)
{
    return AttributedString(QString(attachmentCharacter),
                            QVariantMap{{AttributeKey::attachment, QVariant::fromValue(attachment)}});
}

// Each line gets its range without the terminator and with it. Example: a, CR, LF, b gives
// {0,1},{0,3} and {3,1},{3,1}. A final terminator starts no empty line, and empty text gives no
// lines.
QList<AttributedString::Line> AttributedString::lines(const QString& text)
{
    QList<Line> result;
    const int size = int(text.size());
    int start = 0;
    while (start < size) {
        int end = start;
        while (end < size && !isLineTerminator(text.at(end)))
            ++end;
        int next = end;
        if (next < size) {
            // A carriage return followed by a line feed is one terminator of two characters.
            const bool crlf = text.at(next) == u'\r' && next + 1 < size && text.at(next + 1) == u'\n';
            next += crlf ? 2 : 1;
        }
        result.append(Line{{start, end - start}, {start, next - start}});
        start = next;
    }
    return result;
}

QVariantMap AttributedString::attributes(int index, TextRange* effectiveRange) const
{
    // Out of range, an empty text included, gives an empty map and an empty range at the index
    // clamped into the text.
    if (index < 0 || index >= length()) {
        if (effectiveRange)
            *effectiveRange = TextRange{std::clamp(index, 0, length()), 0};
        return {};
    }
    // Runs are walked from the first, so the cost grows with the runs before the index.
    int start = 0;
    for (const Run& run : m_runs) {
        if (index < start + run.length) {
            if (effectiveRange)
                *effectiveRange = TextRange{start, run.length};
            return run.attributes;
        }
        start += run.length;
    }
    return {};
}

QVariant AttributedString::attribute(const QString& key, int index, TextRange* effectiveRange) const
{
    if (index < 0 || index >= length()) {
        if (effectiveRange)
            *effectiveRange = TextRange{std::clamp(index, 0, length()), 0};
        return {};
    }
    qsizetype found = 0;
    int foundStart = 0;
    // Finds the run holding the index and remembers where it starts.
    for (int start = 0; found < m_runs.size(); start += m_runs.at(found).length, ++found) {
        if (index < start + m_runs.at(found).length) {
            foundStart = start;
            break;
        }
    }
    const QVariant value = m_runs.at(found).attributes.value(key);
    if (effectiveRange) {
        int start = foundStart;
        int end = foundStart + m_runs.at(found).length;
        // The effective range grows over neighbouring runs with the same value for this key alone,
        // whatever else they hold. Example: runs of 3 with bold and a=1, 2 with a=1, and 4 with
        // a=2 give, for a at index 4, the range {0,5}.
        for (qsizetype i = found - 1; i >= 0 && m_runs.at(i).attributes.value(key) == value; --i)
            start -= m_runs.at(i).length;
        for (qsizetype i = found + 1; i < m_runs.size() && m_runs.at(i).attributes.value(key) == value; ++i)
            end += m_runs.at(i).length;
        *effectiveRange = TextRange{start, end - start};
    }
    return value;
}

void AttributedString::enumerateAttributes(TextRange range, const RunVisitor& visit) const
{
    const TextRange clip = clipped(range);
    int start = 0;
    for (const Run& run : m_runs) {
        const int end = start + run.length;
        const int from = std::max(start, clip.location);
        const int to = std::min(end, clip.end());
        if (from < to)
            visit(run.attributes, TextRange{from, to - from});
        // Once a run reaches the clip's end, no later run can overlap it.
        if (end >= clip.end())
            break;
        start = end;
    }
}

void AttributedString::enumerateAttribute(const QString& key, TextRange range, const AttributeVisitor& visit) const
{
    QVariant current;
    // A location of -1 marks that no run was seen yet.
    TextRange currentRange{-1, 0};
    enumerateAttributes(range, [&](const QVariantMap& attributes, TextRange runRange) {
        QVariant value = attributes.value(key);
        // Runs with equal values for the key are visited as one range, including runs where the
        // key is missing and the value is invalid.
        if (currentRange.location >= 0 && value == current) {
            currentRange.length += runRange.length;
            return;
        }
        if (currentRange.location >= 0)
            visit(current, currentRange);
        current = std::move(value);
        currentRange = runRange;
    });
    if (currentRange.location >= 0)
        visit(current, currentRange);
}

// The result's runs are the clipped parts of the runs, so they stay merged if these were.
AttributedString AttributedString::attributedSubstring(TextRange range) const
{
    const TextRange clip = clipped(range);
    AttributedString result;
    result.m_text = m_text.mid(clip.location, clip.length);
    enumerateAttributes(clip, [&](const QVariantMap& attributes, TextRange runRange) {
        result.m_runs.append(Run{runRange.length, attributes});
    });
    return result;
}

void AttributedString::setAttributes(const QVariantMap& attributes, TextRange range)
{
    // Replaces the whole attribute map of each run in the range, not just its keys.
    editAttributes(range, [&](QVariantMap& runAttributes) { runAttributes = attributes; });
}

// Each map replaces the attributes of its range. A range that is empty after clipping, or starts
// before the end of the one before, is skipped, so only sorted, non-overlapping ranges all take
// effect.
void AttributedString::setAttributes(const QList<std::pair<TextRange, QVariantMap>>& ranges)
{
    const auto firstRange = std::find_if(
        ranges.cbegin(), ranges.cend(), [this](const auto& each) { return clipped(each.first).length > 0; });
    if (firstRange == ranges.cend())
        return;
    // Only the runs from the one before the first range to the one after the last are made anew,
    // the runs on either side joining them as they would: a few ranges of a long text cost what
    // they touch, not what the text is long.
    qsizetype run = 0;
    int runStart = 0;
    const int firstLocation = clipped(firstRange->first).location;
    // Stops at the run holding the first range's start.
    while (run + 1 < m_runs.size() && runStart + m_runs.at(run).length <= firstLocation) {
        runStart += m_runs.at(run).length;
        ++run;
    }
    // Steps back one run so the first new run can merge with the one before it.
    if (run > 0) {
        --run;
        runStart -= m_runs.at(run).length;
    }
    const qsizetype firstRun = run;
    QList<Run> runs;
    const auto add = [&runs](int length, const QVariantMap& attributes) { appendRun(runs, length, attributes); };
    // The run at `position`, which starts at `runStart`.
    int position = runStart;
    // Copies the old attributes from `position` up to `end`, one piece per run, advancing `run` as
    // each run is passed.
    const auto copyTo = [&](int end) {
        while (position < end) {
            const int runEnd = runStart + m_runs.at(run).length;
            const int to = std::min(runEnd, end);
            add(to - position, m_runs.at(run).attributes);
            position = to;
            if (to == runEnd) {
                runStart = runEnd;
                ++run;
            }
        }
    };
    for (const auto& [range, attributes] : ranges) {
        const TextRange clip = clipped(range);
        if (clip.length == 0 || clip.location < position)
            continue;
        copyTo(clip.location);
        add(clip.length, attributes);
        // Moves `run` to the run holding the range's end, so copying carries on from there.
        while (runStart + m_runs.at(run).length <= clip.end() && run + 1 < m_runs.size()) {
            runStart += m_runs.at(run).length;
            ++run;
        }
        position = clip.end();
    }
    qsizetype endRun = m_runs.size();
    // With text left, copying goes on to the end of the run after the current one, so the last new
    // run can merge with what follows. The runs after that are kept, and endRun marks the first of
    // them.
    if (position < length()) {
        const int afterNext
            = runStart + m_runs.at(run).length + (run + 1 < m_runs.size() ? m_runs.at(run + 1).length : 0);
        copyTo(afterNext);
        endRun = run;
    }
    // The window from firstRun to endRun is resized in place and the new runs are moved in, so the
    // runs after it move once.
    const qsizetype replaced = endRun - firstRun;
    if (runs.size() > replaced)
        m_runs.insert(firstRun, runs.size() - replaced, Run {});
    else if (runs.size() < replaced)
        m_runs.remove(firstRun, replaced - runs.size());
    std::move(runs.begin(), runs.end(), m_runs.begin() + firstRun);
}

// True when applying the ranges as addAttributes does would change nothing. Every run overlapping
// a range must hold each of its valid values and lack each key whose value is invalid.
bool AttributedString::holdsAlready(const QList<std::pair<TextRange, QVariantMap>>& ranges) const
{
    const auto holds = [](const QVariantMap& run, const QVariantMap& added) {
        for (auto it = added.cbegin(); it != added.cend(); ++it) {
            const auto held = run.constFind(it.key());
            if (it.value().isValid() ? held == run.cend() || *held != it.value() : held != run.cend())
                return false;
        }
        return true;
    };
    qsizetype run = 0;
    int runStart = 0;
    int position = 0;
    for (const auto& [range, attributes] : ranges) {
        const TextRange clip = clipped(range);
        if (clip.length == 0 || clip.location < position)
            continue;
        // `run` only moves forward, as ranges starting before the previous one ended are skipped.
        while (run < m_runs.size() && runStart + m_runs.at(run).length <= clip.location)
            runStart += m_runs.at(run++).length;
        for (qsizetype over = run, start = runStart; over < m_runs.size() && start < clip.end();
             start += m_runs.at(over++).length) {
            if (!holds(m_runs.at(over).attributes, attributes))
                return false;
        }
        position = clip.end();
    }
    return true;
}

// Merges each range's map into the attributes beneath it, an invalid value removing its key, and
// rebuilds the whole run list.
void AttributedString::addAttributes(const QList<std::pair<TextRange, QVariantMap>>& ranges)
{
    // Styling text styled already (long notes put back in pieces) changes nothing: the runs are
    // kept, not made anew run by run.
    if (holdsAlready(ranges))
        return;
    QList<Run> runs;
    runs.reserve(m_runs.size() + 2 * ranges.size());
    // The run at `position`, which starts at `runStart`.
    qsizetype run = 0;
    int runStart = 0;
    int position = 0;
    // The attributes lately made, for the attributes of a run and a set added: the runs of long
    // notes share a few sets of attributes, each held once, and so do the sets made from them,
    // which then join their neighbours without a comparison of their values. Comparing and
    // making them anew for each of hundreds of thousands of runs cost most of a style given to
    // all of long notes.
    struct Made
    {
        QVariantMap from;
        const QVariantMap* added;
        QVariantMap made;
    };
    QList<Made> lately;
    // Reuses a recent result only when both maps share data with ones met before, or `added` is
    // the same object; an equal map held apart misses and is made again. At most eight results are
    // kept, the oldest dropped first.
    const auto madeFrom = [&lately](const QVariantMap& from, const QVariantMap* added) -> const QVariantMap& {
        // The sets added are told apart by their values: each range carries a set of its own,
        // mostly shared with the ranges before it.
        for (const Made& each : std::as_const(lately))
            if ((each.added == added || each.added->isSharedWith(*added)) && each.from.isSharedWith(from))
                return each.made;
        QVariantMap made = from;
        for (auto it = added->cbegin(); it != added->cend(); ++it) {
            if (it.value().isValid())
                made.insert(it.key(), it.value());
            else
                made.remove(it.key());
        }
        if (lately.size() == 8)
            lately.removeFirst();
        lately.append(Made {from, added, std::move(made)});
        // The reference points into `lately` and is read by append before madeFrom runs again.
        return lately.last().made;
    };
    // Whether two sets of attributes met lately were equal: a run and the one before it mostly
    // hold the same two sets as many runs before them, whose values were compared once.
    struct Compared
    {
        QVariantMap before;
        QVariantMap after;
        bool equal;
    };
    QList<Compared> compared;
    const auto append = [&](int length, const QVariantMap& attributes) {
        if (length <= 0)
            return;
        if (runs.isEmpty()) {
            runs.append(Run {length, attributes});
            return;
        }
        const QVariantMap& last = runs.last().attributes;
        // Maps sharing their data are equal without comparing values. Others are looked up among
        // the last eight pairs compared, and only then compared.
        bool equal = last.isSharedWith(attributes);
        if (!equal) {
            const auto met = std::find_if(compared.cbegin(), compared.cend(), [&](const Compared& each) {
                return each.before.isSharedWith(last) && each.after.isSharedWith(attributes);
            });
            if (met != compared.cend()) {
                equal = met->equal;
            } else {
                equal = last == attributes;
                if (compared.size() == 8)
                    compared.removeFirst();
                compared.append(Compared {last, attributes, equal});
            }
        }
        if (equal)
            runs.last().length += length;
        else
            runs.append(Run {length, attributes});
    };
    const auto copyTo = [&](int end, const QVariantMap* added) {
        while (position < end && run < m_runs.size()) {
            const int runEnd = runStart + m_runs.at(run).length;
            const int to = std::min(runEnd, end);
            if (!added)
                append(to - position, m_runs.at(run).attributes);
            else
                append(to - position, madeFrom(m_runs.at(run).attributes, added));
            position = to;
            if (to == runEnd) {
                runStart = runEnd;
                ++run;
            }
        }
    };
    for (const auto& [range, attributes] : ranges) {
        const TextRange clip = clipped(range);
        // Skips ranges the same way holdsAlready does, so both look at the same ranges.
        if (clip.length == 0 || clip.location < position)
            continue;
        copyTo(clip.location, nullptr);
        copyTo(clip.end(), &attributes);
    }
    // Everything after the last range is copied unchanged.
    copyTo(length(), nullptr);
    m_runs = std::move(runs);
}

void AttributedString::addAttribute(const QString& key, const QVariant& value, TextRange range)
{
    // An invalid value removes the key instead.
    if (!value.isValid()) {
        removeAttribute(key, range);
        return;
    }
    editAttributes(range, [&](QVariantMap& runAttributes) { runAttributes.insert(key, value); });
}

void AttributedString::addAttributes(const QVariantMap& attributes, TextRange range)
{
    editAttributes(range, [&](QVariantMap& runAttributes) {
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
            if (it.value().isValid())
                runAttributes.insert(it.key(), it.value());
            else
                runAttributes.remove(it.key());
        }
    });
}

void AttributedString::removeAttribute(const QString& key, TextRange range)
{
    editAttributes(range, [&](QVariantMap& runAttributes) { runAttributes.remove(key); });
}

void AttributedString::remove(const QStringList& attributes, TextRange range)
{
    // Each key is a separate pass, splitting and merging runs each time.
    for (const QString& key : attributes)
        removeAttribute(key, range);
}

// The new text takes the attributes of the first character replaced. For an insertion it takes
// those of the character before. At the start it takes those of the first character, or none if
// the text is empty. Example: inserting at 5 takes the attributes of index 4.
void AttributedString::replaceCharacters(TextRange range, const QString& text)
{
    const TextRange clip = clipped(range);
    QVariantMap inherited;
    if (clip.length > 0)
        inherited = attributes(clip.location);
    else if (clip.location > 0)
        inherited = attributes(clip.location - 1);
    else
        inherited = attributes(clip.location);
    replaceCharacters(clip, AttributedString(text, inherited));
}

void AttributedString::replaceCharacters(TextRange range, const AttributedString& text)
{
    const TextRange clip = clipped(range);
    // The runs from the one before the range to the one after it give way to their new form, in
    // one move of the runs behind them: a keystroke near the top of a long text moves them once.
    // Text is built by appending to its end: its last run is found without walking every run.
    const bool appending = clip.location >= length() && !m_runs.isEmpty();
    qsizetype first = appending ? m_runs.size() - 1 : 0;
    int firstStart = appending ? length() - m_runs.last().length : 0;
    // first becomes the run holding the range's start, or the count of runs when the range is at
    // the end.
    while (first < m_runs.size() && firstStart + m_runs.at(first).length <= clip.location) {
        firstStart += m_runs.at(first).length;
        ++first;
    }
    qsizetype last = first;
    int lastStart = firstStart;
    // last becomes the first run whose end reaches the range's end; for an empty range it stays
    // first.
    while (last < m_runs.size() && lastStart + m_runs.at(last).length < clip.end()) {
        lastStart += m_runs.at(last).length;
        ++last;
    }
    // [from, to) are the runs replaced: those the range touches and one neighbour on each side.
    const qsizetype from = std::max<qsizetype>(first - 1, 0);
    const qsizetype to = std::min(last + 2, m_runs.size());
    QList<Run> replacement;
    replacement.reserve(text.m_runs.size() + 4);
    const auto add = [&replacement](int length, const QVariantMap& attributes) {
        appendRun(replacement, length, attributes);
    };
    // Where run `from` starts: one run back when a neighbour before was taken.
    int start = from < first ? firstStart - m_runs.at(from).length : firstStart;
    for (qsizetype i = from; i < to; ++i) {
        const Run& run = m_runs.at(i);
        const int end = start + run.length;
        // The part of the run before the range, the new text where the range starts, and the part
        // after the range.
        add(std::min(end, clip.location) - start, run.attributes);
        // The new text goes into the run where the range starts. The last run of the window also
        // accepts a start at its end, so appending lands there. Example: one run of 5 and an
        // insertion at 5 give from 0 and to 1, and the text follows the 5 characters.
        if (start <= clip.location && clip.location < end + (i + 1 == to ? 1 : 0))
            for (const Run& inserted : text.m_runs)
                add(inserted.length, inserted.attributes);
        add(end - std::max(start, clip.end()), run.attributes);
        start = end;
    }
    // An empty window means the text had no runs, and the new runs stand alone.
    if (from == to)
        for (const Run& inserted : text.m_runs)
            add(inserted.length, inserted.attributes);
    // As in setAttributes, the window is resized in place and filled by moving.
    const qsizetype grown = replacement.size() - (to - from);
    if (grown > 0)
        m_runs.insert(from, grown, Run {});
    else if (grown < 0)
        m_runs.remove(from, -grown);
    std::move(replacement.begin(), replacement.end(), m_runs.begin() + from);
    // The characters are replaced after the runs, both by the same clipped range.
    m_text.replace(clip.location, clip.length, text.m_text);
}

void AttributedString::insert(const AttributedString& text, int index)
{
    replaceCharacters(TextRange{index, 0}, text);
}

void AttributedString::append(const AttributedString& text)
{
    replaceCharacters(TextRange{length(), 0}, text);
}

AttributedString AttributedString::joined(const QList<AttributedString>& parts)
{
    AttributedString whole;
    // Lengths and run counts are summed first so each list is reserved once.
    qsizetype length = 0;
    qsizetype runs = 0;
    for (const AttributedString& part : parts) {
        length += part.m_text.size();
        runs += part.m_runs.size();
    }
    whole.m_text.reserve(length);
    whole.m_runs.reserve(runs);
    for (const AttributedString& part : parts) {
        // Parts without runs have no text and are skipped.
        if (part.m_runs.isEmpty())
            continue;
        whole.m_text.append(part.m_text);
        // Runs inside a part are merged already: only where two parts meet can two be equal.
        appendRun(whole.m_runs, part.m_runs.first().length, part.m_runs.first().attributes);
        for (auto run = part.m_runs.cbegin() + 1; run != part.m_runs.cend(); ++run)
            whole.m_runs.append(*run);
    }
    return whole;
}

// Each pair of `runs` is a length and an index into `sets`. Text is taken in order; pieces past
// its end are empty and skipped.
AttributedString AttributedString::fromRuns(
    QStringView text, const QList<QVariantMap>& sets, const QList<std::pair<qsizetype, qsizetype>>& runs)
{
    AttributedString result;
    if (!text.isEmpty())
        result.m_text.reserve(text.size());
    // Equality of two sets is computed once per unordered pair of indices.
    QHash<std::pair<qsizetype, qsizetype>, bool> compared;
    qsizetype lastSet = -1;
    qsizetype position = 0;
    for (const auto& [length, set] : runs) {
        const QStringView part = text.mid(position, length);
        position += length;
        if (part.isEmpty())
            continue;
        result.m_text.append(part);
        // The same index counts as equal without comparing maps.
        bool equal = lastSet == set;
        if (!equal && lastSet >= 0) {
            const std::pair<qsizetype, qsizetype> pair {std::min(lastSet, set), std::max(lastSet, set)};
            auto known = compared.constFind(pair);
            if (known == compared.cend())
                known = compared.insert(pair, sets.at(lastSet) == sets.at(set));
            equal = *known;
        }
        if (equal)
            result.m_runs.last().length += int(part.size());
        else
            result.m_runs.append(Run {int(part.size()), sets.at(set)});
        lastSet = set;
    }
    return result;
}

void AttributedString::append(QStringView text, const QVariantMap& attributes)
{
    if (text.isEmpty())
        return;
    m_text.append(text);
    appendRun(m_runs, int(text.size()), attributes);
}

void AttributedString::deleteCharacters(TextRange range)
{
    replaceCharacters(range, AttributedString());
}

// Replaces `length` characters at each location with `text`. A location before the end of the last
// replacement, or one running past the text, is skipped, and a length of zero or less skips all.
// Example: abcdef with locations 1 and 4, length 2 and text X gives aXdX.
AttributedString AttributedString::replacingAll(const QList<int>& locations, int length, const QString& text) const
{
    AttributedString result;
    result.m_text.reserve(m_text.size() + locations.size() * std::max<qsizetype>(text.size() - length, 0));
    result.m_runs.reserve(m_runs.size());
    qsizetype run = 0;
    int runStart = 0;
    const auto runAt = [&](int position) {
        // Moves forward only, so positions asked for must not decrease, which rising locations
        // keep.
        while (runStart + m_runs.at(run).length <= position) {
            runStart += m_runs.at(run).length;
            ++run;
        }
    };
    // The run of this text the result's last run has its attributes from. Runs of this text are
    // merged already: a piece of the same run or of the next one is told apart without comparing
    // attributes.
    qsizetype lastFrom = -1;
    const auto add = [&](int count) {
        if (count <= 0)
            return;
        // A piece of the same source run merges with no comparison. The next source run differs,
        // as runs of this text are merged. Any other run is compared.
        const bool same = lastFrom == run
            || (lastFrom >= 0 && lastFrom + 1 != run && result.m_runs.last().attributes == m_runs.at(run).attributes);
        if (same)
            result.m_runs.last().length += count;
        else
            result.m_runs.append(Run {count, m_runs.at(run).attributes});
        lastFrom = run;
    };
    int copied = 0;
    const auto copyTo = [&](int end) {
        while (copied < end) {
            runAt(copied);
            const int until = std::min(end, runStart + m_runs.at(run).length);
            result.m_text.append(QStringView(m_text).mid(copied, until - copied));
            add(until - copied);
            copied = until;
        }
    };
    for (const int location : locations) {
        if (location < copied || length <= 0 || location + length > this->length())
            continue;
        copyTo(location);
        // The new text takes the attributes of the run at the location replaced.
        runAt(location);
        result.m_text.append(text);
        add(int(text.size()));
        copied = location + length;
    }
    copyTo(this->length());
    return result;
}

void AttributedString::appendRun(QList<Run>& runs, int length, const QVariantMap& attributes)
{
    // Lengths of zero or less add nothing; a run equal to the last one lengthens it.
    if (length <= 0)
        return;
    if (!runs.isEmpty() && runs.last().attributes == attributes)
        runs.last().length += length;
    else
        runs.append(Run {length, attributes});
}

TextRange AttributedString::clipped(TextRange range) const
{
    // Negative lengths count as zero, and both ends are held inside the text. Example: a length of
    // 10 clips {8,5} to {8,2} and {-3,5} to {0,2}.
    const int location = std::clamp(range.location, 0, length());
    const int end = std::clamp(range.location + std::max(range.length, 0), location, length());
    return TextRange{location, end - location};
}

// Returns the index of the run starting at `position`, splitting the run across it if needed.
// Example: runs of 5 and 5 split at 7 become 5, 2 and 3, and the result is 2.
qsizetype AttributedString::splitAt(int position)
{
    // Text is built by appending to its end: found without walking every run.
    if (position >= length())
        return m_runs.size();
    int start = 0;
    for (qsizetype i = 0; i < m_runs.size(); ++i) {
        if (position == start)
            return i;
        const int end = start + m_runs.at(i).length;
        if (position < end) {
            Run tail{end - position, m_runs.at(i).attributes};
            m_runs[i].length = position - start;
            m_runs.insert(i + 1, std::move(tail));
            return i + 1;
        }
        start = end;
    }
    return m_runs.size();
}

void AttributedString::mergeEqualNeighbours(qsizetype from, qsizetype to)
{
    // Walks backward from `to`, so a removal never shifts the indices still to be checked. Run
    // `from` is compared with the one before it and run `to` with its own predecessor, so the
    // edited runs merge on both sides.
    for (qsizetype i = std::min(to, m_runs.size() - 1); i >= std::max<qsizetype>(from, 1); --i) {
        if (m_runs.at(i - 1).attributes == m_runs.at(i).attributes) {
            m_runs[i - 1].length += m_runs.at(i).length;
            m_runs.removeAt(i);
        }
    }
}

void AttributedString::editAttributes(TextRange range, const std::function<void(QVariantMap&)>& edit)
{
    const TextRange clip = clipped(range);
    if (clip.length == 0)
        return;
    // The start is split first: a split at the start would shift the run found by an earlier split
    // at the end, leaving `last` stale.
    const qsizetype first = splitAt(clip.location);
    const qsizetype last = splitAt(clip.end());
    for (qsizetype i = first; i < last; ++i)
        edit(m_runs[i].attributes);
    mergeEqualNeighbours(first, last);
}
