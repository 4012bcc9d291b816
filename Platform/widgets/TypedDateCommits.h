#pragma once

#include <QObject>

class QDateTimeEdit;

// A date or time field reports a value typed into it once the user means it: when editing the
// field ends (Return, Tab out of it, a click elsewhere, its window closing) or when the whole
// value is typed (the last part filled in). Left to the field, each digit typed reports the value
// it makes on the way ("1" of "14" is the 1st), which became a change of its own and a reminder
// for a moment nobody chose. A step (an arrow key, the wheel) is a whole value, reported at once.
class TypedDateCommits : public QObject
{
    Q_OBJECT

public:
    // The field keeps this for its life.
    static void install(QDateTimeEdit* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TypedDateCommits(QDateTimeEdit* field);
    // Whether the text reads as a whole value of the field's format, typed to its end.
    bool typedWhole() const;

    QDateTimeEdit* m_field;
};
