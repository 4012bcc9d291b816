#pragma once

#include "Pelorins/board/BoardPane.h"
#include "Pelorins/board/TagFiltersDelegate.h"
#include "Pelorins/board/ViewWithBackground.h"
#include "Pelorins/column/MacKanbanColumnDelegate.h"
#include "PelorinsKit/board/DoneItemsMoverDelegate.h"
#include "PelorinsKit/board/KanbanColumnController.h"
#include "PelorinsKit/board/TagRenaming.h"
#include "PelorinsKit/notes/TextRange.h"
#include "Platform/widgets/ActionResponder.h"
#include "Platform/widgets/Animator.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QJsonObject>
#include <QLatin1String>
#include <QMap>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AddColumnButtonView;
class AlertPresenter;
class BoardSearchText;
class DoneItemsMover;
class JSONReader;
class KanbanColumn;
class ListItem;
class ManagedObjectContext;
class QLabel;
class QLineEdit;
class QToolButton;

// The view of one board: its stage columns side by side with the done column after them, or
// all of them as one list in a narrow window; its title in the top band; the layout and bookmark
// buttons at the bottom right. It owns a column controller per stage plus the done column's,
// keeps idle ones in a pool for the next board, runs the due-date and day-change timers, and
// applies the search and the tag filter.
//
// Geometry: columns are 300 x the magnification wide, side by side, the done column after a gap
// of 40 in which the add-column button sits 38 below the top; every column spans the document's
// height and scrolls on its own.
class MacKanbanColumnsViewController : public ViewWithBackground,
                                       public BoardPane,
                                       public MacKanbanColumnDelegate,
                                       public DoneItemsMoverDelegate,
                                       public TagFiltersDelegate,
                                       public ActionResponder
{
    Q_OBJECT
public:
    struct Services
    {
        // Where a board's missing done column is made. Required.
        ManagedObjectContext* context = nullptr;
        // The program's save routine.
        std::function<void()> save;
        // The window's history.
        UndoManager* undoManager = nullptr;
        // The standard defaults when null.
        UserDefaults* defaults = nullptr;
        // The shared centre when null.
        NotificationCenter* notificationCenter = nullptr;
        // Sleep, wake, clock and zone changes; without it the timers are only set when loading.
        SystemEventMonitor* systemEvents = nullptr;
        // The user's calendars; card links to events show nothing without them.
        CalendarStore* eventStore = nullptr;
        // Where cards' reminders are scheduled; none are without it.
        ReminderCenter* reminderCenter = nullptr;
        ActionRouter* router = nullptr;
        // Asks before a tag is merged into another; without one no tag is merged.
        AlertPresenter* alertPresenter = nullptr;
        // The system clock when empty.
        std::function<QDateTime()> now;
        // What pasted and restored stages are read with; the board makes its own over `context`
        // when null.
        JSONReader* reader = nullptr;
        // Reads a board's cards before it is shown, and its history soon after; without it they
        // are read as the columns ask for them.
        std::function<void(Kanban*)> prepareBoard;
        // Lets what only a board needed go once another shows: what prepareBoard read beyond
        // its cards, for some of the board's cards at a time.
        std::function<void(Kanban*, const QList<ListItem*>& cards)> leaveBoard;
    };

    // Undo action names of the stages and the tags.
    static const QString insertNewSectionActionName;
    static const QString deleteSectionsActionName;
    static const QString rearrangeSectionsActionName;
    static const QString changeTagColorActionName;
    static const QString renameTagActionName;
    // The title of a new stage.
    static const QString newColumnTitle;

    static constexpr QLatin1String viewAsMultiColumnKey {"viewAsMultiColumn"};
    static constexpr QLatin1String expandedViewWidthKey {"expandedViewWidth"};
    static constexpr QLatin1String firstSetupCompletedKey {"firstSetupCompleted"};
    // The zoom of the boards, kept from one run to the next with their layout.
    static constexpr QLatin1String magnificationKey {"boardMagnification"};
    static constexpr qreal leftPadding = 0.0;
    static constexpr qreal addButtonWidth = 40.0;
    static constexpr qreal titleBarHeight = 38.0;
    static constexpr qreal baseColumnWidth = 300.0;

    explicit MacKanbanColumnsViewController(const Services& services, QWidget* parent = nullptr);
    ~MacKanbanColumnsViewController() override;

    // The next minute that starts after `now`, and the start of the day after `now`'s in `zone`
    // (its first moment when the day has no midnight).
    static QDateTime nextWholeMinute(const QDateTime& now);
    static QDateTime nextLocalMidnight(const QDateTime& now, const QTimeZone& zone = QTimeZone::systemTimeZone());
    // Board widths for the window of each layout. The separate-columns width is the remembered
    // one, at least two columns and at most the screen; with a sidebar shown, its width is added.
    static int separateColumnsBoardWidth(int expandedViewWidth, qreal columnWidth, int screenWidth);
    // Where a window of `width` goes from `frame`: at its place, or moved left to end 20 inside
    // `area` when it would pass its right edge; never wider than `area`, nor left of it.
    static QRect clampedWindowFrame(const QRect& frame, int width, const QRect& area);

    // BoardPane
    QWidget* view() override { return this; }
    Kanban* kanban() const override { return m_kanban; }
    void setKanban(Kanban* kanban) override;
    void loadKanban() override;
    void setMainSplitViewController(BoardHost* controller) override;
    std::optional<QString> searchTerm() const override { return m_searchTerm; }
    // Whether the cards' texts are still being read on other threads.
    bool searchTextsStillComing() const;
    void setSearchTerm(const std::optional<QString>& searchTerm) override;
    std::optional<QList<Tag*>> tagFilter() const override { return m_tagFilter; }
    void setTagFilter(const std::optional<QList<Tag*>>& tagFilter) override;
    void reloadColumns() override;
    bool viewAsMultiColumn() const override { return m_viewAsMultiColumn; }
    void toggleColumnLayout() override;
    int wholeBoardWidth() const override { return m_documentWidth; }
    qreal storedMagnification() const override { return m_storedMagnification; }
    void setStoredMagnification(qreal storedMagnification) override;
    QSet<int> selectedSections() const override;
    void insertNewSection(int at, bool removing) override;
    void jumpToBookmarkedSection(bool animated) override;
    void showProjectSettings() override;

    // KanbanColumnDelegate
    QList<KanbanColumn*> kanbanColumns() const override;
    qreal columnWidth() const override { return m_storedMagnification * baseColumnWidth; }
    qreal columnGap() const override { return addButtonWidth; }
    qreal columnsLeftInset() const override { return leftPadding; }
    int bookmarkedColumnIndex() const override;
    UndoManager* undoManager() const override { return m_services.undoManager; }
    // The movers' steps reach this board when they run, so they go with it.
    QObject* undoOwner() const override { return const_cast<MacKanbanColumnsViewController*>(this); }
    QHash<ListItem*, qreal> itemHeightCache() const override { return m_itemHeightCache; }
    void setItemHeightCache(const QHash<ListItem*, qreal>& itemHeightCache) override;
    bool useItemHeightCache() const override { return m_useItemHeightCache; }
    void setUseItemHeightCache(bool useItemHeightCache) override { m_useItemHeightCache = useItemHeightCache; }
    void cacheItemHeight(ListItem* item, qreal height) override;
    std::optional<qreal> cachedItemHeight(ListItem* item) const override;
    void deleteSelectedSections() override;
    void flipDoneStatesOf(const QList<ListItem*>& items) override;
    KanbanColumnController* controllerFor(int section) const override;
    void rearrangeSections(const QList<int>& indexes, int to) override;
    void animateLayoutChanges() override;
    // The clock the board was handed.
    QDateTime now() const override { return m_services.now(); }

    // MacKanbanColumnDelegate
    QList<MacKanbanColumnController*> columnControllers() const override { return m_columnControllers; }
    MacKanbanColumnController* lastSelectedController() const override { return m_lastSelectedController; }
    void setLastSelectedController(MacKanbanColumnController* controller) override;
    QScrollArea* scrollView() const override { return m_scrollView; }
    QWidget* documentView() const override { return m_documentView; }
    void setNeedsDocumentLayout() override;
    int columnsBottomInset() const override;
    QColor colourBehindColumns() const override { return shownColour(); }
    void selectColumn(MacKanbanColumnController* controller) override;
    std::optional<IndexPath> doneColumnDropIndexPath(const QPoint& globalPoint) const override;
    // Writes the selected stages to the clipboard as column data; with none selected the
    // clipboard keeps what it holds.
    void copy() override;
    // Inserts the stages of the clipboard's column data after the last selected stage (after the
    // last stage when none is), selected. Data that is not a list of stages is refused whole.
    // Card data goes to the column of the chosen cards, else to the first stage on screen.
    void paste() override;
    void deleteSection(int section) override;
    bool returnLentKeyboard() override;
    NotificationCenter& notificationCenter() const override { return *m_services.notificationCenter; }
    UserDefaults& userDefaults() const override { return *m_services.defaults; }
    SystemEventMonitor* systemEventMonitor() const override { return m_services.systemEvents; }
    CalendarStore* eventStore() const override { return m_services.eventStore; }
    ReminderCenter* reminderCenter() const override { return m_services.reminderCenter; }
    ActionRouter* actionRouter() const override { return m_services.router; }
    void saveAction() override;

    // DoneItemsMoverDelegate
    void scrollToController(KanbanColumnController* controller) override;
    // Clears the search and the tag filter when either is set, then selects the card in its
    // column and scrolls it to the middle, bringing the column into view. A card this board does
    // not show changes nothing more.
    void showAndSelect(ListItem* item) override;
    void insertNewSectionAtEnd() override;

    // TagFiltersDelegate. Both save, post "tagValueChanged" and record their undo.
    void changeTagColour(Tag* tag, int colour) override;
    void renameTag(Tag* tag, const QString& name) override;
    // Renames the tag and its hash tags in the notes of its board's cards; `merge` then merges it
    // into the board's other tag of that name. While undoing, the notes come back from
    // `savedNotes` instead.
    void renameOrMergeTag(
        Tag* tag, const QString& name, bool merge, const std::optional<TagRenaming::SavedNotes>& savedNotes);

    // ActionResponder
    bool respondsTo(const QString& action) const override;
    void perform(const QString& action, QObject* sender) override;

    // The actions of the stages: "insertNewSectionAtEnd", "deleteSelectedSections", "copy:",
    // "cut:" and "paste:".
    static const QStringList& sectionActions();
    void performSectionAction(const QString& action, QObject* sender);

    // The typed controller of a section; null when none has it.
    MacKanbanColumnController* columnControllerFor(int section) const;
    QList<MacKanbanColumnController*> inactiveColumnControllers() const { return m_inactiveColumnControllers; }

    // Loading (see loadKanban) and placing columns.
    void installColumnController(
        int section, MacKanbanColumnController* reusing, QList<MacKanbanColumnController*>& newControllers);
    // Puts a column's view into the document at slot `at` (after the last column when `atEnd`)
    // and answers where it goes.
    KanbanColumnController::Margins addColumnView(QWidget* view, int at, bool atEnd);
    // The document as wide as the columns, which Tab visits from left to right.
    void updateDocumentWidth();
    // Places the columns and the add-column button from their margins now, when any changed.
    void layoutDocumentIfNeeded();
    // Scrolls the column so that the item sits two header heights below its top.
    void scrollColumn(MacKanbanColumnController* controller, const IndexPath& path, bool animated);
    void setupAddColumnButton();

    // The toolbar's search: the field's text becomes the search and every column shows it.
    void searchTermChanged(const QLineEdit* field);

    // Timers and what they do.
    void scheduleMinutelyTimer();
    void scheduleDailyTimer();
    void scheduleAllTimers();
    // "willSleep" stops both timers, "didWake" sets them again.
    void sleepListener(const QString& eventName);
    void checkForDueItems();
    // After a sideways scroll.
    void contentViewScrolled();
    void updateDoneColumnHeaders();
    // When each timer fires next; none while stopped.
    std::optional<QDateTime> minutelyFireDate() const;
    std::optional<QDateTime> dailyFireDate() const;

    void updateChangeLayoutButton();
    void updateTitle();
    void updateCornerButtons();
    // Shows the board's colour or picture behind the columns.
    void setBackgroundImage();
    void bookmarkButtonTapped();
    void bottomRightButtonTapped();
    // Scrolls the board sideways to 200 (a debugging aid).
    void getOffset();

    // Deletes the stages at `indexes` (ascending), or rebuilds the stages of a deletion's record
    // (stage index to the stage's node) in place, selected; then saves, as inserting and
    // re-arranging stages do.
    void deleteSections(
        const std::optional<QList<int>>& indexes, const std::optional<QMap<int, QJsonObject>>& restoring);
    // Does nothing: stages are copied and pasted, never cut.
    void cut();

    // Declared for the work on cards that follows.
    void markItemsDone(const QList<ListItem*>& items);
    void markItemsUndone(const QList<ListItem*>& items);
    void deleteBackward();

    QLabel* titleTextField() const { return m_titleTextField; }
    QToolButton* changeLayoutButton() const { return m_changeLayoutButton; }
    QToolButton* bookmarkButton() const { return m_bookmarkButton; }
    AddColumnButtonView* addColumnButton() const { return m_addColumnButton; }
    DoneItemsMover* doneItemsMover() const { return m_doneItemsMover.get(); }
    Animator& animator() { return m_animator; }

signals:
    // The tag filter changed; `active` while it holds a tag.
    void tagFilterChanged(bool active);
    // The board shown was deleted, alone or with its folder: the pane shows no board now.
    void kanbanReleased();
    // The user asked for the board's settings: its colour and background.
    void kanbanSettingsRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A left click on the board around its columns takes the keyboard, which ends editing a card.
    void mousePressEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The stage operations on a given board, which need not be the one shown when an undo step
    // runs; the columns follow when it is. A redo inserts the stage under the `identifier` of the
    // one its undo removed, so that the steps filed for that stage act on this one.
    KanbanColumn* insertStage(Kanban* kanban, int at, const QString& identifier = {});
    void removeInsertedStage(Kanban* kanban, KanbanColumn* stage);
    void deleteStages(Kanban* kanban, const QList<int>& indexes);
    void rebuildStages(Kanban* kanban, const QMap<int, QJsonObject>& record);
    void moveStages(Kanban* kanban, const QList<int>& indexes, int to, bool restoring);
    // A new controller for a stage inserted at `section`, placed in the document.
    MacKanbanColumnController* addStageController(int section);
    // Takes the controller off the board; it goes once the event it may be handling is over.
    void freeController(MacKanbanColumnController* controller);
    // Every controller at or after `section` moves by `by`.
    void shiftControllers(int from, int by);
    // After stages came or went: the single list shows them, the add button and the document
    // follow, and the columns slide to their places.
    void stagesChanged(const std::function<void()>& completion = {});
    void deselectColumn(MacKanbanColumnController* controller);
    // The keyboard is on a column or on a card chosen in it, not in a card's notes.
    bool keyboardIsAmongCards() const;
    void selectStageColumn(MacKanbanColumnController* controller);
    JSONReader& reader();
    int stageCount() const;
    bool isStageColumn(const MacKanbanColumnController* controller) const;
    MacKanbanColumnController* allSectionsController() const;
    // The column cards pasted from the board or from outside it go to.
    MacKanbanColumnController* columnForPastedCards() const;
    void showNoBoard();
    // Shows as much of the title as the title row holds.
    void fitTitle();
    // Once the change that touched the board shown is over, lets go of the board when it is
    // deleted.
    void releaseKanbanIfDeleted();
    void retireControllers(int stages);
    void putControllersInCurrentLayout();
    void refreshKeptController(MacKanbanColumnController* controller);
    // What the boards left held goes while the program is idle, after the next board painted.
    void leaveLater(Kanban* kanban);
    bool leaveBoardsWhileIdle(const QDeadlineTimer& deadline);
    void placeChildren();
    void fitDocumentSize();
    void setViewWidthConstraintInstalled(bool installed);
    QWidget* mainWindow() const;
    int sidebarWidth() const;
    int windowChrome() const;
    // The window's frame with the width of the one column's layout: the sidebar and the column.
    QRect singleColumnWindowFrame(const QWidget* window) const;
    // Animates the window to `frame`, kept inside the screen's available area.
    void setWindowFrame(QWidget* window, const QRect& frame);
    // Both carry the chosen cards over into the column that shows them afterwards.
    void switchToSingleColumn(const QList<ListItem*>& chosen);
    void switchToSeparateColumns(const QList<ListItem*>& chosen);
    // The chosen cards, in the order of the columns and their rows.
    QList<ListItem*> selectedCards() const;
    // Chooses those of `cards` that the column on screen showing the first of them shows, and
    // nothing elsewhere.
    void reselectCards(const QList<ListItem*>& cards);
    // The card holding the keyboard, and whether it is edited with its selection there.
    struct KeyboardPlace
    {
        ListItem* card = nullptr;
        std::optional<QList<TextRange>> editedSelection;
    };
    // The board holds the keyboard while its columns are rebuilt (a card being edited stores its
    // notes), so that no card's widget passes it on to another card; none when no card had it.
    std::optional<KeyboardPlace> takeKeyboard();
    // The card gets the keyboard back where the columns show it now: in editing with the same
    // selection, or chosen; the board keeps it where no column shows the card.
    void giveKeyboardBack(const std::optional<KeyboardPlace>& place);
    // The same wherever the keyboard is; false where no column shows the card, or, unless
    // `reselect`, where the card is no longer chosen.
    bool placeKeyboard(const KeyboardPlace& place, bool reselect = false);
    // The keyboard left the cards for `now`, which borrows it (the sidebar, a stage's title, a
    // field, a menu, another window): where it was is kept for it to come back to; once it is on a
    // card or the board's background again nothing is kept.
    void keyboardMoved(QWidget* old, QWidget* now);
    // Sets the due-date and day-change timers going and has them follow the clock.
    void startTimers();
    void armMinutelyTimer(const QDateTime& after);
    void armDailyTimer(const QDateTime& after);
    std::optional<bool> storedBool(const QString& key) const;
    int storedInteger(const QString& key) const;

    // In the order of the board's state.
    Kanban* m_kanban = nullptr;
    qreal m_storedMagnification = 1.0;
    QLabel* m_titleTextField = nullptr;
    // The board's title as the row would show it whole.
    QString m_title;
    QToolButton* m_changeLayoutButton = nullptr;
    QScrollArea* m_scrollView = nullptr;
    // Where the keyboard was on the cards when something else borrowed it.
    std::optional<KeyboardPlace> m_lentKeyboard;
    QWidget* m_documentView = nullptr;
    QTimer m_minutelyTimer;
    QTimer m_dailyTimer;
    std::unique_ptr<DoneItemsMover> m_doneItemsMover;
    std::optional<QList<Tag*>> m_tagFilter;
    std::optional<QString> m_searchTerm;
    Services m_services;
    BoardSearchText* m_searchText;
    // The board loaded last waits for its first paint to have its cards' text read.
    bool m_searchTextWanted = false;
    // Boards left whose cards' notes and history are still to be let go, and how far that got.
    struct BoardLeft
    {
        Kanban* kanban = nullptr;
        std::optional<QList<ListItem*>> cards;
        qsizetype notesReleased = 0;
        qsizetype historyReleased = 0;
    };
    QList<BoardLeft> m_boardsLeft;
    bool m_viewWidthConstraintInstalled = false;
    AddColumnButtonView* m_addColumnButton = nullptr;
    MacKanbanColumnController* m_lastSelectedController = nullptr;
    QHash<ListItem*, qreal> m_itemHeightCache;
    bool m_useItemHeightCache = true;
    bool m_viewAsMultiColumn = true;
    QList<MacKanbanColumnController*> m_columnControllers;
    QList<MacKanbanColumnController*> m_inactiveColumnControllers;
    // The host is gone once its view is.
    BoardHost* mainSplitViewController() const { return m_mainSplitView ? m_mainSplitViewController : nullptr; }
    BoardHost* m_mainSplitViewController = nullptr;
    QPointer<QWidget> m_mainSplitView;
    bool m_deletionCheckPending = false;

    QToolButton* m_bookmarkButton = nullptr;
    Animator m_animator;
    std::optional<QDateTime> m_minutelyFireDate;
    std::optional<QDateTime> m_dailyFireDate;
    bool m_needsDocumentLayout = false;
    bool m_documentLayoutPosted = false;
    int m_documentWidth = 0;
    std::unique_ptr<JSONReader> m_ownReader;
};
