#pragma once

#include <QObject>

class QDateTimeEdit;

// A click into a date or time field selects the part under it (the hour, the day) as the
// platform's date pickers do, so that the digits typed next replace that part. Left to the field,
// a click puts a caret inside the part, where a digit typed makes no valid time and is dropped,
// until an Up or Down key selects the part.
class DateSectionClicks : public QObject
{
    Q_OBJECT

public:
    // The field keeps the selecting of its clicks for its life.
    static void install(QDateTimeEdit* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit DateSectionClicks(QDateTimeEdit* field);

    QDateTimeEdit* m_field;
};
