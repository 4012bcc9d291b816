/*
 * Lays out the board settings popover top to bottom: colour circles, a picture grid, a button that
 * picks a picture file, and a tags table run by a TagsManagerController. Choosing a colour clears
 * the picture selection and any background picture, and choosing a picture unchecks every circle.
 * Both kinds of choice go through m_choices.apply on the window controller's current display item,
 * which board() looks up anew at each call.
 */
#include "Pelorins/board/InfoViewController.h"

#include "Pelorins/board/BackgroundPictureCollection.h"
#include "Pelorins/board/BoardColourPalette.h"
#include "Pelorins/board/ColourCircleButton.h"
#include "Pelorins/board/TagsManagerController.h"
#include "Pelorins/common/PelorinsMainWindow.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "Platform/core/NotificationCenter.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A label in the widget's own font, made bold.
QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

InfoViewController::InfoViewController(Services services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_choices(m_services.choices)
{
    setObjectName(QStringLiteral("infoViewController"));
    auto* layout = new QVBoxLayout(this);
    m_viewTitleLabel = heading(local(QStringLiteral("LLCustomiseBackground")), this);
    m_coloursTitleLabel = heading(local(QStringLiteral("LLColours")), this);
    m_picturesTitleLabel = heading(QStringLiteral("Pictures"), this);

    m_colourContainerView = new QWidget(this);
    // One colour step per palette colour in a single row, matching the geometry addColourButtons
    // gives each circle.
    m_colourContainerView->setFixedSize(colourButtonStep * int(boardColourPalette().size()), colourButtonStep);

    m_pictureCollectionView = new BackgroundPictureCollection(numberOfImages, 4, this);
    m_pictureCollectionView->setObjectName(QStringLiteral("pictureCollectionView"));
    m_pictureCollectionView->setAccessibleName(local(QStringLiteral("Background Pictures")));
    connect(m_pictureCollectionView, &BackgroundPictureCollection::pictureChosen, this,
        &InfoViewController::pictureSelected);

    m_choosePictureButton = new QPushButton(QStringLiteral("Choose Picture…"), this);
    connect(m_choosePictureButton, &QPushButton::clicked, this, &InfoViewController::chooseCustomImageSelected);

    m_tagTableView = new QTableView(this);
    m_tagTableView->setObjectName(QStringLiteral("tagTableView"));
    m_tagTableView->setAccessibleName(local(QStringLiteral("LLTags")));
    m_tagTableView->setMinimumHeight(140);
    NotificationCenter* center = m_services.choices.notificationCenter;
    // Uses the shared notification centre when the services give none.
    m_tagsManager
        = new TagsManagerController(center ? *center : NotificationCenter::shared(), m_services.choices.save, this);
    m_tagsManager->setDelegate(m_services.tagDelegate);
    // The current display item is handed over only if it is a Kanban; otherwise the manager gets
    // null.
    m_tagsManager->setKanban(dynamic_cast<Kanban*>(board()));
    m_tagsManager->setTagTableView(m_tagTableView);

    layout->addWidget(m_viewTitleLabel);
    layout->addWidget(m_coloursTitleLabel);
    layout->addWidget(m_colourContainerView);
    layout->addWidget(m_picturesTitleLabel);
    layout->addWidget(m_pictureCollectionView);
    layout->addWidget(m_choosePictureButton, 0, Qt::AlignLeft);
    layout->addWidget(m_tagTableView);

    // An empty bgImage means a colour is in use, so no picture is selected.
    if (const DisplayItem* item = board(); item && !item->bgImage().isEmpty())
        m_pictureCollectionView->selectPicture(item->bgImage());
    addColourButtons();
}

DisplayItem* InfoViewController::board() const
{
    return m_services.windowController ? m_services.windowController->currentDisplayItem() : nullptr;
}

void InfoViewController::addColourButtons()
{
    const DisplayItem* item = board();
    for (int i = 0; i < boardColourPalette().size(); ++i) {
        auto* button = new ColourCircleButton(m_colourContainerView);
        button->setGeometry(colourButtonStep * i, 0, colourButtonStep, colourButtonStep);
        button->setTag(i);
        // A circle is checked only when the board has no picture and its colour index is i; with
        // no board, none is.
        button->setChecked(item && item->bgImage().isEmpty() && item->colour() == i);
        connect(button, &QAbstractButton::clicked, this, [this, i] { colourButtonSelected(i); });
        m_colourCircleButtons.append(button);
    }
}

void InfoViewController::colourButtonSelected(int tag)
{
    // Exactly one circle stays checked, the one clicked.
    for (ColourCircleButton* button : m_colourCircleButtons)
        button->setChecked(button->tag() == tag);
    m_pictureCollectionView->clearSelection();
    m_choices.apply(
        board(),
        [this, tag](DisplayItem& item) {
            item.setBgImage(QString());
            m_services.windowController->setColour(tag);
        },
        this, BackgroundChoices::Order::saveThenAnnounce, true);
}

void InfoViewController::pictureSelected(const QString& name)
{
    setBackgroundPicture(name);
}

void InfoViewController::chooseCustomImageSelected()
{
    DisplayItem* item = board();
    // The window is looked up before the item check, though it is needed only for the file panel.
    QWidget* window = m_services.windowController ? m_services.windowController->window() : nullptr;
    if (!item)
        return;
    // The popover closes, and goes, when the file panel takes the focus: what follows the panel
    // uses copies of what it needs.
    const BackgroundChoices choices = m_choices;
    const QPointer<InfoViewController> self(this);
    // nullopt means no picture was taken from the panel, and nothing changes.
    const std::optional<QString> fileName = choices.copyChosenPicture(*item, window, false);
    if (!fileName)
        return;
    // Still alive: the usual path, which also unchecks the colour circles.
    if (self) {
        self->setBackgroundPicture(*fileName);
        return;
    }
    // Gone: the picture is applied with the copied choices and no context widget.
    choices.apply(
        item, [&fileName](DisplayItem& board) { board.setBgImage(*fileName); }, nullptr,
        BackgroundChoices::Order::saveThenAnnounce, true);
}

void InfoViewController::setBackgroundPicture(const QString& name)
{
    // A picture and a colour are never both shown as chosen.
    for (ColourCircleButton* button : m_colourCircleButtons)
        button->setChecked(false);
    m_choices.apply(
        board(), [&name](DisplayItem& item) { item.setBgImage(name); }, this,
        BackgroundChoices::Order::saveThenAnnounce, true);
}
