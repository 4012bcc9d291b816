#include "longnotes/NotesShape.h"

#include "PelorinsKit/notes/AttributeKey.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "support/TextShapes.h"

namespace {

// The checklist lines of C as an archive brings them: every line a checklist line, every 7th
// ticked.
AttributedString checklist()
{
    AttributedString notes;
    for (const auto& [line, ticked] : TextShapes::C()) {
        QVariantMap attributes = checkListAttributes();
        attributes.insert(AttributeKey::isChecklistChecked, ticked);
        notes.append(AttributedString(line + QLatin1Char('\n'), attributes));
    }
    return notes;
}

} // namespace

QList<NotesShape> NotesShape::all()
{
    QList<NotesShape> shapes;
    for (const auto& [name, text] : TextShapes::all()) {
        NotesShape shape {QLatin1String(name), text, std::nullopt, QString(), QString()};
        if (shape.name == QLatin1String("C"))
            shape.stored = checklist();
        // Another card of the board names "#small": the tag a merge joins.
        if (shape.name == QLatin1String("T") || shape.name == QLatin1String("S")) {
            shape.tag = QStringLiteral("big");
            shape.mergedInto = QStringLiteral("small");
        } else if (shape.name == QLatin1String("H")) {
            shape.tag = QStringLiteral("t1");
            shape.mergedInto = QStringLiteral("t2");
        }
        shapes.append(shape);
    }
    return shapes;
}
