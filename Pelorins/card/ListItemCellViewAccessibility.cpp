// The card cell as assistive technology reads it: its name, description and notes, and the
// changes of its state.

#include "Pelorins/card/ListItemCellView.h"

#include "Pelorins/card/CardAccessibleText.h"
#include "Pelorins/card/DateDisplayButton.h"
#include "Pelorins/card/NotesTextView.h"
#include "PelorinsKit/model/ListItem.h"

#include <QAccessible>
#include <QTextBlock>
#include <QTextDocument>

void ListItemCellView::updateAccessibleCard()
{
    // The notes as shown: what is typed may not be in the card yet. The name is their first line,
    // which the editor holds at least.
    const QTextBlock firstLine = m_noteTextView->document()->firstBlock();
    const CardAccessibleText said = !m_item
        ? CardAccessibleText {}
        : CardAccessibleText::named(*m_item,
            m_noteTextView->storage().attributedSubstring(TextRange {0, firstLine.length()}), dueText(),
            !m_done && m_item->isOverdue(now()));
    setAccessibleName(said.name);
    setAccessibleDescription(said.description);
    // The text is the whole notes, read and told only while assistive technology listens: reading
    // long notes whole costs what they are long, and text held from the editor would make its
    // next keystroke copy the whole notes. Unread, they are read when asked for.
    if (!QAccessible::isActive()) {
        m_accessibleNotes.reset();
        return;
    }
    const QString text = m_item ? currentAccessibleNotes() : QString();
    if (text == m_accessibleNotes)
        return;
    // Nothing was told of notes left unread.
    QAccessibleTextUpdateEvent changed(this, 0, m_accessibleNotes.value_or(QString()), text);
    m_accessibleNotes = text;
    QAccessible::updateAccessibility(&changed);
}

QString ListItemCellView::currentAccessibleNotes() const
{
    // The editor holding the whole notes holds them as typed; otherwise the card has them.
    if (m_notes.holdsAllNotes())
        return CardAccessibleText::readableNotes(m_noteTextView->storage().attributedString());
    return wholeAccessibleNotes();
}

QString ListItemCellView::dueText() const
{
    // The due badge's text as shown, empty without a due date.
    return m_item && m_showDateButton->dateValue() ? m_showDateButton->text() : QString();
}

QString ListItemCellView::wholeAccessibleNotes() const
{
    if (!m_item)
        return QString();
    return CardAccessibleText::of(*m_item, dueText(), !m_done && m_item->isOverdue(now())).text;
}

QString ListItemCellView::accessibleNotes() const
{
    if (!m_accessibleNotes)
        m_accessibleNotes = m_item ? currentAccessibleNotes() : QString();
    return *m_accessibleNotes;
}

void ListItemCellView::announceState(QAccessible::State changed)
{
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}
