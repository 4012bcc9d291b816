/*
 * Implements the layer tree: the superlayer links, the model properties, and the animations
 * attached to each layer, with how they are timed, presented, hit-tested and reported when they
 * stop. Setters of what a layer draws itself bump the revision through changed(). Time passes from
 * the root down, each layer's time being its superlayer's less its begin time, and the clock is
 * read from the root. An animation begun at 0 gets its begin time when it is added under a clock,
 * or later when its tree gains one through addSublayer or setClock. collectStops gathers due and
 * retired stops, and removeFinished drops an entry, matched by its shared reported flag.
 */
#include "Platform/widgets/layers/Layer.h"

#include "Platform/widgets/layers/AnimatedValue.h"
#include "Platform/widgets/layers/LayerClock.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

// The model transform with its uniform scale set to `scale`, its rotation and offset kept.
QTransform withScale(const QTransform& model, double scale)
{
    // The angle comes from the first column, and the result is rebuilt as c, s, -s, c, so any
    // shear or unequal scale in the model is lost. For example, a model of scale 2 at angle 0 with
    // scale 3 gives (3, 0, 0, 3), keeping dx and dy.
    const double angle = std::atan2(model.m12(), model.m11());
    const double c = std::cos(angle) * scale;
    const double s = std::sin(angle) * scale;
    return QTransform(c, s, -s, c, model.dx(), model.dy());
}

QString number(double value)
{
    // Six significant digits, so a coordinate prints as 12.5 rather than 12.500000.
    return QString::number(value, 'g', 6);
}

} // namespace

std::shared_ptr<Layer> Layer::create(const QString& name)
{
    // The constructor is protected, so the layer is made with new. Owning it through a shared_ptr
    // lets shared_from_this and weak_from_this work later.
    std::shared_ptr<Layer> layer(new Layer);
    layer->setName(name);
    return layer;
}

Layer::Layer() = default;

Layer::~Layer()
{
    // Other owners may keep sublayers alive past this layer, so their back pointers are cleared.
    for (const std::shared_ptr<Layer>& sublayer : m_sublayers)
        sublayer->m_superlayer = nullptr;
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer)
{
    // A null layer is ignored, and so is this layer added to itself.
    if (!layer || layer.get() == this)
        return;
    // Keeps the layer alive while it moves.
    const std::shared_ptr<Layer> moving = layer;
    // Removing the layer first also handles one that is already a sublayer here: it moves to the
    // end of the list.
    moving->removeFromSuperlayer();
    moving->m_superlayer = this;
    m_sublayers.push_back(moving);
    if (LayerClock* layerClock = clock()) {
        // This layer's local time is the superlayer time for the moved layer, so its waiting
        // animations begin now.
        moving->startWaitingAnimations(localTime(layerClock->currentMediaTime()));
        layerClock->setNeedsTick();
    }
}

void Layer::startWaitingAnimations(double superlayerTime)
{
    // The begin time is expressed in this layer's own time space. Superlayer time 10 with
    // m_beginTime 2 gives a begin time of 8.
    const double time = superlayerTime - m_beginTime;
    for (Attached& entry : m_animations) {
        if (entry.beginsWhenClocked) {
            entry.animation->setBeginTime(time);
            entry.beginsWhenClocked = false;
        }
    }
    for (const std::shared_ptr<Layer>& sublayer : m_sublayers)
        sublayer->startWaitingAnimations(time);
}

void Layer::removeFromSuperlayer()
{
    Layer* superlayer = m_superlayer;
    if (!superlayer)
        return;
    // The erase may release the last owner of this layer, so nothing of this layer is used after
    // it.
    m_superlayer = nullptr;
    auto& siblings = superlayer->m_sublayers;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                       [this](const std::shared_ptr<Layer>& sibling) { return sibling.get() == this; }),
        siblings.end());
}

void Layer::setBoundsSize(const QSizeF& size)
{
    m_boundsSize = size;
    changed();
}

void Layer::setPosition(const QPointF& position)
{
    // Unlike the setters of what the layer draws, this does not call changed(), so the revision
    // stays the same.
    m_position = position;
}

void Layer::setAnchorPoint(const QPointF& anchorPoint)
{
    m_anchorPoint = anchorPoint;
}

void Layer::setTransform(const QTransform& transform)
{
    m_transform = transform;
}

QRectF Layer::frame() const
{
    // This uses the model values, not the presented ones. Bounds of 100 x 50, anchor (0.5, 0.5),
    // position (200, 100) and an identity transform give (150, 75, 100, 50).
    return transformToSuperlayer({m_opacity, m_position, m_transform}).mapRect(QRectF(QPointF(), m_boundsSize));
}

void Layer::setOpacity(double opacity)
{
    m_opacity = opacity;
}

void Layer::setHidden(bool hidden)
{
    m_hidden = hidden;
}

void Layer::setMasksToBounds(bool masks)
{
    m_masksToBounds = masks;
    changed();
}

void Layer::setBackgroundColor(const QColor& colour)
{
    m_backgroundColor = colour;
    changed();
}

void Layer::setBorderColor(const QColor& colour)
{
    m_borderColor = colour;
    changed();
}

void Layer::setBorderWidth(double width)
{
    m_borderWidth = width;
    changed();
}

void Layer::setShadowColor(const QColor& colour)
{
    m_shadowColor = colour;
    changed();
}

void Layer::setShadowOpacity(double opacity)
{
    m_shadowOpacity = opacity;
    changed();
}

void Layer::setShadowRadius(double radius)
{
    m_shadowRadius = radius;
    changed();
}

void Layer::setShadowOffset(const QPointF& offset)
{
    m_shadowOffset = offset;
    changed();
}

void Layer::setContents(const QImage& image)
{
    m_contents = image;
    changed();
}

void Layer::setContentsScale(double scale)
{
    // A zero or negative scale falls back to 1, because the size in points divides pixels by it.
    m_contentsScale = scale > 0 ? scale : 1;
    changed();
}

void Layer::setContentsGravity(Gravity gravity)
{
    m_contentsGravity = gravity;
    changed();
}

void Layer::setMagnificationFilter(Filter filter)
{
    m_magnificationFilter = filter;
    changed();
}

void Layer::setMinificationFilter(Filter filter)
{
    m_minificationFilter = filter;
    changed();
}

Layer::Channel Layer::channelOf(const QString& keyPath)
{
    if (keyPath == QLatin1String("opacity"))
        return Channel::opacity;
    if (keyPath == QLatin1String("position"))
        return Channel::position;
    if (keyPath == QLatin1String("position.x"))
        return Channel::positionX;
    if (keyPath == QLatin1String("position.y"))
        return Channel::positionY;
    if (keyPath == QLatin1String("transform.scale") || keyPath == QLatin1String("transform.scale.xy"))
        return Channel::scale;
    // For any other key path the animation is kept, but presentationAt skips it.
    return Channel::none;
}

void Layer::addAnimation(const Animation& animation, const QString& key)
{
    // The clone is stored, so later changes to the caller's animation don't reach the layer.
    std::shared_ptr<Animation> copy = animation.clone();
    bool beginsWhenClocked = false;
    // A begin time of 0 means now. Under a clock that becomes the clock's time in this layer's
    // space; without one, it waits.
    if (copy->beginTime() == 0) {
        if (clock())
            copy->setBeginTime(convertTimeFromRoot());
        else
            beginsWhenClocked = true;
    }
    // An empty key never replaces anything. The old entry is retired before the new one is
    // appended, so the new one goes last.
    if (!key.isEmpty())
        removeAnimation(key);
    m_animations.push_back(
        {key, std::move(copy), channelOf(animation.keyPath()), std::make_shared<bool>(false), beginsWhenClocked});
    requestTicks();
}

void Layer::retire(Attached& entry)
{
    // The flag is shared with stops already collected, and once it is true nothing more is
    // reported. With no delegate there is no one to tell, so the flag is set at once.
    if (*entry.reported)
        return;
    if (!entry.animation->delegate()) {
        *entry.reported = true;
        return;
    }
    const LayerClock* layerClock = clock();
    m_retired.push_back(
        {weak_from_this(), entry.animation, entry.reported, layerClock ? layerClock->currentMediaTime() : 0, false});
    requestTicks();
}

void Layer::removeAnimation(const QString& key)
{
    const auto found = std::find_if(
        m_animations.begin(), m_animations.end(), [&key](const Attached& entry) { return entry.key == key; });
    if (found == m_animations.end())
        return;
    // Retiring reads the entry, so it must come before the erase.
    retire(*found);
    m_animations.erase(found);
}

void Layer::removeAllAnimations()
{
    for (Attached& entry : m_animations)
        retire(entry);
    m_animations.clear();
}

const Animation* Layer::animationForKey(const QString& key) const
{
    for (const Attached& entry : m_animations) {
        // An empty key never matches, even though entries may have empty keys.
        if (!key.isEmpty() && entry.key == key)
            return entry.animation.get();
    }
    return nullptr;
}

QStringList Layer::animationKeys() const
{
    QStringList keys;
    for (const Attached& entry : m_animations) {
        if (!entry.key.isEmpty())
            keys << entry.key;
    }
    return keys;
}

void Layer::setClock(LayerClock* clock)
{
    m_clock = clock;
    if (clock) {
        // The root has no superlayer, so the clock time serves as its superlayer time.
        // shared_from_this needs the shared ownership that create gives.
        startWaitingAnimations(clock->currentMediaTime());
        clock->attach(shared_from_this());
    }
}

LayerClock* Layer::clock() const
{
    const Layer* root = this;
    // Only the root's m_clock counts; a clock set on a layer that has a superlayer is not read.
    while (root->m_superlayer)
        root = root->m_superlayer;
    return root->m_clock;
}

void Layer::requestTicks() const
{
    if (LayerClock* layerClock = clock())
        layerClock->setNeedsTick();
}

double Layer::localTime(double mediaTime) const
{
    double time = mediaTime;
    // Media time 10, a root begin time of 1 and this layer's begin time of 2 give 7.
    for (const Layer* layer = this; layer; layer = layer->m_superlayer)
        time -= layer->m_beginTime;
    return time;
}

double Layer::convertTimeFromRoot() const
{
    const LayerClock* layerClock = clock();
    return localTime(layerClock ? layerClock->currentMediaTime() : 0);
}

double Layer::presentedOpacity() const
{
    double opacity = 1;
    // The walk stops once the opacity reaches 0. Each level is presented at its own time.
    for (const Layer* layer = this; layer && opacity > 0; layer = layer->superlayer())
        opacity *= layer->isHidden() ? 0 : layer->presentationAt(layer->convertTimeFromRoot()).opacity;
    return opacity;
}

LayerPresentation Layer::presentationAt(double localTime) const
{
    LayerPresentation presented {m_opacity, m_position, m_transform};
    // The current uniform scale is the length of the first column. A 90° turn at scale 2 (m11 0,
    // m12 2) gives 2.
    double scale = std::hypot(m_transform.m11(), m_transform.m12());
    bool scaled = false;
    // Entries apply in order. Each receives the value left by the earlier ones and replaces it
    // when it returns a value.
    for (const Attached& entry : m_animations) {
        if (entry.channel == Channel::none)
            continue;
        // Not yet seen by a clock: shown as at its start.
        const double time = entry.beginsWhenClocked ? entry.animation->beginTime() : localTime;
        switch (entry.channel) {
        case Channel::opacity:
            if (const auto value = entry.animation->valueAt(time, presented.opacity))
                presented.opacity = value->toDouble();
            break;
        case Channel::position:
            if (const auto value = entry.animation->valueAt(time, presented.position))
                presented.position = AnimatedValue::toPoint(*value);
            break;
        case Channel::positionX:
            if (const auto value = entry.animation->valueAt(time, presented.position.x()))
                presented.position.setX(value->toDouble());
            break;
        case Channel::positionY:
            if (const auto value = entry.animation->valueAt(time, presented.position.y()))
                presented.position.setY(value->toDouble());
            break;
        case Channel::scale:
            if (const auto value = entry.animation->valueAt(time, scale)) {
                scale = value->toDouble();
                scaled = true;
            }
            break;
        case Channel::none:
            break;
        }
    }
    // The transform is rebuilt only when a scale animation gave a value; otherwise the model
    // transform, shear included, is kept.
    if (scaled)
        presented.transform = withScale(m_transform, scale);
    return presented;
}

QTransform Layer::transformToSuperlayer(const LayerPresentation& presentation) const
{
    // Points move by the anchor offset first, then through the transform about the anchor, then by
    // the position.
    return QTransform::fromTranslate(
               -m_anchorPoint.x() * m_boundsSize.width(), -m_anchorPoint.y() * m_boundsSize.height())
        * presentation.transform * QTransform::fromTranslate(presentation.position.x(), presentation.position.y());
}

const Layer* Layer::hitTest(const QPointF& point) const
{
    const double mediaTime = [this] {
        const LayerClock* layerClock = clock();
        return layerClock ? layerClock->currentMediaTime() : 0.0;
    }();
    const double superlayerTime = m_superlayer ? m_superlayer->localTime(mediaTime) : mediaTime;
    return hitTest(point, superlayerTime);
}

const Layer* Layer::hitTest(const QPointF& point, double superlayerTime) const
{
    if (m_hidden)
        return nullptr;
    const double time = superlayerTime - m_beginTime;
    bool invertible = false;
    // A transform that cannot be inverted, such as scale 0, makes the layer and its sublayers
    // unhittable.
    const QTransform toLocal = transformToSuperlayer(presentationAt(time)).inverted(&invertible);
    if (!invertible)
        return nullptr;
    const QPointF local = toLocal.map(point);
    const bool inside = QRectF(QPointF(), m_boundsSize).contains(local);
    // Without masking, sublayers lying outside the bounds can still be hit.
    if (m_masksToBounds && !inside)
        return nullptr;
    // Later sublayers draw above earlier ones, so they are tested first.
    for (auto it = m_sublayers.rbegin(); it != m_sublayers.rend(); ++it) {
        if (const Layer* hit = (*it)->hitTest(local, time))
            return hit;
    }
    return inside ? this : nullptr;
}

QString Layer::kindName() const
{
    return QStringLiteral("Layer");
}

QString Layer::description() const
{
    if (!m_name.isEmpty())
        return m_name;
    const QRectF box = frame();
    return kindName() + QStringLiteral(" (") + number(box.x()) + QStringLiteral(", ") + number(box.y())
        + QStringLiteral(", ") + number(box.width()) + QStringLiteral(", ") + number(box.height()) + QLatin1Char(')');
}

void Layer::drawContent(QPainter&) const { }

QRectF Layer::contentExtent() const
{
    return {};
}

void Layer::collectStops(double superlayerTime, double mediaTime, std::vector<LayerStop>& stops, bool& running)
{
    const double time = superlayerTime - m_beginTime;
    for (Attached& entry : m_animations) {
        if (*entry.reported)
            continue;
        const double end = entry.animation->endTime();
        // A stop due now carries the media time at which the animation ended: with time 5, end 3
        // and mediaTime 100, that is 98.
        if (time < end) {
            running = true;
            continue;
        }
        stops.push_back({weak_from_this(), entry.animation, entry.reported, mediaTime - (time - end), true});
    }
    // Retired stops are handed over and cleared, so each goes out once.
    stops.insert(stops.end(), m_retired.begin(), m_retired.end());
    m_retired.clear();
    for (const std::shared_ptr<Layer>& sublayer : m_sublayers)
        sublayer->collectStops(time, mediaTime, stops, running);
}

void Layer::removeFinished(const std::shared_ptr<bool>& reported)
{
    m_animations.erase(std::remove_if(m_animations.begin(), m_animations.end(),
                           [&reported](const Attached& entry) {
                               // Entries are matched by the flag's identity. Animations kept on
                               // completion stay attached.
                               return entry.reported == reported && entry.animation->isRemovedOnCompletion();
                           }),
        m_animations.end());
}
