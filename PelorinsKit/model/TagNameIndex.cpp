/*
 * Indexes the hash tag names of a text by the lines that name them, so later edits need not reread
 * the rest of the text. read splits the text into lines and parses the names of each. For each
 * name it stores its mentions: where the line starts and a counter running over all mentions.
 * namesAfterReplacing orders the names seen before the replaced lines, then the new names, then
 * those seen again after them.
 */
#include "PelorinsKit/model/TagNameIndex.h"

#include "PelorinsKit/model/Hashtags.h"

#include <QHash>
#include <QSet>
#include <algorithm>

TagNameIndex TagNameIndex::read(const ChunkedAttributedString& text)
{
    TagNameIndex index;
    index.m_length = text.length();
    // Maps a name to its place in m_names and m_mentions, which grow together.
    QHash<QString, qsizetype> numbers;
    int lineStart = 0;
    int order = 0;
    // lineStart keeps counting across calls, so it holds offsets in the whole text only if the
    // calls hand over the text in order.
    text.forEachLines(TextRange {0, text.length()}, [&](QStringView lines) {
        // A line feed ends a hash tag: each line is read apart, the ones naming none skipped.
        for (qsizetype from = 0; from < lines.size();) {
            const qsizetype feed = lines.indexOf(QLatin1Char('\n'), from);
            const qsizetype end = feed < 0 ? lines.size() : feed + 1;
            const QStringView line = lines.mid(from, end - from);
            // A quick test for a plain, fullwidth or small number sign before the names are
            // parsed.
            if (line.contains(QLatin1Char('#')) || line.contains(QChar(u'\uFF03')) || line.contains(QChar(u'\uFE5F'))) {
                for (const QString& name : tagNames(line)) {
                    auto number = numbers.constFind(name);
                    if (number == numbers.cend()) {
                        number = numbers.insert(name, index.m_names.size());
                        index.m_names.append(name);
                        index.m_mentions.append(QList<Mention>());
                    }
                    index.m_mentions[*number].append(Mention {lineStart, order++});
                }
            }
            lineStart += int(end - from);
            from = end;
        }
    });
    return index;
}

QStringList TagNameIndex::namesAfterReplacing(int from, int to, const QStringList& replacing) const
{
    // Each name is placed by its first mention before the lines replaced, else by its first after them.
    QList<std::pair<int, qsizetype>> before;
    QList<std::pair<int, qsizetype>> after;
    for (qsizetype name = 0; name < m_names.size(); ++name) {
        const QList<Mention>& mentions = m_mentions[name];
        // Example, replacing lines from 100 to 200: a name mentioned at 50 and 250 goes before.
        // One at 120 and 250 goes after, by its mention at 250. One only at 120 is dropped.
        if (mentions.first().lineStart < from) {
            before.append({mentions.first().order, name});
            continue;
        }
        // lower_bound needs the mentions sorted by lineStart, which read gives by appending them
        // in text order.
        const auto next = std::lower_bound(mentions.cbegin(), mentions.cend(), to,
            [](const Mention& mention, int position) { return mention.lineStart < position; });
        if (next != mentions.cend())
            after.append({next->order, name});
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    QStringList names;
    QSet<QString> named;
    // A name both kept and in `replacing` appears once, at its first place.
    const auto add = [&](const QString& name) {
        if (!named.contains(name)) {
            named.insert(name);
            names.append(name);
        }
    };
    for (const auto& [order, name] : std::as_const(before))
        add(m_names[name]);
    for (const QString& name : replacing)
        add(name);
    for (const auto& [order, name] : std::as_const(after))
        add(m_names[name]);
    return names;
}
