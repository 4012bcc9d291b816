// The due-date popover's reminder: one scheduled reminder per card, found again by the card's
// link, restored into the pop-up when the popover opens and moved with every change.

#include "Pelorins/card/DatePickerDelegate.h"
#include "Pelorins/card/DatePickerViewController.h"
#include "PelorinsKit/model/DateHelpers.h"
#include "PelorinsKit/model/DueSoonDefinition.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/PLDueAlertTime.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/services/ReminderCenter.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>
#include <QVariantAnimation>

namespace {

// Keys of a reminder's userInfo: the card's link, the chosen tag, and, for the custom choice only,
// its unit identifier and number. restoreAlertMenu reads back what scheduleReminder writes under
// them.
const QString urlStringKey = QStringLiteral("urlString");
const QString selectedMenuTagKey = QStringLiteral("selectedMenuTag");
const QString customUnitKey = QStringLiteral("customUnit");
const QString customIntegersKey = QStringLiteral("customIntegers");
// How long setCustomRowHeight takes to fold the custom row open or shut when animated.
constexpr int customRowAnimationMilliseconds = 300;

// Seconds before the due moment of the fixed choices 2 to 6.
qint64 leadOfTag(int tag)
{
    // Tags missing from the table, such as none, dueSoon and custom, give 0 through value().
    // Example: twoHoursBefore gives 7200, so a card due at 15:00 is reminded at 13:00.
    static const QHash<int, qint64> leads {{int(PLDueAlertTime::overDue), 0}, {int(PLDueAlertTime::hourBefore), 3600},
        {int(PLDueAlertTime::twoHoursBefore), 7200}, {int(PLDueAlertTime::dayBefore), 86400},
        {int(PLDueAlertTime::twoDaysBefore), 172800}};
    return leads.value(tag);
}

// An unknown or empty unit gives 0, which customAlertTime takes as a unit it cannot use; "hours"
// gives 3600.
qint64 secondsPerUnit(const QString& unit)
{
    static const QHash<QString, qint64> seconds {
        {QStringLiteral("minutes"), 60}, {QStringLiteral("hours"), 3600}, {QStringLiteral("days"), 86400}};
    return seconds.value(unit);
}

// A whole number stored as any number type; none for anything else.
std::optional<qint64> integerValue(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    const bool numeric = value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong
        || value.typeId() == QMetaType::Double;
    if (!numeric || !ok || number != std::floor(number))
        return std::nullopt;
    return qint64(number);
}

QString boardTitleOf(const ListItem& card)
{
    // With no column the title is empty. The column's own board is preferred when its title is not
    // empty; otherwise the main board's title is used, even if that is empty too.
    KanbanColumn* column = card.column();
    if (!column)
        return QString();
    if (Kanban* kanban = column->kanban(); kanban && !kanban->title().isEmpty())
        return kanban->title();
    if (Kanban* kanban = column->mainKanban())
        return kanban->title();
    return QString();
}

} // namespace

// Indexed by the due-soon definition kept in user defaults, in the same order as the leads
// updateReminder uses for that choice.
const QStringList DatePickerViewController::dueSoonMenuTitles {QStringLiteral("Due Soon (On the day)"),
    QStringLiteral("Due Soon (24 hours)"), QStringLiteral("Due Soon (2 days before)"),
    QStringLiteral("Due Soon (3 days before)"), QStringLiteral("Due Soon (4 days before)"),
    QStringLiteral("Due Soon (5 days before)"), QStringLiteral("Due Soon (1 week before)")};

ReminderCenter* DatePickerViewController::reminderCenter() const
{
    // Without a delegate there is no center, and every caller checks for null.
    return m_delegate ? m_delegate->reminderCenter() : nullptr;
}

std::optional<Reminder> DatePickerViewController::scheduledNotification() const
{
    // Found by the card's itemURLString, which scheduleReminder also uses as the reminder's
    // identifier, so at most one reminder matches.
    ListItem* card = m_delegate ? m_delegate->objectValue() : nullptr;
    ReminderCenter* center = reminderCenter();
    if (!card || !center)
        return std::nullopt;
    return center->scheduledReminderFor(card->itemURLString());
}

void DatePickerViewController::removeScheduledNotification()
{
    // scheduledNotification only returns a reminder when a center exists, so reminderCenter() is
    // not null here.
    if (const std::optional<Reminder> reminder = scheduledNotification())
        reminderCenter()->removeScheduledReminder(reminder->identifier);
}

void DatePickerViewController::restoreAlertMenu()
{
    const std::optional<Reminder> reminder = scheduledNotification();
    const std::optional<qint64> tag
        = reminder ? integerValue(reminder->userInfo.value(selectedMenuTagKey)) : std::nullopt;
    // With no reminder, or a tag that is not a whole number, the pop-up keeps its current choice
    // and only the custom row is shut.
    if (!tag) {
        setCustomRowHeight(0, false);
        return;
    }
    // A stored number beyond the tags names no item, however it would narrow.
    const int index = *tag >= 0 && *tag <= int(PLDueAlertTime::custom) ? m_alertPopUpButton->findData(int(*tag)) : -1;
    // A tag the pop-up has no item for changes nothing, not even the custom row.
    if (index < 0)
        return;
    m_alertPopUpButton->setCurrentIndex(index);
    if (*tag != int(PLDueAlertTime::custom)) {
        setCustomRowHeight(0, false);
        return;
    }
    setCustomRowHeight(customRowHeight, false);
    const QVariant unit = reminder->userInfo.value(customUnitKey);
    const std::optional<qint64> count = integerValue(reminder->userInfo.value(customIntegersKey));
    // The fields are filled only when the unit is text and the count is whole. An unknown unit
    // leaves the unit menu as it was while still setting the number.
    if (unit.typeId() != QMetaType::QString || !count)
        return;
    m_customAlertTimeField->setText(QString::number(*count));
    const int unitIndex = m_cutomAlertMenuField->findData(unit.toString());
    if (unitIndex >= 0)
        m_cutomAlertMenuField->setCurrentIndex(unitIndex);
}

void DatePickerViewController::updateDueSoonMenuTitle()
{
    const int index = m_alertPopUpButton->findData(int(PLDueAlertTime::dueSoon));
    const int definition = m_delegate ? m_delegate->userDefaults().integerForKey(dueSoonDefinitionKey) : -1;
    // Without a delegate the definition is -1 and the title stays. Example: definition 1 gives
    // "Due Soon (24 hours)".
    if (index >= 0 && definition >= 0 && definition < dueSoonMenuTitles.size())
        m_alertPopUpButton->setItemText(index, dueSoonMenuTitles.at(definition));
}

void DatePickerViewController::alertMenuSelected()
{
    // No explicit removal is needed, because scheduleReminder removes the old reminder before
    // adding the new one.
    updateReminder();
}

void DatePickerViewController::customTimeChanged()
{
    // An unreadable number changes nothing, so the reminder in place stays.
    if (selectedAlertTag() == int(PLDueAlertTime::custom) && !customAlertTime())
        return;
    // Removing first means that, with no due date, the reminder is gone afterwards, since
    // updateReminder then schedules nothing.
    removeScheduledNotification();
    updateReminder();
}

int DatePickerViewController::selectedAlertTag() const
{
    // No current item counts as tag 0.
    return m_alertPopUpButton->currentIndex() < 0 ? 0 : m_alertPopUpButton->currentData().toInt();
}

std::optional<std::pair<QString, int>> DatePickerViewController::customAlertTime() const
{
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = m_customAlertTimeField->text();
    bool ok = false;
    // The pattern allows only an optional sign followed by digits, so "", "1.5" and "3 " fail.
    // toInt still fails on numbers too large for an int, which leaves ok false.
    const int number = wholeNumber.match(text).hasMatch() ? text.toInt(&ok) : 0;
    const QString unit = m_cutomAlertMenuField->currentData().toString();
    if (!ok || secondsPerUnit(unit) == 0)
        return std::nullopt;
    return std::pair {unit, number};
}

void DatePickerViewController::updateReminder()
{
    const int tag = selectedAlertTag();
    // The row follows the choice once the reminder is scheduled.
    QTimer::singleShot(
        0, this, [this, tag] { setCustomRowHeight(tag == int(PLDueAlertTime::custom) ? customRowHeight : 0, true); });
    // Without a date nothing is scheduled or removed, so any reminder in place stays.
    if (!m_date)
        return;
    const QDateTime due = *m_date;
    ReminderCenter* center = reminderCenter();
    // The center's clock is used when there is one, so "now" agrees with the clock the reminders
    // are delivered by.
    const QDateTime now = center ? center->now() : QDateTime::currentDateTimeUtc();
    QDateTime delivery;
    std::optional<QString> unit;
    std::optional<int> count;
    switch (PLDueAlertTime(tag)) {
    case PLDueAlertTime::none:
        removeScheduledNotification();
        return;
    case PLDueAlertTime::dueSoon: {
        const int definition = m_delegate ? m_delegate->userDefaults().integerForKey(dueSoonDefinitionKey) : -1;
        static const QList<qint64> leads {0, 86400, 172800, 259200, 345600, 432000, 604800};
        // The dueToday definition reminds at the start of the due day. An index from 1 to 6 picks
        // its lead, for example 3 gives 259200 seconds, three days before. Any other value,
        // including -1 without a delegate, reminds at the current moment.
        if (definition == int(DueSoonDefinition::dueToday))
            delivery = DateHelpers::beginningOfDate(due);
        else if (definition > 0 && definition < leads.size())
            delivery = due.addSecs(-leads.at(definition));
        else
            delivery = now;
        break;
    }
    case PLDueAlertTime::overDue:
    case PLDueAlertTime::hourBefore:
    case PLDueAlertTime::twoHoursBefore:
    case PLDueAlertTime::dayBefore:
    case PLDueAlertTime::twoDaysBefore:
        delivery = due.addSecs(-leadOfTag(tag));
        break;
    case PLDueAlertTime::custom: {
        // An empty or unreadable number would remind at once; the reminder in place stays.
        const std::optional<std::pair<QString, int>> custom = customAlertTime();
        if (!custom)
            return;
        // The product is computed in 64 bits, so a large count of days cannot overflow an int.
        // Example: 5 days gives 432000 seconds before the due moment.
        delivery = due.addSecs(-qint64(custom->second) * secondsPerUnit(custom->first));
        unit = custom->first;
        count = custom->second;
        break;
    }
    default:
        // A tag outside the enum leaves the reminder as it is.
        return;
    }
    scheduleReminder(delivery, tag, unit, count);
}

void DatePickerViewController::scheduleReminder(
    const QDateTime& at, int tag, const std::optional<QString>& customUnit, std::optional<int> customIntegers)
{
    // Removing before adding keeps at most one reminder per card.
    removeScheduledNotification();
    ListItem* card = m_delegate ? m_delegate->objectValue() : nullptr;
    ReminderCenter* center = reminderCenter();
    if (!card || !center)
        return;
    Reminder reminder;
    reminder.identifier = card->itemURLString();
    reminder.title = card->firstLineOfNotes();
    // The subtitle shows the card's stored due date, not the delivery time, and is left out when
    // the card has none.
    if (const std::optional<QDateTime> due = card->dueDate())
        // Some locales' short format has seconds, which a due time never shows.
        reminder.subtitle = QStringLiteral("due on: ")
            + QLocale().toString(due->toLocalTime().date(), QLocale::ShortFormat) + QLatin1Char(' ')
            + DateHelpers::shortTimeString(*due);
    reminder.informativeText = boardTitleOf(*card);
    reminder.deliveryDate = at;
    reminder.userInfo = {{urlStringKey, card->itemURLString()}, {selectedMenuTagKey, tag}};
    // Both custom keys are written together or not at all; updateReminder passes them only for the
    // custom choice.
    if (customUnit && customIntegers) {
        reminder.userInfo.insert(customUnitKey, *customUnit);
        reminder.userInfo.insert(customIntegersKey, *customIntegers);
    }
    center->scheduleReminder(reminder);
}

void DatePickerViewController::setCustomRowHeight(int height, bool animated)
{
    // A fold still running is dropped where it stands. After a fold has finished and deleted
    // itself, the QPointer is null and nothing is deleted.
    delete m_customRowAnimation;
    // Folded away, its fields take no Tab and are not read: they are nowhere to be seen.
    if (height > 0)
        m_customAlertTimeBox->show();
    // Without animation, or when the row is already at the target height (as when the menu is
    // restored on opening), the height and visibility are set at once.
    if (!animated || m_customAlertTimeBox->height() == height) {
        m_customAlertTimeBox->setFixedHeight(height);
        m_customAlertTimeBox->setVisible(height > 0);
        return;
    }
    m_customRowAnimation = new QVariantAnimation(this);
    m_customRowAnimation->setDuration(customRowAnimationMilliseconds);
    m_customRowAnimation->setStartValue(m_customAlertTimeBox->height());
    m_customRowAnimation->setEndValue(height);
    connect(m_customRowAnimation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { m_customAlertTimeBox->setFixedHeight(value.toInt()); });
    connect(m_customRowAnimation, &QVariantAnimation::finished, this,
        [this, height] { m_customAlertTimeBox->setVisible(height > 0); });
    // Example: opening animates from 0 to 28 over 300 ms. The animation deletes itself when it
    // stops, which clears m_customRowAnimation.
    m_customRowAnimation->start(QAbstractAnimation::DeleteWhenStopped);
}
