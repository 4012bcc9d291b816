#pragma once

#include "PelorinsKit/notes/AttributedString.h"

#include <QHash>
#include <QMimeData>
#include <functional>
#include <optional>

// What the notes editor puts on the clipboard and in a drag: the notes selected when they were
// copied, written in a type only once a paste or a drop asks for that type. Copying long notes
// then costs what taking their text costs, not what writing it in every type costs.
class NotesMimeData : public QMimeData
{
    Q_OBJECT

public:
    // `lines` are the whole lines the selection touches, `selection` the part of them copied.
    NotesMimeData(const AttributedString& lines, TextRange selection);
    // The same for lines made only once a type that holds their attributes is asked for, as
    // `makeLines` makes them then; `string` is their text.
    NotesMimeData(const QString& string, std::function<AttributedString()> makeLines, TextRange selection);

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    const AttributedString& lines() const;
    AttributedString selected() const;
    QString plainText() const;
    // The platform's rich types, as a text edit writes them.
    void writeRichTypes() const;

    QString m_string;
    mutable std::optional<AttributedString> m_lines;
    mutable std::function<AttributedString()> m_makeLines;
    TextRange m_selection;
    mutable QHash<QString, QByteArray> m_written;
};
