/*
 * Draws an add button inside a translucent pill across a column and forwards its clicks to the
 * column controller for the cell's section. Until the first tutorial step's default is stored, the
 * pill is outlined in accent blue; the first click that ends the step stores the default and posts
 * a notification that makes every other observing cell drop its outline. Scale multiplies the pill
 * geometry and the centred button together.
 */
#include "Pelorins/column/ListItemAddItemButtonCell.h"

#include "Pelorins/column/AddButton.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "Pelorins/common/AppConstants.h"
#include "PelorinsKit/model/NotificationName.h"
#include "Platform/core/NotificationCenter.h"
#include "Platform/core/PaintBands.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/widgets/AccessibleNames.h"

#include <QPainter>

namespace {

const QLatin1String tutorialShownStep1Key("tutorialShownStep1");

// Full-size geometry of the cell: a pill across the column with the plus in its middle.
constexpr qreal pillInsetX = 8;
constexpr qreal pillInsetY = 12;
constexpr qreal pillRadius = 18;
constexpr qreal buttonSize = 26;

} // namespace

ListItemAddItemButtonCell::ListItemAddItemButtonCell(
    UserDefaults& defaults, NotificationCenter& notificationCenter, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_notificationCenter(notificationCenter)
    , m_borderBlue(accentBlueColour())
    , m_button(new AddButton(this))
{
    AccessibleNames::setToolTip(m_button, buttonName());
    connect(m_button, &AddButton::clicked, this, &ListItemAddItemButtonCell::addNewItem);
    m_shouldPulsate = !m_defaults.boolForKey(tutorialShownStep1Key);
    // Once any cell has ended the step, no cell keeps the hint.
    if (m_shouldPulsate)
        m_notificationCenter.addObserver(this, NotificationName::tutorialActionPerformed,
            [this](const NotificationCenter::Notification&) { endTutorialHint(); });
}

MacKanbanColumnController* ListItemAddItemButtonCell::kanbanColumnController() const
{
    return m_kanbanColumnController;
}

void ListItemAddItemButtonCell::setKanbanColumnController(MacKanbanColumnController* controller)
{
    m_kanbanColumnController = controller;
}

void ListItemAddItemButtonCell::setScale(qreal scale)
{
    // Zero, negative and NaN scales are rejected, since layout divides by the scale; !(scale > 0)
    // also catches NaN.
    if (scale == m_scale || !(scale > 0))
        return;
    m_scale = scale;
    m_button->setScale(scale);
    placeButton();
    update();
}

void ListItemAddItemButtonCell::addNewItem()
{
    if (m_section && m_kanbanColumnController)
        m_kanbanColumnController->addNewItem(*m_section);
    // The default is read again: another cell may have ended the step already.
    if (!m_shouldPulsate || m_defaults.boolForKey(tutorialShownStep1Key)) {
        // Either this cell never pulsed or another cell already stored the step, so only this
        // cell's hint and observer go and nothing is posted again.
        endTutorialHint();
        return;
    }
    // The hint ends before posting, so this cell has already removed its observer and does not
    // handle its own notification.
    endTutorialHint();
    m_defaults.setValue(tutorialShownStep1Key, true);
    m_defaults.synchronize();
    m_notificationCenter.post(NotificationName::tutorialActionPerformed, nullptr, {{QStringLiteral("action"), 1}});
}

void ListItemAddItemButtonCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(m_scale, m_scale);
    // The pill is laid out in unscaled units: at scale 2 on a 200×100 widget it is 84 wide and 26
    // high, inset 8 and 12.
    const QRectF pill(pillInsetX, pillInsetY, width() / m_scale - 2 * pillInsetX, height() / m_scale - 2 * pillInsetY);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.6);
    painter.setBrush(fill);
    if (m_shouldPulsate)
        painter.setPen(QPen(m_borderBlue, tutorialBorderWidth));
    else
        painter.setPen(Qt::NoPen);
    const qreal radius = std::min(pillRadius, pill.height() / 2);
    // Bands reach over the border, drawn half outside the pill.
    const qreal border = tutorialBorderWidth;
    PaintBands::paint(painter, pill.adjusted(-border, -border, border, border), PaintBands::shapeLines,
        [&] { painter.drawRoundedRect(pill, radius, radius); });
}

void ListItemAddItemButtonCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButton();
}

void ListItemAddItemButtonCell::placeButton()
{
    const QSizeF size(width() / m_scale, height() / m_scale);
    // Centring is done in unscaled units, then multiplied back: at scale 2 on 200×100 the 26-unit
    // button sits at (37, 12), scaled to (74, 24) and 52 pixels square.
    const QPointF topLeft((size.width() - buttonSize) / 2, (size.height() - buttonSize) / 2);
    m_button->setGeometry(QRectF(topLeft * m_scale, QSizeF(buttonSize, buttonSize) * m_scale).toRect());
}

void ListItemAddItemButtonCell::endTutorialHint()
{
    m_notificationCenter.removeObserver(this, NotificationName::tutorialActionPerformed);
    if (!m_shouldPulsate)
        return;
    m_shouldPulsate = false;
    update();
}
