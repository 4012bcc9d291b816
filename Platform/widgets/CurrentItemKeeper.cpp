#include "Platform/widgets/CurrentItemKeeper.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QItemSelectionModel>

CurrentItemKeeper::CurrentItemKeeper(QAbstractItemView* view)
    : QObject(view)
    , m_view(view)
{
    view->installEventFilter(this);
    // A current item set while the keyboard is elsewhere (a board selected from a link, at
    // launch) is put away too, once the one who set it is done.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid() && !m_putting && !keyboardIsInView())
            putAwayLater();
    });
    // So is the item of an editor that closes as the keyboard leaves it.
    if (QAbstractItemDelegate* delegate = view->itemDelegate())
        connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this] { putAwayLater(); });
    if (!keyboardIsInView())
        putAway();
}

void CurrentItemKeeper::attach(QAbstractItemView* view)
{
    new CurrentItemKeeper(view);
}

bool CurrentItemKeeper::keyboardIsInView() const
{
    // A popup opened from the view takes the keyboard while the view keeps the focus.
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == m_view || m_view->isAncestorOf(focus)) && !QApplication::activePopupWidget();
}

void CurrentItemKeeper::putAwayLater()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!keyboardIsInView())
                putAway();
        },
        Qt::QueuedConnection);
}

void CurrentItemKeeper::putAway()
{
    QItemSelectionModel* selection = m_view->selectionModel();
    if (!selection || !selection->currentIndex().isValid())
        return;
    // An editor open in the view needs its item current: changing it would close the editor.
    if (m_view->indexWidget(selection->currentIndex()))
        return;
    m_kept = selection->currentIndex();
    m_putting = true;
    selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    m_putting = false;
}

void CurrentItemKeeper::giveBack()
{
    QItemSelectionModel* selection = m_view->selectionModel();
    if (!selection || selection->currentIndex().isValid())
        return;
    QModelIndex back = m_kept;
    // A kept item since removed: the keyboard comes back to the first selected one.
    if (!back.isValid() && !selection->selectedIndexes().isEmpty())
        back = selection->selectedIndexes().constFirst();
    m_kept = QPersistentModelIndex();
    if (back.isValid())
        selection->setCurrentIndex(back, QItemSelectionModel::NoUpdate);
}

bool CurrentItemKeeper::eventFilter(QObject* watched, QEvent* event)
{
    // A view destroyed with the keyboard in it loses it from QWidget's destructor, when it is no
    // longer an item view: there is nothing left to keep then.
    if (watched == m_view && qobject_cast<QAbstractItemView*>(watched)) {
        // Told before the view itself, which would otherwise make the first item current.
        if (event->type() == QEvent::FocusIn)
            giveBack();
        else if (event->type() == QEvent::FocusOut && !keyboardIsInView())
            putAway();
    }
    return QObject::eventFilter(watched, event);
}
