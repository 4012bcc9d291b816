/*
 * Preference pane that edits the hour and minute cards fall due at, and which due-soon definition
 * applies, both kept in the user defaults. viewDidLoad fills the two controls from the defaults.
 * The change handlers write each edit back and synchronise, and a definition change also posts a
 * notification.
 */
#include "Pelorins/shell/DueDatePrefViewController.h"

#include "PelorinsKit/model/DateHelpers.h"
#include "PelorinsKit/model/DueSoonDefinition.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "PelorinsKit/model/NotificationName.h"
#include "Platform/core/NotificationCenter.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/widgets/DateSectionClicks.h"

#include <QComboBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QTimeEdit>

DueDatePrefViewController::DueDatePrefViewController(UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_dueTimePicker(new QTimeEdit(this))
    , m_dueSoonPopUpButton(new QComboBox(this))
{
    m_dueTimePicker->setObjectName(QStringLiteral("dueTimePicker"));
    m_dueTimePicker->setDisplayFormat(QStringLiteral("HH:mm"));
    DateSectionClicks::install(m_dueTimePicker);
    m_dueSoonPopUpButton->setObjectName(QStringLiteral("dueSoonPopUpButton"));
    // In the order of the definitions' raw values.
    m_dueSoonPopUpButton->addItems({local(QStringLiteral("Due today")), local(QStringLiteral("Within 24 hours")),
        local(QStringLiteral("Within 2 days")), local(QStringLiteral("Within 3 days")),
        local(QStringLiteral("Within 4 days")), local(QStringLiteral("Within 5 days")),
        local(QStringLiteral("Within 1 week"))});

    auto* form = new QFormLayout(this);
    form->addRow(local(QStringLiteral("Cards fall due at:")), m_dueTimePicker);
    form->addRow(local(QStringLiteral("A card is due soon when it is due:")), m_dueSoonPopUpButton);

    // The controls are filled before the signals are connected, and under signal blockers as well,
    // so loading never writes the shown values back to the defaults.
    viewDidLoad();
    connect(m_dueTimePicker, &QTimeEdit::timeChanged, this, [this] { timeChanged(m_dueTimePicker); });
    connect(m_dueSoonPopUpButton, &QComboBox::currentIndexChanged, this,
        [this] { definitionChanged(m_dueSoonPopUpButton); });
}

void DueDatePrefViewController::viewDidLoad()
{
    const QSignalBlocker timeBlocker(m_dueTimePicker);
    const QSignalBlocker definitionBlocker(m_dueSoonPopUpButton);
    // The picker shows the local hour and minute of the next deadline from now, as worked out from
    // the stored defaults.
    m_dueTimePicker->setTime(
        DateHelpers::nearestDeadline(QDateTime::currentDateTimeUtc(), m_defaults).toLocalTime().time());
    const std::optional<DueSoonDefinition> definition
        = dueSoonDefinitionFromRawValue(m_defaults.integerForKey(dueSoonDefinitionKey));
    // A stored value that names no definition leaves the pop-up with no selection (index -1).
    m_dueSoonPopUpButton->setCurrentIndex(definition ? int(*definition) : -1);
}

void DueDatePrefViewController::timeChanged(QTimeEdit* sender)
{
    const QTime time = sender->time();
    // Hour and minute are kept under separate keys; seconds are dropped.
    m_defaults.setValue(DateHelpers::dueHourKey, time.hour());
    m_defaults.setValue(DateHelpers::dueMinuteKey, time.minute());
    m_defaults.synchronize();
}

void DueDatePrefViewController::definitionChanged(QComboBox* sender)
{
    // A pop-up without a selection names no definition; storing its -1 would break due dates.
    const int index = sender->currentIndex();
    if (!dueSoonDefinitionFromRawValue(index))
        return;
    m_defaults.setValue(dueSoonDefinitionKey, index);
    m_defaults.synchronize();
    // Posted only after the new value is synchronised, so listeners read the new definition.
    NotificationCenter::shared().post(NotificationName::dueSoonDefinitionChanged);
}
