// What the board view shows of its cards: revealing one, the search, the tag filter, and
// renaming, merging and recolouring tags.

#include "Pelorins/board/MacKanbanColumnsViewController.h"

#include "Pelorins/board/BoardHost.h"
#include "Pelorins/board/BoardSearchText.h"
#include "Pelorins/column/ColumnCollectionView.h"
#include "Pelorins/column/MacKanbanColumnController.h"
#include "PelorinsKit/board/LiveStandIns.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/LocalizedString.h"
#include "PelorinsKit/model/NotificationName.h"
#include "PelorinsKit/model/Tag.h"
#include "Platform/core/ConsoleLog.h"
#include "Platform/core/NotificationCenter.h"
#include "Platform/core/OrderedSet.h"
#include "Platform/core/UndoManager.h"
#include "Platform/widgets/AlertPresenter.h"

#include <QLineEdit>

// Revealing, search and filter

void MacKanbanColumnsViewController::showAndSelect(ListItem* item)
{
    // Clearing the search field, the term and the tag filter first means the columns have been
    // reloaded unfiltered before the card is looked up below.
    const bool searching = m_searchTerm && !m_searchTerm->isEmpty();
    if (searching || m_tagFilter) {
        if (BoardHost* host = mainSplitViewController())
            host->clearSearchField();
        if (m_searchTerm) {
            // Resetting the term and reloading here is separate from setTagFilter, which reloads
            // again and also announces the filter's end; a filter without a term reaches only the
            // last step.
            m_searchTerm.reset();
            reloadColumns();
        }
        setTagFilter(std::nullopt);
    }
    if (!item || !m_kanban)
        return;

    QList<MacKanbanColumnController*> candidates;
    // In the multi-column view every section from 0 through stageCount() inclusive is tried, and a
    // section with no controller is skipped; the single-list view has one candidate, the
    // all-sections controller.
    if (m_viewAsMultiColumn) {
        for (int section = 0; section <= stageCount(); ++section)
            if (MacKanbanColumnController* controller = columnControllerFor(section))
                candidates.append(controller);
    } else if (MacKanbanColumnController* single = allSectionsController()) {
        candidates.append(single);
    }
    // The first controller that holds the card selects it, scrolls it to the centre with animation
    // and takes the keyboard; when none holds it, only the cleared search and filter remain.
    for (MacKanbanColumnController* controller : std::as_const(candidates)) {
        const std::optional<IndexPath> path = controller->indexPathFor(item);
        if (!path)
            continue;
        controller->selectItem(item);
        controller->collectionView()->scrollToItem(*path, SectionedListView::ScrollPosition::Centre, true);
        // The card the link or the step chose has the keyboard: Return edits it, not the card
        // chosen before.
        controller->giveKeyboardTo({*path});
        return;
    }
}

// Stores the term only: callers reload the columns themselves, as searchTermChanged does.
void MacKanbanColumnsViewController::setSearchTerm(const std::optional<QString>& searchTerm)
{
    m_searchTerm = searchTerm;
}

// True while m_searchText is still preparing the texts the search reads.
bool MacKanbanColumnsViewController::searchTextsStillComing() const
{
    return m_searchText->isPreparing();
}

// A null field gives an empty term rather than none; reloadColumns and showAndSelect treat an
// empty term as no search.
void MacKanbanColumnsViewController::searchTermChanged(const QLineEdit* field)
{
    setSearchTerm(field ? field->text() : QString());
    reloadColumns();
}

void MacKanbanColumnsViewController::reloadColumns()
{
    // What the search shows is right at once; the texts not read yet would otherwise be read one
    // by one here.
    if (m_searchTerm && !m_searchTerm->isEmpty())
        m_searchText->finishNow();
    for (int section = 0; section <= stageCount(); ++section) {
        // The reload rewrites the top header, its count included.
        if (MacKanbanColumnController* controller = columnControllerFor(section))
            controller->reloadFilteredItems();
    }
}

// For example, passing an empty list stores nullopt and emits tagFilterChanged(false).
void MacKanbanColumnsViewController::setTagFilter(const std::optional<QList<Tag*>>& tagFilter)
{
    // An empty list filters nothing: the columns must not read it as a filter that no card passes.
    m_tagFilter = tagFilter && !tagFilter->isEmpty() ? tagFilter : std::nullopt;
    reloadColumns();
    emit tagFilterChanged(m_tagFilter.has_value());
}

// Tags

const QString MacKanbanColumnsViewController::changeTagColorActionName = QStringLiteral("Change Tag Color");
const QString MacKanbanColumnsViewController::renameTagActionName = QStringLiteral("Rename Tag");

// The colour is set and saved, then a tagValueChanged notification carries the tag's change record
// plus the new colour as a qint16; the undo step calls this method again, so each undo registers
// its own redo.
void MacKanbanColumnsViewController::changeTagColour(Tag* tag, int colour)
{
    Kanban* board = tag->kanban();
    const int previousColour = tag->colour();
    tag->setColour(colour);
    saveAction();
    QVariantMap change = TagRenaming::tagValueChange(tag);
    change.insert(TagRenaming::newColourKey, QVariant::fromValue(qint16(colour)));
    notificationCenter().post(NotificationName::tagValueChanged, nullptr, change);

    UndoManager* undo = undoManager();
    if (!undo)
        return;
    // The step looks the tag up again on the board with TagRenaming::liveTag and does nothing when
    // that yields null.
    undo->registerUndo(undoOwner(), [this, board, tag, previousColour] {
        if (Tag* live = TagRenaming::liveTag(board, tag))
            changeTagColour(live, previousColour);
    });
    undo->setActionName(changeTagColorActionName);
}

void MacKanbanColumnsViewController::renameTag(Tag* tag, const QString& name)
{
    // Trimming first makes " urgent" and "urgent" the same name; a name TagRenaming refuses is
    // only logged, and the tag stays as it was.
    const QString newName = name.trimmed();
    if (const QString refusal = TagRenaming::nameRefusal(newName); !refusal.isEmpty()) {
        ConsoleLog::write(refusal);
        return;
    }
    // A name another tag of the board already has turns the rename into a merge, done only when
    // the first button ("Rename", index 0) is chosen; with no alert presenter nothing happens.
    if (TagRenaming::otherTagNamed(tag->kanban(), tag, newName)) {
        AlertPresenter::Alert alert;
        alert.messageText
            = local(QStringLiteral("A tag with this name already exists. Are you sure you want to rename it?"));
        alert.informativeText = local(QStringLiteral("Renaming it, will merge ")) + tag->name()
            + local(QStringLiteral(" with ")) + newName + QLatin1Char('.');
        alert.buttonTitles = {local(QStringLiteral("Rename")), local(QStringLiteral("Cancel"))};
        if (m_services.alertPresenter && m_services.alertPresenter->runModal(alert, this) == 0)
            renameOrMergeTag(tag, newName, true, std::nullopt);
        return;
    }
    // A name unchanged after trimming is no step of the history.
    if (tag->name() != newName)
        renameOrMergeTag(tag, newName, false, std::nullopt);
}

// Each call registers its inverse, so undo and redo both come back through here. Going forward,
// hashtags in the cards' notes are rewritten and the old notes saved; while undoing, savedNotes is
// put back instead and no survivor is looked up, so no merge happens again.
void MacKanbanColumnsViewController::renameOrMergeTag(
    Tag* tag, const QString& name, bool merge, const std::optional<TagRenaming::SavedNotes>& savedNotes)
{
    Kanban* board = tag->kanban();
    UndoManager* undo = undoManager();
    const bool undoing = undo && undo->isUndoing();
    // The survivor is the other tag already bearing the new name; it is found only on a forward
    // merge.
    Tag* survivor = merge && !undoing ? TagRenaming::otherTagNamed(board, tag, name) : nullptr;
    const QString originalName = tag->name();
    tag->setName(name);

    TagRenaming::SavedNotes saved;
    // The forward path fills `saved` with the notes it changes, which the undo step later
    // restores.
    if (!undoing)
        TagRenaming::replaceHashtag(TagRenaming::cardsOf(board), originalName, name, saved);
    else if (savedNotes)
        TagRenaming::restoreNotes(*savedNotes);

    std::optional<TagRenaming::MergedTag> merged;
    if (survivor) {
        // For example, with the filter [A, B] and A merged into B, A is dropped and B is not added
        // twice, leaving [B].
        merged = TagRenaming::merge(tag, survivor, saved.keys());
        // The filter never keeps a deleted tag: the survivor shows the same cards now.
        if (m_tagFilter && m_tagFilter->contains(tag)) {
            QList<Tag*> filter = *m_tagFilter;
            filter.removeOne(tag);
            OrderedSet::append(filter, survivor);
            setTagFilter(filter);
        }
    }

    saveAction();
    QVariantMap change = TagRenaming::tagValueChange(tag);
    change.insert(TagRenaming::originalNameKey, originalName);
    notificationCenter().post(NotificationName::tagValueChanged, nullptr, change);

    if (!undo)
        return;
    // When undoing a merge, the survivor is split back into a tag through TagRenaming::unmerge;
    // otherwise the renamed tag is looked up live. The call passes the old name and the notes
    // keyed to the live cards.
    undo->registerUndo(undoOwner(), [this, board, tag, originalName, merge, saved, merged] {
        // Cards made anew since under their identifiers take the notes and tags back.
        const LiveStandIns now(board);
        Tag* target = merged && undoManager()->isUndoing() ? TagRenaming::unmerge(merged->live(now))
                                                           : TagRenaming::liveTag(board, tag);
        if (target)
            renameOrMergeTag(target, originalName, merge, now.keys(saved));
    });
    undo->setActionName(renameTagActionName);
}
