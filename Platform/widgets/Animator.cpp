/*
 * Runs changes to widgets and values, animated or at once. run() opens a Group and calls `apply`,
 * inside which each setter calls start(). start() either sets the target value at once or starts
 * an eased animation that counts against the innermost open run. The run's completion fires once,
 * after `apply` has returned and every animation it started has stopped. A second change to the
 * same owner and property stops the first, which still counts as ended for its own run.
 */
#include "Platform/widgets/Animator.h"

#include <QAbstractSlider>
#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>

// A run and the animations it started; its completion waits for the last of them.
struct Animator::Group
{
    // 0 makes every setter in the run take its value at once; run() converts from seconds, for
    // example 0.25 to 250.
    int milliseconds = 0;
    // Animations of this run not yet stopped.
    int running = 0;
    // Holds the completion back while `apply` is still running, even if every animation it started
    // has already stopped.
    bool applying = true;
    // Something the run moved was destroyed: it ends on the next turn of the event loop.
    bool ownerGone = false;
    // Cleared as it runs, so it runs at most once.
    std::function<void()> completion;
};

Animator::Animator(QObject* parent)
    : QObject(parent)
{
}

Animator::~Animator()
{
    // Completions must not run into a half-destroyed owner.
    for (const auto& group : std::as_const(m_openGroups))
        group->completion = nullptr;
    // Disconnected before deletion, so that the stop that comes with the deletion never reaches
    // the handlers that start() connected.
    for (const QPointer<QVariantAnimation>& animation : std::as_const(m_animations)) {
        if (animation) {
            disconnect(animation, nullptr, this, nullptr);
            delete animation.data();
        }
    }
}

void Animator::run(double seconds, const std::function<void()>& apply, std::function<void()> completion)
{
    auto group = std::make_shared<Group>();
    group->milliseconds = m_finishesAtOnce ? 0 : std::max(0, int(seconds * 1000));
    group->completion = std::move(completion);
    // Pushed before `apply`, so its setters see this run as the innermost one; a nested run() goes
    // on top of it.
    m_openGroups.append(group);
    if (apply)
        apply();
    m_openGroups.removeOne(group);
    group->applying = false;
    // Nothing was animated, so the completion runs here, before run() returns.
    if (group->running == 0)
        finished(group);
}

void Animator::setGeometry(QWidget* widget, const QRect& geometry)
{
    if (!widget)
        return;
    const QRect from = widget->geometry();
    start(widget, QByteArrayLiteral("geometry"), from, geometry,
        [widget](const QVariant& value) { widget->setGeometry(value.toRect()); });
}

void Animator::setScrollValue(QAbstractSlider* slider, int value)
{
    if (!slider)
        return;
    start(slider, QByteArrayLiteral("value"), slider->value(), value,
        [slider](const QVariant& current) { slider->setValue(current.toInt()); });
}

void Animator::setWindowGeometry(QWidget* window, const QRect& geometry)
{
    if (!window)
        return;
    // A key apart from setGeometry's, so neither one stops the other on the same widget.
    start(window, QByteArrayLiteral("windowGeometry"), window->geometry(), geometry,
        [window](const QVariant& value) { window->setGeometry(value.toRect()); });
}

void Animator::setValue(QObject* owner, const QByteArray& key, double from, double to, std::function<void(double)> set)
{
    start(owner, key, from, to, [set = std::move(set)](const QVariant& value) { set(value.toDouble()); });
}

bool Animator::animatesNow() const
{
    // Only the innermost run counts: a 0 ms run nested in an animated one makes its setters
    // immediate.
    return !m_openGroups.isEmpty() && m_openGroups.last()->milliseconds > 0;
}

void Animator::stop(const Key& key)
{
    // take() removes the key before stopping, so the stop handler leaves the entry alone.
    if (QPointer<QVariantAnimation> animation = m_animations.take(key))
        animation->stop();
}

void Animator::start(QObject* owner, const QByteArray& property, const QVariant& from, const QVariant& to,
    std::function<void(const QVariant&)> set)
{
    const Key key {owner, property};
    stop(key);
    // Outside any run, in a 0 ms run, or when the value already matches, no animation is made and
    // the run does not wait.
    if (!animatesNow() || from == to) {
        set(to);
        return;
    }
    const std::shared_ptr<Group> group = m_openGroups.last();
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(group->milliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(to);
    // The owner may be destroyed mid-animation; frames after that are dropped.
    QPointer<QObject> guard(owner);
    connect(animation, &QVariantAnimation::valueChanged, this, [guard, set](const QVariant& value) {
        if (guard)
            set(value);
    });
    // Whether it arrives or is taken over, the run stops waiting for it.
    connect(animation, &QAbstractAnimation::stateChanged, this,
        [this, animation, key, group](QAbstractAnimation::State state) {
            if (state != QAbstractAnimation::Stopped)
                return;
            // The key may already belong to a newer animation that replaced this one.
            if (m_animations.value(key) == animation)
                m_animations.remove(key);
            animation->deleteLater();
            // While `apply` runs, run() itself finishes the group once `apply` returns.
            if (--group->running > 0 || group->applying)
                return;
            // A widget goes as part of something larger being torn down, perhaps whatever the
            // completion acts on: never run it from inside that destruction.
            if (group->ownerGone)
                QMetaObject::invokeMethod(this, [this, group] { finished(group); }, Qt::QueuedConnection);
            else
                finished(group);
        });
    // With the animation as context, this connection goes when the animation is deleted.
    connect(owner, &QObject::destroyed, animation, [animation, group] {
        group->ownerGone = true;
        animation->stop();
    });
    m_animations.insert(key, animation);
    ++group->running;
    animation->start();
}

void Animator::finished(const std::shared_ptr<Group>& group)
{
    // Cleared before it is called, so a completion that starts a new run or finishes again cannot
    // run it twice.
    if (auto completion = std::exchange(group->completion, nullptr))
        completion();
}
