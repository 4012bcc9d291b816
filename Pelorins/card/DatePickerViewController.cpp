/*
 * Popover view for a card's due date: a typed day field with a calendar that drops below it while
 * the field is being edited, a time field, an alert menu with a collapsed custom-alert row, and a
 * list of the day's events. Every change of day or time goes through datePicked or timePicked to
 * updateDate. updateDate keeps the date in UTC in m_date, passes it to the delegate, fetches that
 * day's events and updates the reminder. setDelegate must come before the first show, because it
 * takes the event store and loads the authorisation and alert state. viewWillAppear then fills the
 * pickers once, on the first showEvent.
 */
#include "Pelorins/card/DatePickerViewController.h"

#include "Pelorins/card/DatePickerDelegate.h"
#include "Pelorins/card/TextDatePickerWithDelegate.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "PelorinsKit/model/PLDueAlertTime.h"
#include "Platform/widgets/DateSectionClicks.h"
#include "Platform/widgets/Popover.h"
#include "Platform/widgets/SectionedListView.h"
#include "Platform/widgets/TypedDateCommits.h"

#include <QAbstractItemView>
#include <QCalendar>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Sets the object name and returns the same pointer, so each child can be created and named inside
// its member initializer.
template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// Several initializers pass an earlier member as the parent, such as the custom alert box for its
// field and menu. This works only because members are initialized in declaration order.
DatePickerViewController::DatePickerViewController(QWidget* parent)
    : DatePickerPopUpView(parent)
    , m_textDatePicker(named(new TextDatePickerWithDelegate(this), "textDatePicker"))
    , m_invisibleButton(named(new QPushButton(this), "invisibleButton"))
    , m_calendarDatePicker(named(new QCalendarWidget(this), "calendarDatePicker"))
    , m_timePicker(named(new QTimeEdit(this), "timePicker"))
    , m_alertPopUpButton(named(new QComboBox(this), "alertPopUpButton"))
    , m_customAlertTimeBox(named(new QWidget(this), "customAlertTimeBox"))
    , m_customAlertTimeField(named(new QLineEdit(m_customAlertTimeBox), "customAlertTimeField"))
    , m_cutomAlertMenuField(named(new QComboBox(m_customAlertTimeBox), "cutomAlertMenuField"))
    , m_eventsContainingScrollView(named(new QFrame(this), "eventsContainingScrollView"))
    , m_eventsCollectionView(named(new SectionedListView(m_eventsContainingScrollView), "eventsCollectionView"))
    , m_authoriseBox(named(new QFrame(this), "authoriseBox"))
    , m_grantPermissionButton(
          named(new QPushButton(local(QStringLiteral("Choose Calendars…")), m_authoriseBox), "grantPermissionButton"))
    , m_clearButton(named(new QPushButton(local(QStringLiteral("Clear")), this), "clearButton"))
    , m_doneButton(named(new QPushButton(local(QStringLiteral("Done")), this), "doneButton"))
{
    setMinimumSize(300, 340);
    // The field always works in the Gregorian calendar and shows the default locale's short date
    // format.
    m_textDatePicker->setCalendar(QCalendar(QCalendar::System::Gregorian));
    m_textDatePicker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    // Registers this view as the field's delegate, which is what the two first-responder methods
    // below are named for: they open and close the calendar.
    m_textDatePicker->setTextDatePickerDalegate(this);
    // Hours and minutes only, which matches updateDate dropping the seconds.
    m_timePicker->setDisplayFormat(QStringLiteral("HH:mm"));
    // Named for a listener, who hears the name before the value the field holds.
    m_textDatePicker->setAccessibleName(local(QStringLiteral("Due Date")));
    m_timePicker->setAccessibleName(local(QStringLiteral("Due Time")));
    m_customAlertTimeField->setAccessibleName(local(QStringLiteral("Alert Before")));
    m_calendarDatePicker->setAccessibleName(local(QStringLiteral("Calendar")));
    // The calendar's arrows show only a picture.
    for (const auto& [name, title] : {std::pair {"qt_calendar_prevmonth", local(QStringLiteral("Previous Month"))},
             std::pair {"qt_calendar_nextmonth", local(QStringLiteral("Next Month"))}}) {
        if (auto* arrow = m_calendarDatePicker->findChild<QWidget*>(QLatin1String(name)))
            arrow->setAccessibleName(title);
    }
    DateSectionClicks::install(m_textDatePicker);
    DateSectionClicks::install(m_timePicker);
    // A day or a time typed is the card's once meant, not at each digit on the way.
    TypedDateCommits::install(m_textDatePicker);
    TypedDateCommits::install(m_timePicker);
    // The calendar stays hidden until the day field starts editing, and is then placed over the
    // layout rather than inside it.
    m_calendarDatePicker->setGridVisible(false);
    m_calendarDatePicker->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendarDatePicker->hide();
    // Over everything but the day field and the calendar: a click anywhere ends editing the day.
    m_invisibleButton->setFlat(true);
    m_invisibleButton->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    m_invisibleButton->setFocusPolicy(Qt::NoFocus);
    m_invisibleButton->setAccessibleName(local(QStringLiteral("Close Calendar")));
    // The catch-all button is shown only together with the calendar.
    m_invisibleButton->hide();
    m_eventsCollectionView->setFocusPolicy(Qt::StrongFocus);
    m_eventsCollectionView->setAccessibleName(local(QStringLiteral("Events of the Day")));
    m_eventsCollectionView->setHeaderHeight(eventsHeaderHeight);
    m_eventsCollectionView->setPinsHeaders(true);
    // The list calls back into this view for its data and its events, which is why the destructor
    // clears both.
    m_eventsCollectionView->setDataSource(this);
    m_eventsCollectionView->setDelegate(this);
    auto* events = new QVBoxLayout(m_eventsContainingScrollView);
    events->setContentsMargins(0, 0, 0, 0);
    events->addWidget(m_eventsCollectionView);
    // The frame has no margins, so the events list fills it, and it keeps at least 120 pixels of
    // height.
    m_eventsContainingScrollView->setMinimumHeight(120);

    auto* dayAndTime = new QHBoxLayout;
    dayAndTime->addWidget(m_textDatePicker, 1);
    dayAndTime->addWidget(m_timePicker);
    auto* alert = new QHBoxLayout;
    auto* alertLabel = new QLabel(local(QStringLiteral("Alert:")), this);
    alertLabel->setBuddy(m_alertPopUpButton);
    alert->addWidget(alertLabel);
    alert->addWidget(m_alertPopUpButton, 1);
    auto* custom = new QHBoxLayout(m_customAlertTimeBox);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->addWidget(m_customAlertTimeField);
    custom->addWidget(m_cutomAlertMenuField);
    // The custom alert row sits in the layout but takes no room while its fixed height is 0.
    m_customAlertTimeBox->setFixedHeight(0);
    // Each menu item stores its PLDueAlertTime as an int in its item data, and the order of this
    // list is the order of the menu.
    const QList<std::pair<QString, PLDueAlertTime>> choices {{local(QStringLiteral("None")), PLDueAlertTime::none},
        {local(QStringLiteral("Due Soon")), PLDueAlertTime::dueSoon},
        {local(QStringLiteral("At Due Time")), PLDueAlertTime::overDue},
        {local(QStringLiteral("1 Hour Before")), PLDueAlertTime::hourBefore},
        {local(QStringLiteral("2 Hours Before")), PLDueAlertTime::twoHoursBefore},
        {local(QStringLiteral("1 Day Before")), PLDueAlertTime::dayBefore},
        {local(QStringLiteral("2 Days Before")), PLDueAlertTime::twoDaysBefore},
        {local(QStringLiteral("Custom…")), PLDueAlertTime::custom}};
    for (const auto& [title, tag] : choices)
        m_alertPopUpButton->addItem(title, int(tag));
    // Unit items carry fixed keys as data, so the stored unit does not depend on the translated
    // title.
    m_cutomAlertMenuField->addItem(local(QStringLiteral("Minutes")), QStringLiteral("minutes"));
    m_cutomAlertMenuField->addItem(local(QStringLiteral("Hours")), QStringLiteral("hours"));
    m_cutomAlertMenuField->addItem(local(QStringLiteral("Days")), QStringLiteral("days"));
    m_customAlertTimeField->setPlaceholderText(QStringLiteral("0"));
    auto* access = new QVBoxLayout(m_authoriseBox);
    access->setContentsMargins(0, 0, 0, 0);
    auto* accessText = new QLabel(
        local(QStringLiteral("Choose the folders of your calendars to see the day's events and link cards to them.")),
        m_authoriseBox);
    accessText->setWordWrap(true);
    access->addWidget(accessText);
    access->addWidget(m_grantPermissionButton, 0, Qt::AlignLeft);
    // The permission box starts hidden.
    m_authoriseBox->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_clearButton);
    buttons->addStretch(1);
    buttons->addWidget(m_doneButton);
    m_doneButton->setDefault(true);
    // From top to bottom: day and time, alert, custom alert row, permission box, events (which
    // take any extra height), then the buttons.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(dayAndTime);
    layout->addLayout(alert);
    layout->addWidget(m_customAlertTimeBox);
    layout->addWidget(m_authoriseBox);
    layout->addWidget(m_eventsContainingScrollView, 1);
    layout->addLayout(buttons);

    // Three sources lead to datePicked: a change in the typed field, a click on a calendar day,
    // and the calendar's activated signal.
    connect(m_textDatePicker, &QDateEdit::dateChanged, this, &DatePickerViewController::datePicked);
    connect(m_calendarDatePicker, &QCalendarWidget::clicked, this, &DatePickerViewController::datePicked);
    connect(m_calendarDatePicker, &QCalendarWidget::activated, this, &DatePickerViewController::datePicked);
    connect(m_timePicker, &QTimeEdit::timeChanged, this, &DatePickerViewController::timePicked);
    connect(m_invisibleButton, &QPushButton::clicked, this, &DatePickerViewController::invisibleButtonTapped);
    // QComboBox::activated fires only on a user's choice, so filling or restoring the menu from
    // code does not call alertMenuSelected.
    connect(m_alertPopUpButton, &QComboBox::activated, this, &DatePickerViewController::alertMenuSelected);
    // A custom alert time is taken when its field finishes editing or when a unit is chosen.
    connect(m_customAlertTimeField, &QLineEdit::editingFinished, this, &DatePickerViewController::customTimeChanged);
    connect(m_cutomAlertMenuField, &QComboBox::activated, this, &DatePickerViewController::customTimeChanged);
    connect(
        m_grantPermissionButton, &QPushButton::clicked, this, &DatePickerViewController::grantPermissionButtonTapped);
    connect(m_clearButton, &QPushButton::clicked, this, &DatePickerViewController::clearDate);
    connect(m_doneButton, &QPushButton::clicked, this, &DatePickerViewController::doneButtonTapped);
}

DatePickerViewController::~DatePickerViewController()
{
    // The list outlives this part of the object while QWidget deletes the children.
    m_eventsCollectionView->setDelegate(nullptr);
    m_eventsCollectionView->setDataSource(nullptr);
}

// The event store comes from the delegate and is null without one. The loading steps that follow
// need the delegate to be set first.
void DatePickerViewController::setDelegate(DatePickerDelegate* delegate)
{
    m_delegate = delegate;
    m_eventStore = delegate ? delegate->eventStore() : nullptr;
    // What the popover loads with: it needs the card the delegate shows.
    checkCalendarAuthorisation();
    restoreAlertMenu();
    updateDueSoonMenuTitle();
}

// showEvent runs on every show, but m_appeared limits viewWillAppear to the first one.
void DatePickerViewController::showEvent(QShowEvent* event)
{
    DatePickerPopUpView::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        viewWillAppear();
    }
}

void DatePickerViewController::viewWillAppear()
{
    // The stored date is shown without firing the pickers, then handed to the delegate again, and
    // its day's events are fetched.
    if (m_date) {
        showDateInPickers(*m_date);
        if (m_delegate)
            m_delegate->datePickedWithDate(m_date);
        fetchEvents(*m_date);
    }
    // Shown without editing the day: the calendar stays closed, and the keyboard is in the lower
    // half, on the day's events or on the button that asks to see them.
    if (!m_eventsContainingScrollView->isHidden())
        m_eventsCollectionView->setFocus(Qt::OtherFocusReason);
    else if (!m_authoriseBox->isHidden())
        m_grantPermissionButton->setFocus(Qt::OtherFocusReason);
    else
        m_doneButton->setFocus(Qt::OtherFocusReason);
}

// The blockers keep setDate and setTime from emitting dateChanged and timeChanged, which would
// otherwise run updateDate again. They are released when the function returns.
void DatePickerViewController::showDateInPickers(const QDateTime& date)
{
    const QDateTime local = date.toLocalTime();
    const QSignalBlocker day(m_textDatePicker);
    const QSignalBlocker time(m_timePicker);
    m_textDatePicker->setDate(local.date());
    showDayInCalendar(local.date());
    m_timePicker->setTime(local.time());
}

// Blocks the calendar's own signals while the selection moves.
void DatePickerViewController::showDayInCalendar(const QDate& day)
{
    const QSignalBlocker calendar(m_calendarDatePicker);
    // The calendar's days tell assistive technology that the keyboard is on the day chosen, even
    // when it is elsewhere or the calendar is put away: only the calendar with the keyboard tells.
    auto* days = m_calendarDatePicker->findChild<QAbstractItemView*>();
    // The selection model is silenced only while the day grid lacks focus. The optional lets the
    // blocker exist only in that case and end on return.
    std::optional<QSignalBlocker> quiet;
    if (days && !days->hasFocus())
        quiet.emplace(days->selectionModel());
    m_calendarDatePicker->setSelectedDate(day);
    // The grid is repainted by hand, because the silenced selection model no longer tells it to.
    if (days)
        days->viewport()->update();
}

void DatePickerViewController::datePicked(const QDate& day)
{
    {
        const QSignalBlocker field(m_textDatePicker);
        m_textDatePicker->setDate(day);
        showDayInCalendar(day);
    }
    updateDate(day, m_timePicker->time());
}

void DatePickerViewController::timePicked()
{
    // The day comes from the field, so a time change keeps whichever day is shown.
    updateDate(m_textDatePicker->date(), m_timePicker->time());
}

void DatePickerViewController::updateDate(const QDate& day, const QTime& time)
{
    // A day is a Gregorian day whatever calendar the field shows; the time keeps hour and minute.
    const QDateTime combined(day, QTime(time.hour(), time.minute(), 0), Qt::LocalTime);
    // An invalid combination leaves m_date as it was. The delegate, the events and the reminder
    // are still refreshed with that earlier value, or with no value when none was set.
    if (combined.isValid())
        m_date = combined.toUTC();
    if (m_delegate)
        m_delegate->datePickedWithDate(m_date);
    if (m_date)
        fetchEvents(*m_date);
    updateReminder();
}

void DatePickerViewController::invisibleButtonTapped()
{
    // Moving focus onto the events list takes it from the day field, so the day is no longer being
    // edited.
    m_eventsCollectionView->setFocus(Qt::MouseFocusReason);
}

void DatePickerViewController::clearDate()
{
    // The delegate receives no date, any scheduled notification is removed, and the popover closes
    // if there is one.
    m_date.reset();
    if (m_delegate)
        m_delegate->datePickedWithDate(std::nullopt);
    removeScheduledNotification();
    if (m_containingPopover)
        m_containingPopover->close();
}

void DatePickerViewController::doneButtonTapped()
{
    // Done only closes the popover, since each change has already reached the delegate.
    if (m_containingPopover)
        m_containingPopover->close();
}

void DatePickerViewController::textDatePickerDidBecomeFirstResponder()
{
    // Placed first so the geometry is right. The stacking is then catch-all button, calendar above
    // it, and the day field on top, so the field stays clickable.
    placeCalendar();
    m_invisibleButton->show();
    m_invisibleButton->raise();
    m_calendarDatePicker->show();
    m_calendarDatePicker->raise();
    m_textDatePicker->raise();
}

void DatePickerViewController::textDatePickerDidResignFirstResponder()
{
    // Both the calendar and the catch-all button are hidden, so clicks reach the rest of the view
    // again.
    m_calendarDatePicker->hide();
    m_invisibleButton->hide();
}

void DatePickerViewController::resizeEvent(QResizeEvent* event)
{
    DatePickerPopUpView::resizeEvent(event);
    // Placement runs again on every resize, so an open calendar follows the field.
    placeCalendar();
}

void DatePickerViewController::placeCalendar()
{
    // The catch-all button covers the whole view.
    m_invisibleButton->setGeometry(rect());
    const QRect field = m_textDatePicker->geometry();
    const QSize size = m_calendarDatePicker->sizeHint();
    // The calendar sits 2 pixels below the field, with its size hint clamped to the room right of
    // and below the field, and never negative. With a view height of 340, a field bottom of 30 and
    // a hint height of 250, the height is min(250, 308) = 250.
    m_calendarDatePicker->setGeometry(field.left(), field.bottom() + 2, std::min(size.width(), width() - field.left()),
        std::min(size.height(), std::max(0, height() - field.bottom() - 2)));
}
