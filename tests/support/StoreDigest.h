#pragma once

#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Folder.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/ListItemHistory.h"
#include "PelorinsKit/model/Root.h"
#include "PelorinsKit/model/Tag.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"

#include <QColor>
#include <QDebug>
#include <QFont>
#include <QStringList>
#include <gtest/gtest.h>

// What the user's boards are, as a restart shows them, one line each: the sidebar's folders and
// boards in order; each board's tags with their names, colours, identifiers and cards; its stages
// with their cards in order, and its done cards in their day groups; each card with its notes,
// text and styles run by run, its done state and day, due date, flag, tags in order and history.
// Objects are named by their identifiers, never by their rows: an undo that brings a card back
// under its identifier brings back the same card. Times of the day a step ran at (when a card was
// marked done, a history entry made) are left out: a redo runs later than the step. So is whether
// a card shows its notes whole, which no step changes: editing past a card's first line expands
// it.
namespace StoreDigest {

inline QString describe(const QVariant& value)
{
    if (value.typeId() == QMetaType::QColor)
        return value.value<QColor>().name(QColor::HexArgb);
    if (value.typeId() == QMetaType::QFont)
        return value.value<QFont>().toString();
    QString text;
    QDebug(&text).nospace().noquote() << value;
    return text;
}

inline QStringList notesOf(const ListItem* card)
{
    QStringList lines;
    const std::optional<AttributedString> notes = card->attributedNotes();
    if (!notes)
        return {QStringLiteral("    no notes")};
    lines << QStringLiteral("    \"%1\"").arg(QString(notes->string()).replace(u'\n', u'/'));
    notes->enumerateAttributes(TextRange {0, notes->length()}, [&](const QVariantMap& attributes, TextRange range) {
        QStringList values;
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            values << it.key() + u'=' + describe(it.value());
        lines << QStringLiteral("    %1+%2 %3").arg(range.location).arg(range.length).arg(values.join(u' '));
    });
    return lines;
}

inline QStringList cardOf(const ListItem* card)
{
    QStringList tags;
    for (const Tag* tag : card->tags())
        tags << tag->name();
    QStringList history;
    for (const ListItemHistory* entry : card->history())
        history << QString::number(entry->actionInt()) + u':' + entry->kanbanColumnUniqueIdentifier();
    const auto day = [](const std::optional<QDateTime>& date) {
        return date ? date->toLocalTime().date().toString(Qt::ISODate) : QStringLiteral("-");
    };
    const std::optional<QDateTime> due = card->dueDate();
    QStringList lines {QStringLiteral("   card %1 done=%2 on=%3 due=%4 flag=%5 deleted=%6 tags=%7 history=%8")
                           .arg(card->uniqueIdentifier())
                           .arg(card->done())
                           .arg(day(card->doneDate()), due ? due->toString(Qt::ISODate) : QStringLiteral("-"))
                           .arg(card->priority() ? QString::number(*card->priority()) : QStringLiteral("-"))
                           .arg(card->toBeDeleted())
                           .arg(tags.join(u','), history.join(u' '))};
    return lines + notesOf(card);
}

inline QStringList boardOf(const Kanban* kanban, const QString& indent)
{
    QStringList lines {indent
        + QStringLiteral("board \"%1\" %2 colour=%3 background=%4")
              .arg(kanban->title(), kanban->uniqueIdentifier())
              .arg(kanban->colour())
              .arg(kanban->bgImage())};
    for (const Tag* tag : kanban->tags()) {
        QStringList cards;
        for (const ListItem* card : tag->items())
            cards << card->uniqueIdentifier();
        cards.sort();
        lines << indent
                + QStringLiteral(" tag %1 colour=%2 %3 cards=%4")
                      .arg(tag->name())
                      .arg(tag->colour())
                      .arg(tag->uniqueIdentifier(), cards.join(u','));
    }
    const auto cards = [&lines, &indent](const QList<ListItem*>& items) {
        for (const ListItem* card : items)
            for (const QString& line : cardOf(card))
                lines << indent + line;
    };
    for (const KanbanColumn* stage : kanban->column()) {
        lines << indent
                + QStringLiteral(" stage \"%1\" %2 bookmarked=%3")
                      .arg(stage->title(), stage->uniqueIdentifier())
                      .arg(stage->bookmarked());
        cards(stage->item());
    }
    // The done column shows its cards by their days: a card of a day group shows there, whether
    // or not the done column lists it as well (older stores list it in both).
    if (const KanbanColumn* done = kanban->mainColumn()) {
        lines << indent + QStringLiteral(" done column \"%1\" %2").arg(done->title(), done->uniqueIdentifier());
        QList<ListItem*> outsideDays = done->item();
        outsideDays.removeIf([](const ListItem* card) { return card->parentDoneGroup(); });
        cards(outsideDays);
    }
    // A day whose last card left may stay, shown as an empty day.
    for (const DoneDate* day : kanban->doneDates()) {
        if (day->items().isEmpty())
            continue;
        lines << indent + QStringLiteral(" day %1").arg(day->doneDate().toString(Qt::ISODate));
        cards(day->items());
    }
    return lines;
}

inline void addItems(const DisplayItem* parent, const QString& indent, QStringList& lines)
{
    for (const DisplayItem* item : parent->children()) {
        if (const auto* kanban = dynamic_cast<const Kanban*>(item)) {
            lines << boardOf(kanban, indent);
        } else if (const auto* folder = dynamic_cast<const Folder*>(item)) {
            lines << indent
                    + QStringLiteral("folder \"%1\" %2 expanded=%3")
                          .arg(folder->title(), folder->uniqueIdentifier())
                          .arg(folder->expanded());
            addItems(folder, indent + u' ', lines);
        }
    }
}

inline QStringList of(ManagedObjectContext& context)
{
    QStringList lines;
    for (const Root* root : context.fetchAs<Root>(FetchRequest(QStringLiteral("Root"))))
        addItems(root, QString(), lines);
    return lines;
}

// Tells the lines of one that the other lacks.
inline void expectSame(const QStringList& actual, const QStringList& expected, const std::string& after)
{
    if (actual == expected)
        return;
    QStringList differences;
    for (const QString& line : expected)
        if (!actual.contains(line))
            differences << QStringLiteral("- ") + line;
    for (const QString& line : actual)
        if (!expected.contains(line))
            differences << QStringLiteral("+ ") + line;
    if (differences.isEmpty())
        differences << QStringLiteral("the same lines in another order");
    ADD_FAILURE() << "the store after " << after << " differs (- missing, + instead):\n"
                  << differences.join(u'\n').toStdString();
}

} // namespace StoreDigest
