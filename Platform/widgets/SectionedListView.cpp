#include "Platform/widgets/SectionedListView.h"

#include "Platform/widgets/DragPictureWindow.h"
#include "Platform/widgets/KeyboardFocus.h"
#include "Platform/widgets/SectionedListViewDataSource.h"
#include "Platform/widgets/SectionedListViewDelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>

SectionedListView::SectionedListView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // A left click takes the keyboard (mousePressEvent); any other press, one for a context menu,
    // leaves it where it is.
    setFocusPolicy(Qt::TabFocus);
    verticalScrollBar()->setSingleStep(20);
    m_layout.setSizeProvider([this](const IndexPath& path, int width) {
        return m_dataSource ? m_dataSource->sizeForItem(path, width) : QSize();
    });
    m_layout.setSizeEstimator([this](const IndexPath& path, int width) {
        return m_dataSource ? m_dataSource->estimatedSizeForItem(path, width) : std::optional<QSize>();
    });
    m_layout.setWidth(viewport()->width());

    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal t = value.toReal();
        for (const Move& move : std::as_const(m_moves)) {
            if (!move.widget)
                continue;
            const auto blend = [t](int from, int to) { return from + qRound((to - from) * t); };
            move.widget->setGeometry(QRect(blend(move.from.x(), move.to.x()), blend(move.from.y(), move.to.y()),
                blend(move.from.width(), move.to.width()), blend(move.from.height(), move.to.height())));
        }
    });
    connect(m_animation, &QVariantAnimation::finished, this, &SectionedListView::finishAnimation);

    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    m_scrollAnimation->setStartValue(0.0);
    m_scrollAnimation->setEndValue(1.0);
    // The target is found again at every step: rows measured on the way may move it.
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (!m_scrollTarget || !m_layout.contains(m_scrollTarget->path))
            return;
        const int target = scrollValueFor(m_scrollTarget->path, m_scrollTarget->position);
        verticalScrollBar()->setValue(m_scrollFrom + qRound((target - m_scrollFrom) * value.toReal()));
    });

    viewport()->setAcceptDrops(true);
    m_autoscrollTimer = new QTimer(this);
    m_autoscrollTimer->setInterval(16);
    connect(m_autoscrollTimer, &QTimer::timeout, this, [this] {
        QScrollBar* bar = verticalScrollBar();
        const int before = bar->value();
        bar->setValue(before + m_autoscrollStep);
        if (bar->value() == before)
            stopAutoscroll();
    });
}

SectionedListView::~SectionedListView() = default;

void SectionedListView::setDataSource(SectionedListViewDataSource* dataSource)
{
    finishAnimation();
    m_dataSource = dataSource;
    // Widgets of the old data source must not be handed to the new one.
    for (const ShownItem& shown : std::as_const(m_shownItems))
        delete shown.widget;
    m_shownItems.clear();
    for (QWidget* header : std::as_const(m_shownHeaders))
        delete header;
    m_shownHeaders.clear();
    for (const QList<QWidget*>& pool : std::as_const(m_reusableItems))
        qDeleteAll(pool);
    m_reusableItems.clear();
    qDeleteAll(m_reusableHeaders);
    m_reusableHeaders.clear();
    setSelection({});
    reloadData();
}

void SectionedListView::setDelegate(SectionedListViewDelegate* delegate)
{
    m_delegate = delegate;
}

void SectionedListView::setDragDelegate(SectionedListViewDragDelegate* delegate)
{
    m_dragDelegate = delegate;
}

void SectionedListView::setHeaderHeight(int height)
{
    m_layout.setHeaderHeight(height);
    updateScrollRange();
    placeWidgets();
}

void SectionedListView::setPinsHeaders(bool pins)
{
    m_layout.setPinsHeaders(pins);
    maskInsetBands();
    placeWidgets();
}

void SectionedListView::setTopContentInset(int inset)
{
    // A list at its top stays at its top; otherwise the same content stays in view.
    const bool atTop = verticalScrollBar()->value() == 0;
    const int offset = contentOffset();
    m_topInset = std::max(0, inset);
    updateScrollRange();
    if (atTop)
        verticalScrollBar()->setValue(0);
    else
        setContentOffset(offset);
    maskInsetBands();
    placeWidgets();
}

void SectionedListView::setBottomContentInset(int inset)
{
    inset = std::max(0, inset);
    if (inset == m_bottomInset)
        return;
    m_bottomInset = inset;
    updateScrollRange();
    maskInsetBands();
    placeWidgets();
}

void SectionedListView::setClipsBottomInset(bool clips)
{
    if (clips == m_clipsBottomInset)
        return;
    m_clipsBottomInset = clips;
    maskInsetBands();
}

void SectionedListView::setAnimationDuration(int milliseconds)
{
    m_animationDuration = std::max(0, milliseconds);
}

void SectionedListView::reloadData()
{
    reload(false);
}

void SectionedListView::reloadShownItems()
{
    reload(true);
}

void SectionedListView::reload(bool keepSizes)
{
    if (m_pending) {
        m_pending->reloadAll = true;
        return;
    }
    finishAnimation();
    // An item shown before and after gets its widget back, which may then keep what it shows.
    for (auto it = m_shownItems.cbegin(); it != m_shownItems.cend(); ++it) {
        const int o = flatIndex(m_sectionStarts, it.key());
        if (o < 0 || m_widgetsOfReloaded.contains(m_identities[o]))
            recycleItem(it.value());
        else
            m_widgetsOfReloaded.insert(m_identities[o], it.value());
    }
    m_shownItems.clear();
    for (QWidget* header : std::as_const(m_shownHeaders))
        recycleHeader(header);
    m_shownHeaders.clear();
    const std::vector<quint64> oldIdentities = std::move(m_identities);
    const std::vector<int> oldStarts = m_sectionStarts;
    std::optional<SectionedListLayout> before;
    if (keepSizes)
        before = m_layout;
    readStructure();
    if (before)
        this->keepSizes(std::move(*before), oldIdentities, oldStarts);
    // Widgets of items gone serve the items come.
    QSet<quint64> staying;
    for (const quint64 identity : m_identities)
        if (m_widgetsOfReloaded.contains(identity))
            staying.insert(identity);
    for (auto it = m_widgetsOfReloaded.begin(); it != m_widgetsOfReloaded.end();) {
        if (staying.contains(it.key())) {
            ++it;
        } else {
            recycleItem(it.value());
            it = m_widgetsOfReloaded.erase(it);
        }
    }
    setSelection(selectionAfterReading(m_selection, oldIdentities, oldStarts));
    updateScrollRange();
    placeWidgets();
    for (const ShownItem& left : std::as_const(m_widgetsOfReloaded))
        recycleItem(left);
    m_widgetsOfReloaded.clear();
}

void SectionedListView::invalidateItemSize(const IndexPath& path)
{
    // A shown item is measured again at once, the items on screen kept where they are. Left to
    // the band's measuring it took its estimate first: scrolled far into a tall item, the list
    // then ended above the scroll position, which went back to the top, and the item's widget,
    // a card being typed into, was put away with the keys typed next.
    const std::optional<Anchor> anchor = m_shownItems.contains(path) ? topAnchor() : std::nullopt;
    m_layout.invalidateItem(path);
    if (anchor) {
        m_layout.measure(path);
        const QScopedValueRollback placing(m_placing, true);
        keepAnchor(anchor);
    }
    // Measured before the scroll range follows: a range set from the item's estimate, then from its
    // measure, changed twice for an item that kept its height, and repainted what the scroll bar
    // floats over, a card typed into at each keystroke.
    placeWidgets();
    updateScrollRange();
}

QRect SectionedListView::itemFrame(const IndexPath& path) const
{
    return m_layout.itemFrame(path);
}

QRect SectionedListView::headerFrame(int section) const
{
    return m_layout.pinnedHeaderFrame(section, pinnedTop());
}

std::optional<IndexPath> SectionedListView::indexPathAt(const QPoint& contentPoint) const
{
    return m_layout.indexPathAt(contentPoint);
}

QPoint SectionedListView::contentPointFromViewport(const QPoint& viewportPoint) const
{
    return viewportPoint + QPoint(0, contentOffset());
}

QRect SectionedListView::visibleRect() const
{
    return QRect(0, contentOffset(), viewport()->width(), viewport()->height());
}

QList<IndexPath> SectionedListView::indexPathsForVisibleItems() const
{
    const QRect visible = visibleRect();
    return m_layout.itemsIn(visible.top(), visible.top() + visible.height());
}

QWidget* SectionedListView::itemWidget(const IndexPath& path) const
{
    return m_shownItems.value(path).widget;
}

QWidget* SectionedListView::headerWidget(int section) const
{
    return m_shownHeaders.value(section);
}

std::optional<IndexPath> SectionedListView::indexPathForItemWidget(const QWidget* widget) const
{
    for (auto it = m_shownItems.cbegin(); it != m_shownItems.cend(); ++it)
        if (it->widget == widget)
            return it.key();
    return std::nullopt;
}

std::optional<int> SectionedListView::sectionForHeaderWidget(const QWidget* widget) const
{
    for (auto it = m_shownHeaders.cbegin(); it != m_shownHeaders.cend(); ++it)
        if (it.value() == widget)
            return it.key();
    return std::nullopt;
}

void SectionedListView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    scheduleIdleMeasuring();
}

void SectionedListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width measures every item again; the item at the top stays where it is.
    const std::optional<Anchor> anchor = topAnchor();
    {
        const QScopedValueRollback placing(m_placing, true);
        keepAnchor(anchor);
    }
    maskInsetBands();
    placeWidgets();
}

void SectionedListView::scrollContentsBy(int, int)
{
    placeWidgets();
}

bool SectionedListView::focusNextPrevChild(bool next)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus != this && !isAncestorOf(focus))
        return QAbstractScrollArea::focusNextPrevChild(next);
    // An item's widget hidden with the keyboard (put away, or dragged): the list keeps it, where
    // the next widget in the chain, another item's, would act on it.
    if (KeyboardFocus::isLeavingUnchosen()) {
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    // Items are no stops of their own: Tab leaves the list.
    QWidget* stop = KeyboardFocus::nextStopOutside(this, next);
    if (!stop)
        return false;
    KeyboardFocus::tabTo(stop, next);
    return true;
}

void SectionedListView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (m_delegate && (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason))
        m_delegate->keyboardEntered();
}

void SectionedListView::keyPressEvent(QKeyEvent* event)
{
    if (m_delegate && m_delegate->keyPressed(*event)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

QRect SectionedListView::toViewport(const QRect& contentRect) const
{
    return contentRect.translated(0, -contentOffset());
}

int SectionedListView::pinnedTop() const
{
    return contentOffset() + m_topInset;
}
