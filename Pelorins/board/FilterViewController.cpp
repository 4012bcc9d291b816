/*
 * Builds one row of four widgets per listed tag, split over two containers laid over each other:
 * check box and count badge in one, name field and colour pop-up in the other. The four widget
 * lists and m_tags are indexed by the same row, so they are always rebuilt together. buildRows
 * tears every row down and makes it again, and refreshRow rewrites one row's texts, names and
 * colour from its tag. Checks go to the delegate as a tag filter and edits as rename and recolour
 * requests. Changes the board announces come back through the notification observer, which
 * refreshes a row or rebuilds them all.
 */
#include "Pelorins/board/FilterViewController.h"

#include "Pelorins/board/ColourPopupButton.h"
#include "Pelorins/board/ColourPopupButtonMenu.h"
#include "Pelorins/board/EditingTextField.h"
#include "Pelorins/board/TagFiltersDelegate.h"
#include "Pelorins/common/ColorCountButtonCell.h"
#include "Pelorins/common/ColourHelpers.h"
#include "PelorinsKit/board/TagRenaming.h"
#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "PelorinsKit/model/NotificationName.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "Platform/core/NotificationCenter.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Width of both row containers; the name field (180) and the pop-up (40) fill it exactly in the
// editor.
constexpr int rowsWidth = 220;
// Length of the cross-fade between the check boxes and the editor.
constexpr double fadeSeconds = 0.3;

// The number of a tag's cards, cut out of a pill in the tag's colour (the palette's button
// colour). It takes no click: a screen reader reads it as the text it is, not as a button.
class CountBadge : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The label's own text drawing is replaced: the cell draws the pill and the digits, using
        // the button colour that addRow sets per tag.
        ColorCountButtonCell cell(text());
        cell.setBackgroundColor(palette().color(QPalette::Button));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        cell.draw(painter, QRectF(rect()));
    }
};

// A card deleted with Delete stays in the store, and keeps its tags, until the program quits or
// its deletion is undone; it counts for no tag meanwhile.
int cardsCarrying(const Tag* tag)
{
    // Only cards not marked toBeDeleted count; e.g. a tag on 3 cards, one of them deleted, counts
    // 2.
    const QList<ListItem*> cards = tag->items();
    return int(std::count_if(cards.cbegin(), cards.cend(), [](const ListItem* card) { return !card->toBeDeleted(); }));
}

QList<Tag*> sortedByName(QList<Tag*> tags)
{
    // Stable, so tags with equal names keep the board's order; QString's operator< compares code
    // units, so upper case sorts before lower case.
    std::stable_sort(tags.begin(), tags.end(), [](const Tag* a, const Tag* b) { return a->name() < b->name(); });
    return tags;
}

QGraphicsOpacityEffect* opacityOf(QWidget* widget)
{
    // An existing opacity effect is reused, so repeated cross-fades keep one effect per container;
    // a new one is owned by the widget.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    return effect;
}

} // namespace

FilterViewController::FilterViewController(
    TagFiltersDelegate* delegate, NotificationCenter& notificationCenter, QWidget* parent)
    : QWidget(parent)
    , m_delegate(delegate)
    , m_boldFont(systemFontOfSize(12, QFont::Bold))
{
    setObjectName(QStringLiteral("filterViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    // The rows view keeps the size buildRows gives it (the area does not resize it), and both
    // containers cover it at the same geometry, so switching modes is only a matter of visibility
    // and opacity.
    m_rowsView = new QWidget;
    m_checkboxContainer = new QWidget(m_rowsView);
    m_editControlsContainer = new QWidget(m_rowsView);
    // The check boxes show first; the editor appears only through editButtonClicked.
    m_editControlsContainer->hide();
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidgetResizable(false);
    // Tab goes from row to row; the rows scroll to the one the keyboard is on.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setWidget(m_rowsView);
    layout->addWidget(m_scrollArea);

    m_noTagsLabel
        = new QLabel(local(QStringLiteral("This board has no tags yet. Write #name in a card to add one.")), this);
    m_noTagsLabel->setWordWrap(true);
    m_noTagsLabel->hide();
    layout->addWidget(m_noTagsLabel);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->hide();
    layout->addWidget(m_messageLabel);

    auto* buttons = new QHBoxLayout;
    m_clearAllButton = new QPushButton(local(QStringLiteral("Clear All")), this);
    m_clearAllButton->setAutoDefault(false);
    connect(m_clearAllButton, &QPushButton::clicked, this, &FilterViewController::clearAllFilter);
    m_editButton = new QPushButton(local(QStringLiteral("Edit")), this);
    m_editButton->setAutoDefault(false);
    connect(m_editButton, &QPushButton::clicked, this, &FilterViewController::editButtonClicked);
    // Enabled only in edit mode, where Return anywhere in the window acts as Done.
    m_doneShortcut = new QShortcut(QKeySequence(Qt::Key_Return), this);
    m_doneShortcut->setContext(Qt::WindowShortcut);
    m_doneShortcut->setEnabled(false);
    connect(m_doneShortcut, &QShortcut::activated, this, &FilterViewController::editButtonClicked);
    buttons->addWidget(m_clearAllButton);
    buttons->addStretch();
    buttons->addWidget(m_editButton);
    layout->addLayout(buttons);

    buildRows();
    // Only notifications naming a tag are handled; the new colour, when present, also moves the
    // row's pop-up.
    notificationCenter.addObserver(
        this, NotificationName::tagValueChanged, [this](const NotificationCenter::Notification& notification) {
            if (Tag* tag = TagRenaming::affectedTag(notification.userInfo))
                tagValueChanged(tag, TagRenaming::newColour(notification.userInfo));
        });
}

FilterViewController::~FilterViewController() = default;

void FilterViewController::buildRows()
{
    // The old rows may be what is reporting now: they go quietly, once it is done.
    for (QWidget* container : {m_checkboxContainer, m_editControlsContainer})
        for (QWidget* control : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Disconnected before the deferred delete, so a control that is still running the
            // signal that led here reaches this no more.
            control->disconnect(this);
            // A pop-up's menu is a separate sender of colourChosen and needs its own disconnect.
            if (auto* popup = qobject_cast<ColourPopupButton*>(control))
                popup->colourMenu()->disconnect(this);
            control->hide();
            control->deleteLater();
        }
    // Row indices restart with the new lists, so refreshes queued for the old rows are dropped as
    // well.
    m_checkButtons.clear();
    m_badgeButtons.clear();
    m_textFields.clear();
    m_popupButtons.clear();
    m_tagPositionsToUpdate.clear();

    // Stays disabled unless addRow finds a tag that is in the current filter.
    m_clearAllButton->setEnabled(false);
    m_tags.clear();
    if (m_delegate && m_delegate->kanban()) {
        // A tag whose cards are all deleted is listed only while the board is filtered by it, so
        // that the filter can still be taken off.
        const QList<Tag*> filter = m_delegate->tagFilter().value_or(QList<Tag*>());
        m_tags = m_delegate->kanban()->tags();
        m_tags.removeIf([&](const Tag* tag) { return cardsCarrying(tag) == 0 && !filter.contains(tag); });
        m_tags = sortedByName(m_tags);
    }

    // E.g. 20 tags: rows 400 px high, the area 300 px tall (15 rows) and widened by the scroll
    // bar's width; 5 tags: 100 px and no extra width.
    const int height = rowHeight * int(m_tags.size());
    m_rowsView->resize(rowsWidth, height);
    m_checkboxContainer->setGeometry(0, 0, rowsWidth, height);
    m_editControlsContainer->setGeometry(0, 0, rowsWidth, height);
    const int visible = std::min(int(m_tags.size()), visibleRows);
    m_scrollArea->setFixedSize(
        rowsWidth + (int(m_tags.size()) > visibleRows ? m_scrollArea->verticalScrollBar()->sizeHint().width() : 0),
        rowHeight * visible);
    // With no tags, the hint label takes the scroll area's place.
    m_scrollArea->setVisible(!m_tags.isEmpty());
    m_noTagsLabel->setVisible(m_tags.isEmpty());

    for (int row = 0; row < m_tags.size(); ++row)
        addRow(row, m_tags.at(row));
    // The keyboard goes down the tags, then to the buttons under them; in the editor from each
    // tag's name to its colour, and on to the next tag's name.
    QWidget* previous = nullptr;
    // Check boxes are chained in row order, which is name order.
    for (QCheckBox* checkBox : std::as_const(m_checkButtons)) {
        if (previous)
            setTabOrder(previous, checkBox);
        previous = checkBox;
    }
    // Only when there is at least one row do the buttons follow the last check box.
    if (previous) {
        setTabOrder(previous, m_clearAllButton);
        setTabOrder(m_clearAllButton, m_editButton);
    }
    // Editor order: each row's name, then its colour, then the next row's name.
    for (int row = 0; row < m_tags.size(); ++row) {
        if (row > 0)
            setTabOrder(m_popupButtons.at(row - 1), m_textFields.at(row));
        setTabOrder(m_textFields.at(row), m_popupButtons.at(row));
    }
}

void FilterViewController::addRow(int row, Tag* tag)
{
    const int y = rowHeight * row;

    // The count's pill grows with its digits, at the row's end; the title takes what is left.
    const QString count = QString::number(cardsCarrying(tag));
    // The cell's fitted size for a 16-pixel pill, never narrower than 30 px; the check box stops
    // 10 px short of the badge.
    const QSize badgeSize = ColorCountButtonCell(count).sizeThatFits(rowHeight - 4).toSize().expandedTo(QSize(30, 0));
    const int badgeLeft = rowsWidth - badgeSize.width();
    auto* checkBox = new QCheckBox(m_checkboxContainer);
    checkBox->setGeometry(0, y, badgeLeft - 10, rowHeight);
    checkBox->setFont(m_boldFont);
    // Asked again for every row, so each box reflects the delegate's filter at build time.
    const std::optional<QList<Tag*>> filter = m_delegate->tagFilter();
    if (filter && filter->contains(tag)) {
        checkBox->setChecked(true);
        m_clearAllButton->setEnabled(true);
    }
    connect(checkBox, &QCheckBox::clicked, this, &FilterViewController::setFilter);
    m_checkButtons.append(checkBox);
    checkBox->show();

    auto* badge = new CountBadge(m_checkboxContainer);
    badge->setGeometry(badgeLeft, y + 2, badgeSize.width(), rowHeight - 4);
    badge->setText(count);
    QPalette badgePalette = badge->palette();
    badgePalette.setColor(QPalette::Button, tagColour(tag->colour()));
    badge->setPalette(badgePalette);
    m_badgeButtons.append(badge);
    badge->show();

    // tagNameChanged takes the row back from field->tag(), so the field must be rebuilt whenever
    // rows move.
    auto* field = new EditingTextField(row, m_editControlsContainer);
    field->setAccessibleName(local(QStringLiteral("Tag")));
    field->setGeometry(0, y, 180, rowHeight);
    connect(field, &EditingTextField::tagNameChanged, this, &FilterViewController::tagNameChanged);
    m_textFields.append(field);
    field->show();

    // The row given here returns as pos in colourChosen, which colourChanged uses to find the tag.
    auto* popup = new ColourPopupButton(row, m_editControlsContainer);
    popup->setGeometry(180, y, 40, rowHeight);
    popup->selectItem(tag->colour());
    connect(popup->colourMenu(), &ColourPopupButtonMenu::colourChosen, this, &FilterViewController::colourChanged);
    m_popupButtons.append(popup);
    popup->show();

    // Texts and colours are set in one place, shared with later refreshes of the row.
    refreshRow(row);
}

void FilterViewController::refreshRow(int row)
{
    const Tag* tag = m_tags.at(row);
    QCheckBox* checkBox = m_checkButtons.at(row);
    checkBox->setText(QLatin1Char('#') + tag->name());
    // Found by the tag's name, as the tags' editor names it.
    checkBox->setAccessibleName(tag->name());
    // The count as a sentence: the digits alone say nothing to a listener.
    const QString count = m_badgeButtons.at(row)->text();
    m_badgeButtons.at(row)->setAccessibleName(count == QLatin1String("1")
            ? local(QStringLiteral("1 card with #%1")).arg(tag->name())
            : local(QStringLiteral("%1 cards with #%2")).arg(count, tag->name()));
    QPalette palette = checkBox->palette();
    // The tag's colour, made readable on the popover.
    palette.setColor(QPalette::WindowText, readableOn(tagColour(tag->colour()), palette.color(QPalette::Window)));
    checkBox->setPalette(palette);
    m_textFields.at(row)->setText(tag->name());
    m_popupButtons.at(row)->setAccessibleName(local(QStringLiteral("Colour of #%1")).arg(tag->name()));
}

void FilterViewController::setFilter()
{
    // The checked set is rebuilt from every box rather than from the one clicked; an empty set is
    // sent as no filter at all, not as an empty list.
    QList<Tag*> checked;
    for (int row = 0; row < m_checkButtons.size(); ++row)
        if (m_checkButtons.at(row)->isChecked())
            checked.append(m_tags.at(row));
    m_clearAllButton->setEnabled(!checked.isEmpty());
    if (m_delegate)
        m_delegate->setTagFilter(checked.isEmpty() ? std::nullopt : std::optional<QList<Tag*>>(checked));
}

void FilterViewController::clearAllFilter()
{
    // setChecked does not emit clicked, so setFilter is not called once per box here.
    for (QCheckBox* checkBox : std::as_const(m_checkButtons))
        checkBox->setChecked(false);
    if (m_delegate)
        m_delegate->setTagFilter(std::nullopt);
    m_clearAllButton->setEnabled(false);
}

// Editing is ended before the flag flips, and only when leaving the editor, so a pending rename is
// applied while the editor still shows.
void FilterViewController::editButtonClicked()
{
    // Leaving the editor applies a name being typed.
    if (m_viewIsEditing)
        for (EditingTextField* field : std::as_const(m_textFields))
            field->endEditing();
    m_viewIsEditing = !m_viewIsEditing;
    m_doneShortcut->setEnabled(m_viewIsEditing);
    if (m_viewIsEditing) {
        m_editButton->setText(local(QStringLiteral("Done")));
        crossFade(m_editControlsContainer, m_checkboxContainer);
    } else {
        m_editButton->setText(local(QStringLiteral("Edit")));
        crossFade(m_checkboxContainer, m_editControlsContainer);
    }
}

void FilterViewController::crossFade(QWidget* to, QWidget* from)
{
    // The target starts fully transparent and only then is shown, so it never appears at full
    // opacity before the fade.
    QGraphicsOpacityEffect* toOpacity = opacityOf(to);
    QGraphicsOpacityEffect* fromOpacity = opacityOf(from);
    toOpacity->setOpacity(0.0);
    to->show();
    m_animator.run(
        fadeSeconds,
        [&] {
            m_animator.setValue(to, "opacity", 0.0, 1.0, [toOpacity](double value) { toOpacity->setOpacity(value); });
            m_animator.setValue(
                from, "opacity", 1.0, 0.0, [fromOpacity](double value) { fromOpacity->setOpacity(value); });
        },
        [this, from] {
            // The source is hidden only when the fade ends, so both show during it.
            from->hide();
            // Queued refreshes are applied only on returning to the check boxes; entering the
            // editor drops them.
            if (m_viewIsEditing) {
                m_tagPositionsToUpdate.clear();
                return;
            }
            // A queued row past the current end of m_tags is skipped.
            for (int row : std::as_const(m_tagPositionsToUpdate))
                if (row < m_tags.size())
                    refreshRow(row);
            m_tagPositionsToUpdate.clear();
        });
}

void FilterViewController::colourChanged(int pos, int colour)
{
    // A pos outside m_tags, or no delegate, is ignored.
    if (m_delegate && pos >= 0 && pos < m_tags.size())
        m_delegate->changeTagColour(m_tags.at(pos), colour);
}

void FilterViewController::tagNameChanged(EditingTextField* field)
{
    const int row = field->tag();
    if (!m_delegate || row < 0 || row >= m_tags.size())
        return;
    Tag* tag = m_tags.at(row);
    // The refusal is worked out from the trimmed text before the delegate acts, and an empty one
    // hides the message.
    const QString refusal = TagRenaming::nameRefusal(field->text().trimmed());
    // The board may ask first, and the popover may close while it does.
    const QPointer<FilterViewController> self(this);
    const QPointer<EditingTextField> editedField(field);
    m_delegate->renameTag(tag, field->text());
    // If this was destroyed during the rename, nothing of it is touched.
    if (!self)
        return;
    m_messageLabel->setText(refusal);
    m_messageLabel->setVisible(!refusal.isEmpty());
    // The popover grows or shrinks with the message, which takes its own room below the rows.
    if (QWidget* popover = window(); popover != this)
        popover->adjustSize();
    // The field is set to the name the tag now has, replacing a refused entry; skipped if the
    // field went during the rename or the tag is deleted.
    if (editedField && !tag->isDeleted())
        editedField->setText(tag->name());
}

void FilterViewController::hideEvent(QHideEvent* event)
{
    // Hiding the popover applies any name still being typed, as Done does.
    for (EditingTextField* field : std::as_const(m_textFields))
        field->endEditing();
    QWidget::hideEvent(event);
}

void FilterViewController::tagValueChanged(Tag* tag, std::optional<int> newColour)
{
    // A merge, or its undo, changed which tags the board has.
    if (boardTagsChanged()) {
        buildRows();
        return;
    }
    // A tag not listed here, such as one with no cards outside the filter, is ignored.
    const int row = int(m_tags.indexOf(tag));
    if (row < 0)
        return;
    // Queued so that crossFade can refresh the row again when the check boxes return.
    m_tagPositionsToUpdate.append(row);
    refreshRow(row);
    if (newColour)
        m_popupButtons.at(row)->selectItem(*newColour);
}

bool FilterViewController::boardTagsChanged() const
{
    const Kanban* kanban = m_delegate ? m_delegate->kanban() : nullptr;
    const QList<Tag*> boardTags = kanban ? kanban->tags() : QList<Tag*>();
    // Membership only, as sets: a rename that changes the sort order does not count as a change.
    return QSet<Tag*>(boardTags.cbegin(), boardTags.cend()) != QSet<Tag*>(m_tags.cbegin(), m_tags.cend());
}
