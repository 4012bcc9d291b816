#pragma once

#include <QObject>
#include <QPersistentModelIndex>

class QAbstractItemView;

// Keeps an item view's current item only while the view has the keyboard. Assistive technology
// reads a view's current item as focused whether or not the view has the focus, so a sidebar row
// went on reading as focused while the user typed in a card. Away from the keyboard the current
// item is kept here, and given back when the keyboard returns to the view. An item edited in
// place keeps it, its editor lying inside the view.
class CurrentItemKeeper : public QObject
{
public:
    // The keeper lives as long as `view`, whose model must be set.
    static void attach(QAbstractItemView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CurrentItemKeeper(QAbstractItemView* view);

    bool keyboardIsInView() const;
    void putAway();
    void putAwayLater();
    void giveBack();

    QAbstractItemView* m_view;
    QPersistentModelIndex m_kept;
    bool m_putting = false;
};
