#pragma once

#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTest>

// Clicks into the text of a date or time field on one of its parts (the hour, the day), where the
// caret would stand inside that part, and lets the field answer the click.
inline void clickDatePart(QDateTimeEdit* field, QDateTimeEdit::Section part)
{
    auto* text = field->findChild<QLineEdit*>();
    if (!text)
        return;
    // The first caret place past the part's first character.
    int inside = -1;
    for (int position = 1; position < text->text().size() && inside < 0; ++position) {
        text->setCursorPosition(position);
        if (field->currentSection() == part) {
            text->setCursorPosition(position - 1);
            if (field->currentSection() == part)
                inside = position;
        }
    }
    if (inside < 0)
        return;
    // The middle of the stretch of points that put the caret there.
    QList<int> xs;
    for (int x = 0; x < text->width(); ++x)
        if (text->cursorPositionAt(QPoint(x, text->height() / 2)) == inside)
            xs.append(x);
    if (xs.isEmpty())
        return;
    text->end(false);
    QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier, QPoint(xs.at(xs.size() / 2), text->height() / 2));
    QCoreApplication::processEvents();
}
