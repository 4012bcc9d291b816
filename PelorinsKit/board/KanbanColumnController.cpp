#include "PelorinsKit/board/KanbanColumnController.h"

#include "PelorinsKit/board/KanbanColumnDelegate.h"
#include "PelorinsKit/model/DateHelpers.h"
#include "PelorinsKit/model/DoneDate.h"
#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/NoteAttachments.h"
#include "PelorinsKit/model/Tag.h"
#include "PelorinsKit/notes/TextMeasures.h"

#include <QHash>
#include <cmath>
#include <limits>

namespace {

// The start of the board's today.
QDateTime today(const KanbanColumnDelegate* board)
{
    return DateHelpers::beginningOfDate(board ? board->now() : QDateTime::currentDateTimeUtc());
}

// The board's magnification; one where it is not a usable factor.
qreal zoomOf(const KanbanColumnDelegate& board)
{
    const qreal zoom = board.storedMagnification();
    return std::isfinite(zoom) && zoom > 0 ? zoom : 1.0;
}

// The first day group of the board carrying exactly `date`.
DoneDate* groupOn(const Kanban* kanban, const QDateTime& date)
{
    for (DoneDate* group : kanban->doneDates())
        if (group->doneDate() == date)
            return group;
    return nullptr;
}

bool sharesTag(const ListItem* card, const QSet<Tag*>& filter)
{
    for (Tag* tag : card->tags())
        if (filter.contains(tag))
            return true;
    return false;
}

std::optional<IndexPath> pathIn(const QList<ListItem*>& cards, const ListItem* item, int section)
{
    const qsizetype index = cards.indexOf(item);
    if (index < 0)
        return std::nullopt;
    return IndexPath {section, int(index)};
}

ListItem* cardAt(const QList<ListItem*>& cards, int item)
{
    return item >= 0 && item < cards.size() ? cards.at(item) : nullptr;
}

// Notes as a card shows them: it styles their hashtags, which notes written elsewhere may carry
// plain, and bold ones are wider. Only their font tells on the height, not their tag's colour.
AttributedString styledAsShown(AttributedString notes)
{
    styleHashtagsByTheirLines(notes, [](const QString&) { return std::optional<int>(); });
    return notes;
}

} // namespace

int KanbanColumnController::sectionPositionInDocument() const
{
    const KanbanColumnDelegate* board = kanbanColumnDelegate();
    const std::optional<Margins> place = margins();
    if (!board || !place)
        return 0;
    // A width that cannot divide, or a slot beyond any board, places the column nowhere.
    const qreal width = board->columnWidth();
    if (!std::isfinite(width) || width <= 0)
        return 0;
    const double slot = std::round(place->left / width);
    if (!std::isfinite(slot))
        return 0;
    return int(std::clamp<double>(slot, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

template <typename Visit>
bool KanbanColumnController::walkDoneGroups(const QDateTime& today, bool withCards, Visit&& visit)
{
    bool todayShown = false;
    const KanbanColumnDelegate* board = kanbanColumnDelegate();
    if (const Kanban* kanban = board ? board->kanban() : nullptr) {
        // A search field holding no text still counts as a filter here.
        const bool filtering = board->tagFilter().has_value() || board->searchTerm().has_value();
        const QList<DoneDate*> groups = kanban->doneDates();
        for (const DoneDate* group : groups) {
            // Unfiltered, a day shows whatever it holds: reading a year of groups' cards only to
            // learn their days was most of marking a card done.
            const QList<ListItem*> cards
                = filtering ? filteredItemsFrom(group->items()) : (withCards ? group->items() : QList<ListItem*> {});
            const bool shown = !filtering || !cards.isEmpty();
            const QDateTime date = group->doneDate();
            todayShown = todayShown || (shown && date == today);
            if (!visit(date, cards, shown, groups.size(), todayShown))
                break;
        }
    }
    return todayShown;
}

QList<QDateTime> KanbanColumnController::distinctDoneDates()
{
    QList<QDateTime> dates;
    const QDateTime day = today(kanbanColumnDelegate());
    const bool todayShown = walkDoneGroups(
        day, false, [&](const QDateTime& date, const QList<ListItem*>&, bool shown, qsizetype groups, bool) {
            // Room for today in front too: a done column holds hundreds of days.
            dates.reserve(groups + 1);
            if (shown)
                dates.append(date);
            return true;
        });
    if (!todayShown)
        dates.prepend(day);
    return dates;
}

QList<std::pair<QDateTime, QList<ListItem*>>> KanbanColumnController::doneDays()
{
    QList<std::pair<QDateTime, QList<ListItem*>>> days;
    const QDateTime day = today(kanbanColumnDelegate());
    // A day's cards are those of its first group, as doneItemsOn() finds them.
    QHash<QDateTime, QList<ListItem*>> firstGroupCards;
    const bool todayShown = walkDoneGroups(
        day, true, [&](const QDateTime& date, const QList<ListItem*>& cards, bool shown, qsizetype groups, bool) {
            days.reserve(groups + 1);
            auto first = firstGroupCards.constFind(date);
            if (first == firstGroupCards.cend())
                first = firstGroupCards.insert(date, cards);
            if (shown)
                days.append({date, first.value()});
            return true;
        });
    if (!todayShown)
        days.prepend({day, doneItemsOn(day, true)});
    return days;
}

qsizetype KanbanColumnController::doneDaySection(const QDateTime& day)
{
    // The walk ends once it has met the day and today's group, shown: a card unmarked from the
    // days near the top reads a few day groups instead of a year of them.
    const QDateTime today = doneToday();
    qsizetype shownBefore = 0;
    std::optional<qsizetype> at;
    const bool todayShown = walkDoneGroups(
        today, false, [&](const QDateTime& date, const QList<ListItem*>&, bool shown, qsizetype, bool todaySoFar) {
            if (shown) {
                if (!at && date == day)
                    at = shownBefore;
                ++shownBefore;
            }
            return !(at && todaySoFar);
        });
    if (todayShown)
        return at.value_or(-1);
    // Today's section leads, before every group's.
    return day == today ? 0 : (at ? *at + 1 : -1);
}

QDateTime KanbanColumnController::doneToday() const
{
    return today(kanbanColumnDelegate());
}

QDateTime KanbanColumnController::firstDoneDay()
{
    // The walk ends at today's group, shown: nearly always the first, once a card is done today.
    const QDateTime day = doneToday();
    std::optional<QDateTime> firstShown;
    const bool todayShown = walkDoneGroups(
        day, false, [&](const QDateTime& date, const QList<ListItem*>&, bool shown, qsizetype, bool todaySoFar) {
            if (shown && !firstShown)
                firstShown = date;
            return !todaySoFar;
        });
    return todayShown && firstShown ? *firstShown : day;
}

QList<ListItem*> KanbanColumnController::doneItemsOn(const QDateTime& date, bool filtered)
{
    const KanbanColumnDelegate* board = kanbanColumnDelegate();
    const Kanban* kanban = board ? board->kanban() : nullptr;
    const DoneDate* group = kanban ? groupOn(kanban, date) : nullptr;
    if (!group)
        return {};
    if (filtered && (board->tagFilter() || board->searchTerm()))
        return filteredItemsFrom(group->items());
    return group->items();
}

ListItem* KanbanColumnController::itemFor(const IndexPath& path)
{
    const KanbanColumnDelegate* board = kanbanColumnDelegate();
    if (!board || !board->kanban())
        return nullptr;
    const QList<KanbanColumn*> stages = board->kanbanColumns();
    const qsizetype stageCount = stages.size();
    const int section = showAllSections() ? path.section : specifiedSection();
    if (section < 0)
        return nullptr;
    if (section < stageCount)
        return cardAt(filteredItemsFor(stages.at(section)), path.item);
    const QList<QDateTime> days = distinctDoneDates();
    const qsizetype day = showAllSections() ? path.section - stageCount : path.section;
    if (day < 0 || day >= days.size())
        return nullptr;
    return cardAt(doneItemsOn(days.at(day), true), path.item);
}

std::optional<IndexPath> KanbanColumnController::indexPathFor(const ListItem* item)
{
    return pathFor(item, [this](const QDateTime& day) { return doneDaySection(day); });
}

std::optional<IndexPath> KanbanColumnController::indexPathFor(const ListItem* item, const QList<QDateTime>& days)
{
    return pathFor(item, [&days](const QDateTime& day) { return days.indexOf(day); });
}

std::optional<IndexPath> KanbanColumnController::pathFor(
    const ListItem* item, const std::function<qsizetype(const QDateTime&)>& sectionOfDay)
{
    const KanbanColumnDelegate* board = kanbanColumnDelegate();
    if (!item || !board || !board->kanban())
        return std::nullopt;
    const QList<KanbanColumn*> stages = board->kanbanColumns();
    const int stageCount = int(stages.size());
    const bool all = showAllSections();
    if (!all && specifiedSection() < 0)
        return std::nullopt;
    if (!all && specifiedSection() < stageCount)
        return pathAmongShown(stages.at(specifiedSection()), item, 0);
    if (all) {
        // A stage column shows only its own cards, so only the card's column can hold it.
        const qsizetype column = stages.indexOf(item->column());
        if (column >= 0)
            if (std::optional<IndexPath> path = pathAmongShown(stages.at(column), item, int(column)))
                return path;
    }
    // A card is shown only in the section of its own group's day: the first section carrying
    // that date (a later group of the same day is never shown).
    const DoneDate* group = item->parentDoneGroup();
    if (!group)
        return std::nullopt;
    const qsizetype day = sectionOfDay(group->doneDate());
    if (day < 0)
        return std::nullopt;
    return pathIn(doneItemsOn(group->doneDate(), true), item, int(all ? stageCount + day : day));
}

std::optional<IndexPath> KanbanColumnController::indexPathOfItemInDoneColumn(const ListItem* item) const
{
    const KanbanColumnDelegate* board = kanbanColumnDelegate();
    const Kanban* kanban = board ? board->kanban() : nullptr;
    if (!kanban)
        return std::nullopt;
    const QList<DoneDate*> groups = kanban->doneDates();
    // The done column leads with an extra section for today when the newest group is older.
    const bool firstIsToday
        = !groups.isEmpty() && DateHelpers::beginningOfDate(groups.first()->doneDate()) == today(board);
    const int shift = firstIsToday ? 0 : 1;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const qsizetype index = groups.at(g)->items().indexOf(item);
        if (index >= 0)
            return IndexPath {int(g) + shift, int(index)};
    }
    if (firstIsToday)
        return std::nullopt;
    return IndexPath {0, 0};
}

bool KanbanColumnController::pathIsAddButton(const IndexPath& path)
{
    const KanbanColumnDelegate* board = kanbanColumnDelegate();
    if (!board || !board->kanban())
        return false;
    const QList<KanbanColumn*> stages = board->kanbanColumns();
    const int section = showAllSections() ? path.section : specifiedSection();
    if (section < 0 || section >= stages.size())
        return false;
    return path.item == filteredItemsFor(stages.at(section)).size();
}

bool KanbanColumnController::pathIsEmptyCell(const IndexPath& path)
{
    if (!showsDoneColumnAlone() || path.section != 0 || path.item != 0)
        return false;
    return showsEmptyCell();
}

bool KanbanColumnController::showsEmptyCell(const QList<QDateTime>& days)
{
    return showsDoneColumnAlone() && !days.isEmpty() && doneItemsOn(days.first(), true).isEmpty();
}

bool KanbanColumnController::showsEmptyCell()
{
    return showsDoneColumnAlone() && doneItemsOn(firstDoneDay(), true).isEmpty();
}

bool KanbanColumnController::showsDoneColumnAlone()
{
    const KanbanColumnDelegate* board = kanbanColumnDelegate();
    return board && board->kanban() && !showAllSections() && specifiedSection() >= board->kanbanColumns().size();
}

std::optional<IndexPath> KanbanColumnController::pathAmongShown(
    const KanbanColumn* column, const ListItem* item, int section)
{
    const KanbanColumnDelegate* board = kanbanColumnDelegate();
    const std::optional<QString> searchTerm = board ? board->searchTerm() : std::nullopt;
    if (!column || (board && board->tagFilter()) || (searchTerm && !searchTerm->isEmpty()))
        return pathIn(filteredItemsFor(column), item, section);
    // Unfiltered, the column shows its cards less those marked for deletion, as
    // filteredItemsFrom() says: counted up to the card, without a list of them made first.
    clearFilteredModeItems();
    int row = 0;
    for (const ListItem* card : column->item()) {
        const bool shown = !card->toBeDeleted();
        if (card == item)
            return shown ? std::optional<IndexPath>(IndexPath {section, row}) : std::nullopt;
        row += shown ? 1 : 0;
    }
    return std::nullopt;
}

QList<ListItem*> KanbanColumnController::filteredItemsFor(const KanbanColumn* column)
{
    if (!column)
        return {};
    return filteredItemsFrom(column->item());
}

QList<ListItem*> KanbanColumnController::filteredItemsFrom(const QList<ListItem*>& items)
{
    const KanbanColumnDelegate* board = kanbanColumnDelegate();
    QList<ListItem*> shown = items;

    const std::optional<QList<Tag*>> tagFilter = board ? board->tagFilter() : std::nullopt;
    if (tagFilter) {
        const QSet<Tag*> filter(tagFilter->cbegin(), tagFilter->cend());
        shown.removeIf([&](const ListItem* card) { return !sharesTag(card, filter); });
    }

    const std::optional<QString> searchTerm = board ? board->searchTerm() : std::nullopt;
    const bool searching = searchTerm && !searchTerm->isEmpty();
    if (searching) {
        m_search.setTerm(*searchTerm);
        shown.removeIf([&](const ListItem* card) { return !m_search.matches(card); });
    } else {
        m_search.clear();
    }

    if (!tagFilter && !searching) {
        clearFilteredModeItems();
    } else if (const QList<ListItem*> added = itemsAddedWhenInFilteredMode(); !added.isEmpty()) {
        // Cards added while filtering come back at their place among the shown ones. Without
        // any, the places of a done column's thousands of cards are not worth finding.
        QHash<const ListItem*, qsizetype> positions;
        positions.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            positions.insert(items.at(i), i);
        for (ListItem* card : added) {
            const auto position = positions.constFind(card);
            if (position == positions.cend() || shown.contains(card))
                continue;
            const auto after = std::find_if(shown.cbegin(), shown.cend(),
                [&](const ListItem* other) { return positions.value(other) > *position; });
            shown.insert(after - shown.cbegin(), card);
        }
    }

    shown.removeIf([](const ListItem* card) { return card->toBeDeleted(); });
    return shown;
}

void KanbanColumnController::moveColumn(qreal deltaX, int emptyColumnsGap)
{
    const KanbanColumnDelegate* board = kanbanColumnDelegate();
    std::optional<Margins> place = margins();
    if (!board || !place)
        return;
    place->left = board->columnWidth() * (specifiedSection() + emptyColumnsGap) + board->columnsLeftInset() + deltaX;
    setMargins(place);
}

std::optional<qreal> KanbanColumnController::laidOutNotesHeight(ListItem*, qreal) const
{
    return std::nullopt;
}

qreal KanbanColumnController::heightForItem(ListItem* item) const
{
    return measureItem(item, nullptr);
}

qreal KanbanColumnController::heightForShownNotes(
    ListItem* item, const std::function<AttributedString()>& shownNotes) const
{
    return measureItem(item, &shownNotes);
}

qreal KanbanColumnController::measureItem(ListItem* item, const std::function<AttributedString()>* shownNotes) const
{
    constexpr qreal heightWithoutNotes = 108.0;
    KanbanColumnDelegate* board = kanbanColumnDelegate();
    if (!board || !item)
        return heightWithoutNotes;
    // A zoomed column is the same column drawn smaller: a card keeps the line breaks of the
    // unzoomed width and its whole height scales with the zoom. The cache holds unzoomed heights,
    // so that a zoom change keeps it.
    const qreal zoom = zoomOf(*board);
    const bool useCache = board->useItemHeightCache();
    if (useCache && !shownNotes)
        if (const std::optional<qreal> cached = board->cachedItemHeight(item))
            return *cached * zoom;
    const qreal width = board->columnWidth() / zoom - 2 * itemPadding();
    // A card edited is measured at every keystroke; its editor has laid its notes out already.
    std::optional<qreal> textHeight
        = shownNotes || !item->attributedNotesData().isNull() ? laidOutNotesHeight(item, width) : std::nullopt;
    if (!textHeight) {
        // Measured by what the card shows while not edited, without keeping whole notes decoded:
        // a board measures every card it has. The first lines of long notes are kept, for the
        // card shown next shows them.
        std::optional<ListItem::ShownNotes> notes
            = shownNotes ? std::optional(ListItem::ShownNotes {(*shownNotes)(), true}) : item->shownNotes(false);
        if (!notes)
            return heightWithoutNotes * zoom;
        // Notes of one line are their own first line: a collapsed card shows them whole, as an
        // expanded one does.
        const qsizetype lineFeed = notes->notes.string().indexOf(QLatin1Char('\n'));
        if (item->notesExpanded().value_or(false) || lineFeed < 0) {
            // Pictures take their real size; a collapsed card shows none, so only an expanded one
            // reads them. Notes as an editor shows them have theirs.
            if (!shownNotes) {
                restoreImageAttachments(notes->notes);
                notes->notes = styledAsShown(std::move(notes->notes));
            }
            textHeight = notes->whole ? heightToFit(notes->notes, width) : heightToFitStart(notes->notes, width);
            // First lines lower than lines usually are may end above the card's foot.
            if (!textHeight) {
                std::optional<AttributedString> whole = item->attributedNotesWithoutKeeping();
                if (!whole)
                    return heightWithoutNotes * zoom;
                restoreImageAttachments(*whole);
                textHeight = heightToFit(styledAsShown(std::move(*whole)), width);
            }
        } else {
            textHeight = heightToFit(styledAsShown(notes->notes.attributedSubstring(TextRange {0, int(lineFeed)})), width);
        }
    }
    const qreal height = heightOfFixedItems() + *textHeight;
    if (useCache)
        board->cacheItemHeight(item, height);
    return height * zoom;
}

QString KanbanColumnController::numberAsCards(int number) const
{
    if (number == 0)
        return QStringLiteral("empty");
    if (number == 1)
        return QStringLiteral("1 card");
    return QString::number(number) + QStringLiteral(" cards");
}
