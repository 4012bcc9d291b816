#pragma once

#include "PelorinsKit/notes/ChunkedAttributedString.h"

#include <QList>
#include <QStringList>

// The hash tag names of a text and the lines each is written in: the names of the text after some
// of its lines were replaced, in the order they first appear, read from the lines replaced alone.
// Long notes are read once, away from the keys, and the first change reads only its own lines.
class TagNameIndex
{
public:
    static TagNameIndex read(const ChunkedAttributedString& text);

    // The length of the text read.
    int length() const { return m_length; }
    // The names of the text once its lines from `from` up to `to` (the start of a line or the
    // text's end) are replaced by lines naming `replacing`, in order, each once.
    QStringList namesAfterReplacing(int from, int to, const QStringList& replacing) const;

private:
    struct Mention
    {
        // Where the line naming it starts, and its place among every name of every line.
        int lineStart;
        int order;
    };
    int m_length = 0;
    // Each name once, and its mentions in text order.
    QStringList m_names;
    QList<QList<Mention>> m_mentions;
};
