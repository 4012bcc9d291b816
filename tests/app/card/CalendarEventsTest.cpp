/*
 * Tests the card's date picker popover as a list of calendar events: which events are fetched, how
 * they are ordered into one section per day, how each row shows times, calendar, selection and
 * read-only state, and how ticking a row links event and card both ways. A tick writes the card's
 * link into the event's notes, adds the event's identifier to the card's events array and adds a
 * link card to the card's notes; unticking takes back only the first two. Most tests use a fake
 * store filled by event() with times relative to the card's due date; one uses VdirCalendarStore
 * over real folders of calendar files.
 */
#include "Pelorins/card/CalEventCollectionViewItem.h"
#include "Pelorins/card/CalEventCollectionViewSectionHeader.h"
#include "Pelorins/card/CalendarEventLink.h"
#include "Pelorins/card/DatePickerViewController.h"
#include "Pelorins/card/DeferredSave.h"
#include "PelorinsKit/model/DateHelpers.h"
#include "PelorinsKit/notes/AttributeKey.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/services/VdirCalendarStore.h"
#include "Platform/widgets/SectionedListView.h"
#include "support/CardCellFixture.h"
#include "support/FakeCalendarStore.h"
#include "support/TestFiles.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace {

class CalendarEvents : public CardCellFixture
{
protected:
    void SetUp() override
    {
        CardCellFixture::SetUp();
        // Access starts granted, so opening the popover reads events at once.
        calendars.status = CalendarStore::AuthorizationStatus::Authorized;
        board.calendarStore = &calendars;
        card = addCard(stage(0), QStringLiteral("Plan the trip"));
        // CARD-1 is the identifier that appears in the card's link written into event notes.
        card->setUniqueIdentifier(QStringLiteral("CARD-1"));
        card->setDueDate(due);
        show();
    }

    DatePickerViewController* openPopover() { return openDatePopover(card); }

    // Builds a fake event: one hour long, or a whole day when all-day; times in UTC; in a writable
    // "Work" calendar or a read-only "Holidays" one, both blue.
    static CalendarEvent event(const QString& id, const QString& title, const QDateTime& start, bool allDay = false,
        std::optional<QString> notes = std::nullopt, bool writable = true)
    {
        CalendarEvent made;
        made.eventIdentifier = id;
        // Both identifiers are the given id, so lookups by either find the event.
        made.calendarItemExternalIdentifier = id;
        made.title = title;
        made.startDate = start.toUTC();
        made.endDate = start.addSecs(allDay ? 86400 : 3600).toUTC();
        made.isAllDay = allDay;
        made.occurrenceDate = made.startDate;
        made.notes = notes;
        made.calendar = {writable ? QStringLiteral("Work") : QStringLiteral("Holidays"), QColor(Qt::blue), writable};
        return made;
    }

    QDateTime at(int daysAfterDue, int hour, int minute = 0) const
    {
        // Local time on a day counted from the due day; at(3, 8) is 08:00 three days after it.
        return QDateTime(due.date().addDays(daysAfterDue), QTime(hour, minute), Qt::LocalTime);
    }

    static QStringList titles(DatePickerViewController* picker)
    {
        QStringList shown;
        for (const CalendarEvent& event : picker->events())
            shown << event.title;
        return shown;
    }

    static CalEventCollectionViewItem* item(DatePickerViewController* picker, int section, int index)
    {
        return qobject_cast<CalEventCollectionViewItem*>(picker->eventsCollectionView()->itemWidget({section, index}));
    }

    // Dereferences at once, so the id must exist in the store.
    std::optional<QString> storedNotes(const QString& id) { return calendars.event(id)->notes; }

    // The URLs of the link cards in the card's notes.
    QList<QUrl> linkCards() const
    {
        // Every position in the notes whose link attribute is a map adds that map's URL.
        const AttributedString notes = card->getAttributedNotes().value_or(AttributedString());
        QList<QUrl> urls;
        for (int index = 0; index < notes.length(); ++index) {
            const QVariant link = notes.attribute(AttributeKey::attachmentLinkData, index);
            if (link.typeId() == QMetaType::QVariantMap)
                urls << link.toMap().value(QStringLiteral("URL")).toUrl();
        }
        return urls;
    }

    FakeCalendarStore calendars;
    ListItem* card = nullptr;
    QDateTime due {QDate(2026, 6, 10), QTime(12, 0), Qt::LocalTime};
};

} // namespace

TEST_F(CalendarEvents, TheDaysAndTheLinkedEventsAreListedByStartInASectionPerDay)
{
    // An empty day and an event three days later linked to the card: one section.
    calendars.storedEvents = {event("later", "Flight", at(3, 8))};
    // The linked event is listed though it is three days after the due day, which has no events,
    // so there is one section.
    card->setEventsArray(QStringList {"later"});
    DatePickerViewController* picker = openPopover();
    EXPECT_EQ(titles(picker), QStringList {"Flight"});
    ASSERT_EQ(picker->distinctEventDates(), QList<QDateTime> {DateHelpers::beginningOfDate(at(3, 8))});
    ASSERT_EQ(picker->eventsCollectionView()->numberOfSections(), 1);
    auto* header = qobject_cast<CalEventCollectionViewSectionHeader*>(picker->eventsCollectionView()->headerWidget(0));
    ASSERT_NE(header, nullptr);
    // Section headers show their day as "d MMM yyyy" in the current locale.
    EXPECT_EQ(header->titleLabel()->text(), QLocale().toString(due.date().addDays(3), QStringLiteral("d MMM yyyy")));

    // At one midnight the all-day event comes first; the rest go by start, the linked one last.
    calendars.storedEvents << event("timed", "Night shift", at(0, 0)) << event("standup", "Standup", at(0, 9))
                           << event("holiday", "Holiday", at(0, 0), true);
    // Holiday and Night shift both start at midnight; the all-day one comes first.
    picker->fetchEvents(due);
    EXPECT_EQ(titles(picker), (QStringList {"Holiday", "Night shift", "Standup", "Flight"}));
    // Three events fall on the due day; Flight is alone in the second section.
    EXPECT_EQ(picker->eventsOn(DateHelpers::beginningOfDate(due)).size(), 3);
    EXPECT_EQ(picker->eventsCollectionView()->numberOfSections(), 2);
    EXPECT_EQ(picker->eventsCollectionView()->numberOfItems(0), 3);
    CalEventCollectionViewItem* allDay = item(picker, 0, 0);
    // Index 2 of section 0 is Standup, from 09:00 to 10:00.
    CalEventCollectionViewItem* timed = item(picker, 0, 2);
    ASSERT_TRUE(allDay && timed);
    EXPECT_EQ(allDay->startTimeLabel()->text(), QStringLiteral("all day"));
    EXPECT_TRUE(allDay->endTimeLabel()->isHidden());
    EXPECT_EQ(timed->startTimeLabel()->text(), DateHelpers::shortTimeString(at(0, 9)));
    EXPECT_EQ(timed->endTimeLabel()->text(), DateHelpers::shortTimeString(at(0, 10)));
    EXPECT_EQ(timed->calendarLabel()->text(), QStringLiteral("Work"));
    const QImage swatch = timed->colourBox()->grab().toImage();
    EXPECT_EQ(swatch.pixelColor(swatch.rect().center()), QColor(Qt::blue)) << "the calendar's colour";

    // One event is selected at a time, in the selection colours.
    QTest::mouseClick(allDay->titleLabel(), Qt::LeftButton);
    // Clicking a second title deselects the first.
    QTest::mouseClick(timed->titleLabel(), Qt::LeftButton);
    EXPECT_FALSE(allDay->isSelected());
    EXPECT_TRUE(timed->isSelected());
    EXPECT_EQ(picker->eventsCollectionView()->selectionIndexPaths(), (QSet<IndexPath> {{0, 2}}));
    EXPECT_EQ(timed->backgroundBox()->palette().color(QPalette::Window), timed->palette().color(QPalette::Highlight));
    EXPECT_EQ(allDay->backgroundBox()->palette().color(QPalette::Window), allDay->palette().color(QPalette::Base));

    // Read again with an earlier event added, the chosen event stays chosen where it now stands.
    calendars.storedEvents << event("breakfast", "Breakfast", at(0, 7));
    // Breakfast at 07:00 lands before Standup, moving it from index 2 to 3, and the selection
    // follows it.
    picker->fetchEvents(due);
    EXPECT_EQ(titles(picker), (QStringList {"Holiday", "Night shift", "Breakfast", "Standup", "Flight"}));
    EXPECT_EQ(picker->eventsCollectionView()->selectionIndexPaths(), (QSet<IndexPath> {{0, 3}}));
    EXPECT_TRUE(item(picker, 0, 3)->isSelected());
    EXPECT_FALSE(item(picker, 0, 2)->isSelected());
}

TEST_F(CalendarEvents, TickingLinksBothSidesAndUntickingTakesOnlyTheEventSideBack)
{
    struct Case
    {
        std::optional<QString> notes;
        QString linked;
        // Unlinking gives back the text; another card's link that begins with this one stays.
        std::optional<QString> unlinked;
    };
    // No notes become the link alone and empty text after unlinking; other text keeps the link on
    // a new line after it; a link for CARD-10, which begins with CARD-1, stays, so unlinking
    // removes only the whole link.
    const QList<Case> cases {{std::nullopt, "pelorins://CARD-1", ""}, {"text", "text\npelorins://CARD-1", "text"},
        {"pelorins://CARD-10", "pelorins://CARD-10\npelorins://CARD-1", "pelorins://CARD-10"}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.notes.value_or("(none)").toStdString());
        calendars.storedEvents = {event("dinner", "Dinner", at(0, 19), false, test.notes)};
        // Each case starts with no linked events on the card.
        card->setEventsArray(std::nullopt);
        DatePickerViewController* picker = openPopover();
        CalEventCollectionViewItem* dinner = item(picker, 0, 0);
        ASSERT_NE(dinner, nullptr);
        EXPECT_FALSE(dinner->linkedCheckBox()->isChecked());
        // The card's notes are not reset between cases, so link cards are counted from this
        // number.
        const int linksBefore = int(linkCards().size());

        QTest::mouseClick(dinner->linkedCheckBox(), Qt::LeftButton);
        EXPECT_EQ(storedNotes("dinner"), test.linked);
        EXPECT_EQ(card->eventsArray(), QStringList {"dinner"});
        ASSERT_EQ(linkCards().size(), linksBefore + 1);
        EXPECT_EQ(CalendarEventLink::uid(linkCards().last()), QStringLiteral("dinner"));
        EXPECT_TRUE(dinner->isLinked());

        QTest::mouseClick(dinner->linkedCheckBox(), Qt::LeftButton);
        EXPECT_EQ(storedNotes("dinner"), test.unlinked);
        EXPECT_EQ(card->eventsArray(), QStringList {});
        EXPECT_EQ(linkCards().size(), linksBefore + 1) << "the link card stays in the notes";
        EXPECT_FALSE(dinner->linkedCheckBox()->isChecked());
    }
    // The save is deferred, so it is waited for, up to 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return board.saves >= 1; }, 10000)) << "a save follows";
}

TEST_F(CalendarEvents, TogglingKeepsLinksItCannotReadAndUnlinksAnyOccurrence)
{
    // "away" lives in a calendar that cannot be read just now; "standup" repeats weekly, and the
    // store answers its identifier with the earlier occurrence.
    calendars.storedEvents = {event("standup", "Standup", at(-7, 9), false, QStringLiteral("pelorins://CARD-1")),
        event("standup", "Standup", at(0, 9), false, QStringLiteral("pelorins://CARD-1")),
        event("dinner", "Dinner", at(0, 19))};
    // "away" is in no calendar the store can read, yet both toggles below must keep it in the
    // array.
    card->setEventsArray(QStringList {"away", "standup"});
    DatePickerViewController* picker = openPopover();
    // Rows are found by title and start, because both Standup occurrences share one identifier.
    const auto shown = [&](const QString& title, const QDateTime& start) -> CalEventCollectionViewItem* {
        for (int section = 0; section < picker->numberOfSections(); ++section)
            for (int index = 0; index < picker->numberOfItems(section); ++index) {
                CalEventCollectionViewItem* row = item(picker, section, index);
                if (row && row->representedObject()->title == title
                    && row->representedObject()->startDate == start.toUTC())
                    return row;
            }
        return nullptr;
    };
    const auto listed = [&](const QString& title) {
        for (const CalendarEvent& event : picker->events())
            if (event.title == title)
                return event;
        return CalendarEvent();
    };

    CalEventCollectionViewItem* dinner = shown("Dinner", at(0, 19));
    ASSERT_NE(dinner, nullptr);
    QTest::mouseClick(dinner->linkedCheckBox(), Qt::LeftButton);
    // A new link goes to the end of the array.
    EXPECT_EQ(card->eventsArray(), (QStringList {"away", "standup", "dinner"}));
    // The list keeps what the row saved, so a row shown again for it is ticked.
    EXPECT_EQ(listed("Dinner").notes, QStringLiteral("pelorins://CARD-1"));

    CalEventCollectionViewItem* today = shown("Standup", at(0, 9));
    ASSERT_NE(today, nullptr);
    // Unticking today's occurrence removes "standup" though the store answers it with the earlier
    // one.
    QTest::mouseClick(today->linkedCheckBox(), Qt::LeftButton);
    EXPECT_EQ(card->eventsArray(), (QStringList {"away", "dinner"}));
}

TEST_F(CalendarEvents, AFailedSaveRecordsNothingAndTheBoxGoesBack)
{
    calendars.storedEvents = {event("dinner", "Dinner", at(0, 19), false, QStringLiteral("text")),
        event("lunch", "Lunch", at(0, 13), false, QStringLiteral("pelorins://CARD-1"))};
    // Lunch starts linked and dinner not, so both an untick and a tick meet the failing save.
    card->setEventsArray(QStringList {"lunch"});
    DatePickerViewController* picker = openPopover();
    // Every save now fails with this message.
    calendars.saveError = QStringLiteral("the disk is full");
    const AttributedString notesBefore = card->getAttributedNotes().value_or(AttributedString());

    ConsoleLog::Capture console;
    for (const QString& title : {QStringLiteral("Lunch"), QStringLiteral("Dinner")}) {
        // All events are on the due day, so the position in the title list is the row index in
        // section 0.
        const int index = int(titles(picker).indexOf(title));
        CalEventCollectionViewItem* shown = item(picker, 0, index);
        ASSERT_NE(shown, nullptr);
        const bool before = shown->linkedCheckBox()->isChecked();
        QTest::mouseClick(shown->linkedCheckBox(), Qt::LeftButton);
        EXPECT_EQ(shown->linkedCheckBox()->isChecked(), before) << title.toStdString();
    }
    // One log line per failed save, and neither the event notes, the events array nor the card's
    // notes changed.
    EXPECT_EQ(console.lines(), QStringList(2, QStringLiteral("error saving event the disk is full")));
    EXPECT_EQ(storedNotes("dinner"), QStringLiteral("text"));
    EXPECT_EQ(storedNotes("lunch"), QStringLiteral("pelorins://CARD-1"));
    EXPECT_EQ(card->eventsArray(), QStringList {"lunch"});
    EXPECT_EQ(card->getAttributedNotes().value_or(AttributedString()), notesBefore);
}

TEST_F(CalendarEvents, AReadOnlyEventOrACardWithoutIdentifierCannotBeLinked)
{
    calendars.storedEvents = {event("holiday", "Holiday", at(0, 0), true, std::nullopt, false),
        event("dinner", "Dinner", at(0, 19), false, QStringLiteral("pelorins://CARD-2"))};
    // With no events array, nothing on this card is linked before the test.
    DatePickerViewController* picker = openPopover();
    CalEventCollectionViewItem* holiday = item(picker, 0, 0);
    ASSERT_NE(holiday, nullptr);
    // A read-only calendar shows its icon instead of a box.
    EXPECT_FALSE(holiday->readOnlyIcon()->isHidden());
    EXPECT_TRUE(holiday->linkedCheckBox()->isHidden());
    EXPECT_TRUE(item(picker, 0, 1)->readOnlyIcon()->isHidden());

    // Its link would be "pelorins://", which begins every card's link.
    card->setUniqueIdentifier(QString());
    picker = openPopover();
    // Dinner is at index 1, after the all-day Holiday.
    CalEventCollectionViewItem* dinner = item(picker, 0, 1);
    EXPECT_FALSE(dinner->linkedCheckBox()->isEnabled());
    EXPECT_TRUE(dinner->linkedCheckBox()->isChecked() == false);
    // Calling toggleLinkEvent directly gets past the disabled box; with no identifier neither
    // state changes the event or the card.
    for (const bool state : {true, false}) {
        dinner->linkedCheckBox()->setChecked(state);
        dinner->toggleLinkEvent();
    }
    EXPECT_EQ(storedNotes("dinner"), QStringLiteral("pelorins://CARD-2"));
    EXPECT_EQ(card->eventsArray(), std::nullopt);
}

TEST_F(CalendarEvents, AccessIsAskedOnceAndWithoutItNothingIsRead)
{
    struct Case
    {
        CalendarStore::AuthorizationStatus status;
        bool listShown;
        bool boxShown;
        QStringList console;
    };
    // Not yet asked: list hidden, access box shown, nothing logged. Restricted or denied: empty
    // list and a log line. Authorised: the one event is listed.
    const QList<Case> cases {{CalendarStore::AuthorizationStatus::NotDetermined, false, true, {}},
        {CalendarStore::AuthorizationStatus::Restricted, true, false, {"Calendar access, denied or not determined"}},
        {CalendarStore::AuthorizationStatus::Denied, true, false, {"Calendar access, denied or not determined"}},
        {CalendarStore::AuthorizationStatus::Authorized, true, false, {}}};
    calendars.storedEvents = {event("dinner", "Dinner", at(0, 19))};
    for (const Case& test : cases) {
        SCOPED_TRACE(int(test.status));
        calendars.status = test.status;
        ConsoleLog::Capture console;
        DatePickerViewController* picker = openPopover();
        EXPECT_EQ(!picker->eventsContainingScrollView()->isHidden(), test.listShown);
        EXPECT_EQ(!picker->authoriseBox()->isHidden(), test.boxShown);
        EXPECT_EQ(console.lines(), test.console);
        EXPECT_EQ(picker->events().size(), test.status == CalendarStore::AuthorizationStatus::Authorized ? 1 : 0);
    }

    // Refused, with an error; then granted: the day's events come at once.
    calendars.status = CalendarStore::AuthorizationStatus::NotDetermined;
    // The access request fails with this error, so the button's tap logs three lines and the box
    // stays.
    calendars.accessError = QStringLiteral("no folder was chosen");
    DatePickerViewController* picker = openPopover();
    ConsoleLog::Capture console;
    QTest::mouseClick(picker->grantPermissionButton(), Qt::LeftButton);
    EXPECT_EQ(console.lines(),
        (QStringList {"grant permission button tapped", " permission denied", "error no folder was chosen"}));
    EXPECT_FALSE(picker->authoriseBox()->isHidden());

    calendars.accessError.clear();
    // Once granted, the store is reset once, the box hides and the day's events are fetched
    // straight away.
    calendars.userGrantsAccess = true;
    QTest::mouseClick(picker->grantPermissionButton(), Qt::LeftButton);
    EXPECT_EQ(calendars.resets, 1);
    EXPECT_TRUE(picker->authoriseBox()->isHidden());
    EXPECT_FALSE(picker->eventsContainingScrollView()->isHidden());
    EXPECT_EQ(titles(picker), QStringList {"Dinner"});
}

namespace {

QByteArray calendarFile(const QByteArray& uid, const QByteArray& summary, const QByteArray& start)
{
    // Builds a minimal calendar file with one event; start holds the whole DTSTART (and DTEND)
    // lines and must end with a newline. Newlines become CRLF, the line ending calendar files use.
    QByteArray text = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Test//EN\nBEGIN:VEVENT\nUID:" + uid
        + "\nDTSTAMP:20260101T000000Z\nSUMMARY:" + summary + "\n" + start + "END:VEVENT\nEND:VCALENDAR\n";
    return text.replace("\n", "\r\n");
}

} // namespace

TEST_F(CalendarEvents, OnCalendarFoldersALinkIsWrittenIntoTheFileAndItsUidComesBack)
{
    QTemporaryDir folder;
    const QDir calendarsFolder(folder.path());
    // Each calendar folder gets a display name and a colour file.
    for (const char* name : {"work", "holidays"}) {
        calendarsFolder.mkdir(QLatin1String(name));
        writeFile(calendarsFolder.filePath(QStringLiteral("%1/displayname").arg(QLatin1String(name))),
            QByteArray(name).toUpper());
        writeFile(calendarsFolder.filePath(QStringLiteral("%1/color").arg(QLatin1String(name))), "#3366cc");
    }
    const QString meeting = calendarsFolder.filePath(QStringLiteral("work/meeting.ics"));
    const QString trip = calendarsFolder.filePath(QStringLiteral("work/trip.ics"));
    const QString holiday = calendarsFolder.filePath(QStringLiteral("holidays/day.ics"));
    // The meeting is timed in UTC; the trip and the holiday are all-day, and the trip's UID holds
    // a space and a slash.
    writeFile(
        meeting, calendarFile("A1B2-C3@Example.COM", "Meeting", "DTSTART:20260610T080000Z\nDTEND:20260610T090000Z\n"));
    writeFile(trip, calendarFile("x y/z", "Trip", "DTSTART;VALUE=DATE:20260610\n"));
    writeFile(holiday, calendarFile("holiday-1", "Holiday", "DTSTART;VALUE=DATE:20260610\n"));
    const QString holidays = calendarsFolder.filePath(QStringLiteral("holidays"));
    // Read-only permissions on the holidays folder make its calendar read-only; the guard below
    // makes it writable again so the temporary folder can be removed.
    ASSERT_EQ(::chmod(QFile::encodeName(holidays).constData(), 0555), 0);
    // Whatever fails below, the folder can be removed.
    const auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(holidays).constData(), 0755); });

    // Chosen once, as a folder of calendar folders.
    VdirCalendarStore store(board.defaults(), [&] { return std::optional<QStringList>(QStringList {folder.path()}); });
    // The chooser answers with the temporary folder, and the store finds its two calendar folders
    // inside, holidays first.
    store.requestAccess({});
    EXPECT_EQ(store.calendarFolders(), (QStringList {holidays, calendarsFolder.filePath(QStringLiteral("work"))}));
    board.calendarStore = &store;
    // Declared after the store, so it runs first: it closes the picker and detaches the store
    // before the store is destroyed.
    const auto forget = qScopeGuard([&] {
        if (DatePickerViewController* open = cell(card)->datePicker())
            open->doneButtonTapped();
        QCoreApplication::processEvents();
        board.calendarStore = nullptr;
    });

    DatePickerViewController* picker = openPopover();
    ASSERT_EQ(titles(picker), (QStringList {"Holiday", "Trip", "Meeting"}));
    // A user allowed to write regardless of permissions still sees the box, so the check is
    // skipped then.
    if (!QFileInfo(holidays).isWritable()) {
        EXPECT_TRUE(item(picker, 0, 0)->linkedCheckBox()->isHidden()) << "a read-only calendar";
    }
    // Rows 1 and 2 are Trip and Meeting; ticking them writes the link into their files.
    for (const int index : {1, 2})
        QTest::mouseClick(item(picker, 0, index)->linkedCheckBox(), Qt::LeftButton);

    EXPECT_TRUE(readFile(meeting).contains("DESCRIPTION:pelorins://CARD-1"));
    EXPECT_TRUE(readFile(trip).contains("DESCRIPTION:pelorins://CARD-1"));
    // The array keeps ticking order, Trip then Meeting.
    const QStringList identifiers = card->eventsArray().value_or(QStringList());
    ASSERT_EQ(identifiers.size(), 2);
    EXPECT_EQ(store.event(identifiers.at(0))->title, QStringLiteral("Trip"));
    EXPECT_EQ(store.event(identifiers.at(1))->title, QStringLiteral("Meeting"));

    // The link cards name the events by UID, whatever the URL made of them.
    QStringList found;
    // Link card URLs use the calendar scheme, and uid() must recover each UID intact, spaces,
    // slash and capitals included.
    for (const QUrl& url : linkCards()) {
        ASSERT_EQ(url.scheme(), QStringLiteral("calendar"));
        const std::optional<CalendarEvent> linked = store.event(CalendarEventLink::uid(url));
        found << (linked ? linked->calendarItemExternalIdentifier : QString());
    }
    EXPECT_EQ(found, (QStringList {"x y/z", "A1B2-C3@Example.COM"}));
}
