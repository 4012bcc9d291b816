/*
 * Checks EditedNotes as a state machine over three things: which card it shows, how much of the
 * card's notes the editor holds (Held), and how the card's stored notes stand against the editor
 * (InCard). FakeEditor gives an editor with no widget, backed by its own QTextDocument. FakeBoard
 * counts saves and recorded undo steps. EditedNotesFixture builds one board with four cards. reach
 * drives the notes through real calls into each Start, happen fires each Event, and the
 * parameterised test compares the resulting state and effects with rows, which holds one row for
 * each start and event. Two further tests cover reading the rest over changed text and long notes
 * put back, and a last test proves the table holds each pair once.
 */
#include "Pelorins/card/EditedNotes.h"
#include "Pelorins/card/CardBoard.h"
#include "Pelorins/card/DeferredSave.h"
#include "Pelorins/card/EditedNotesEditor.h"
#include "PelorinsKit/model/EntityModel.h"
#include "PelorinsKit/model/Kanban.h"
#include "PelorinsKit/model/KanbanColumn.h"
#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/model/Root.h"
#include "PelorinsKit/notes/NoteTextConventions.h"
#include "PelorinsKit/notes/TextDocumentTextStorage.h"
#include "Platform/core/NotificationCenter.h"
#include "Platform/core/UndoManager.h"
#include "Platform/core/UserDefaults.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"
#include "support/CaseNames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

using Held = EditedNotes::Held;
using InCard = EditedNotes::InCard;

// The editor the notes' text lives in, without a widget: a document of its own.
class FakeEditor : public EditedNotesEditor
{
public:
    TextDocumentTextStorage& storage() override { return m_storage; }
    // Reports the editing flag, which reach and happen set around beginEditing and endEditing, so
    // the notes see the editor as focused only then.
    bool isFirstResponder() const override { return editing; }
    // Runs the change at once, so a programmatic change is already in the storage when the call
    // returns.
    void runProgrammaticChange(const std::function<void()>& change) override { change(); }
    // Replaces the whole storage with the notes given.
    void showNotes(const AttributedString& notes) override { m_storage.setAttributedString(notes); }
    void notesLeaving() override { }
    void layoutCheckButtons() override { }
    // The first lines of long notes reach below what the card shows.
    bool holdsLinesBelowShown() const override { return true; }
    void styleTags() override { }
    void styleTags(TextRange) override { }
    QHash<QString, int> tagColours() const override { return {}; }
    // Appends each piece at the end. LongNotesPutBackGoInPiecesAndComeBackExact counts these calls
    // until the storage equals the restored notes.
    void insertPieceOfRest(const AttributedString& piece) override { m_storage.insert(piece, m_storage.length()); }
    void restRead() override { }
    void restIn() override { }
    void restDropped() override { }

    bool editing = false;

private:
    // Declared before m_storage because members are initialised in order and the storage is built
    // on this document's address.
    QTextDocument m_document;
    TextDocumentTextStorage m_storage {&m_document};
};

// The board as the notes see it: its undo manager, and saves and steps counted.
class FakeBoard : public CardBoard
{
public:
    explicit FakeBoard(Kanban* kanban)
        : m_kanban(kanban)
    {
    }
    Kanban* kanban() const override { return m_kanban; }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::optional<QString> searchTerm() const override { return std::nullopt; }
    // The undo manager is a mutable member handed out from a const method. The table test's undo
    // steps and anotherStep land on it.
    UndoManager* undoManager() const override { return &undo; }
    // Asked once for each step recorded.
    QObject* undoOwner() const override
    {
        // The table test reads a rise in this counter as the records effect.
        ++steps;
        return &m_owner;
    }
    QHash<ListItem*, qreal> itemHeightCache() const override { return {}; }
    void setItemHeightCache(const QHash<ListItem*, qreal>&) override { }
    void flipDoneStatesOf(const QList<ListItem*>&) override { }
    // A rise in this counter is read as the saves effect.
    void saveAction() override { ++saves; }
    NotificationCenter& notificationCenter() const override { return m_notifications; }
    UserDefaults& userDefaults() const override { return m_defaults; }
    CalendarStore* eventStore() const override { return nullptr; }
    ReminderCenter* reminderCenter() const override { return nullptr; }
    ListItemCellView* cellShowing(ListItem*) const override { return nullptr; }

    mutable UndoManager undo;
    mutable int steps = 0;
    int saves = 0;

private:
    Kanban* m_kanban;
    mutable QObject m_owner;
    mutable NotificationCenter m_notifications;
    // Declared before m_defaults so the folder exists when m_defaults' initialiser asks it for a
    // path.
    QTemporaryDir m_folder;
    mutable UserDefaults m_defaults {m_folder.filePath(QStringLiteral("defaults.conf"))};
};

// Where a row starts, each reached as the cell reaches it.
enum class Start {
    // The order must match startName's array, which is indexed by int(start), and
    // firstLinesWritten must stay last because the completeness test counts starts from it.
    noCard,
    shownAtRest,
    firstLinesOfLongNotes,
    firstLineOfCollapsedCard,
    restGoingInAsShown,
    restGoingIn,
    restGoingInUnwritten,
    restGoingInEncoding,
    restGoingInWritten,
    whole,
    unwritten,
    encoding,
    written,
    firstLinesAltered,
    firstLinesWritten,
};

// The order must match eventName's array, and textAltered must stay last because the completeness
// test counts events from it.
enum class Event {
    show,
    expand,
    beginEditing,
    pieceOfRestIn,
    restNeeded,
    restRead,
    restReplaced,
    typed,
    typingStepEnds,
    commit,
    saveDue,
    encoded,
    saveNow,
    endEditing,
    namedStep,
    restore,
    restoreLong,
    changedWithoutStep,
    anotherStep,
    textAltered,
};

// What an event did besides moving the state: each a bit.
enum Effect {
    // Bits combined with |. For example, writes | saveDue is 9, which describe prints as "writes,
    // save due".
    none = 0,
    // The card stores notes anew.
    writes = 1,
    // The store saved.
    saves = 2,
    // A step was recorded on the undo manager.
    records = 4,
    // Afterwards: a save is due, and the typing step is open.
    saveDue = 8,
    stepOpen = 16,
};

struct State
{
    // When card is false, held and inCard carry no meaning.
    bool card = true;
    Held held = Held::whole;
    InCard inCard = InCard::shown;
    bool operator==(const State& other) const
    {
        // Two states without a card are equal whatever their held and inCard fields hold.
        return card == other.card && (!card || (held == other.held && inCard == other.inCard));
    }
};

// Only card is set; held and inCard keep their defaults, which operator== ignores.
const State noCard {false};
constexpr State state(Held held, InCard inCard)
{
    return State {true, held, inCard};
}

// Returns "?" for a value outside the enumerators.
const char* name(Held held)
{
    switch (held) {
    case Held::firstLines:
        return "first lines";
    case Held::restGoingIn:
        return "rest going in";
    case Held::whole:
        return "whole";
    }
    return "?";
}

const char* name(InCard inCard)
{
    switch (inCard) {
    case InCard::shown:
        return "shown";
    case InCard::altered:
        return "altered";
    case InCard::unwritten:
        return "unwritten";
    case InCard::encoding:
        return "encoding";
    case InCard::written:
        return "written";
    }
    return "?";
}

std::string describe(const State& state)
{
    // Tests compare these strings rather than States, so a failure prints readable names.
    return state.card ? std::string(name(state.held)) + ", " + name(state.inCard) : "no card";
}

std::string describe(int effects)
{
    std::string words;
    // Words follow this list's order, not the order the bits were set in. For example, records |
    // typing prints "records, save due, step open".
    for (const auto& [bit, word] : {std::pair {writes, "writes"}, {saves, "saves"}, {records, "records"},
             {saveDue, "save due"}, {stepOpen, "step open"}})
        if (effects & bit)
            words += (words.empty() ? "" : ", ") + std::string(word);
    // An effects value of zero prints "nothing".
    return words.empty() ? "nothing" : words;
}

// One table entry: from the start, the event happens, and the state must become to, with exactly
// the effects bits.
struct Row
{
    Start from;
    Event event;
    State to;
    int effects;
};

// 15 names in Start's order; a value past the end would read outside the array.
const char* startName(Start start)
{
    static const char* names[] = {"no card", "shown at rest", "first lines of long notes",
        "first line of a collapsed card", "rest going in as shown", "rest going in", "rest going in unwritten",
        "rest going in encoding", "rest going in written", "whole", "unwritten", "encoding", "written",
        "first lines altered", "first lines written"};
    return names[int(start)];
}

const char* eventName(Event event)
{
    // 20 names in Event's order.
    static const char* names[] = {"show", "expand", "begin editing", "piece of rest in", "rest needed", "rest read",
        "rest replaced", "typed", "typing step ends", "commit", "save due", "encoded", "save now", "end editing",
        "named step", "restore", "restore long", "changed without step", "another step", "text altered"};
    return names[int(event)];
}

// googletest calls this to print a Row parameter; only the start and event are printed, not the
// expected outcome.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << startName(row.from) << ", " << eventName(row.event);
}

AttributedString body(const QString& text)
{
    // Gives every piece of test text the same normalAttributes.
    return AttributedString(text, normalAttributes());
}

// Cards of one board: short notes shown expanded or collapsed, long notes (of which a card shows
// its first lines only), and another card to show instead.
class EditedNotesFixture : public ::testing::Test
{
protected:
    // Builds a Root, a Kanban and one column, then four cards, then the board, and only then
    // EditedNotes. The notes reach the board through a lambda that reads board each time it is
    // called.
    EditedNotesFixture()
        : m_context(EntityModel::makeContext(EntityModel::currentModel()))
    {
        auto* root = m_context->insertNewObject<Root>(QStringLiteral("Root"));
        m_kanban = m_context->insertNewObject<Kanban>(QStringLiteral("Kanban"));
        m_kanban->setParent(root);
        m_stage = m_context->insertNewObject<KanbanColumn>(QStringLiteral("KanbanColumn"));
        m_stage->setKanban(m_kanban);
        QString lines;
        // 3000 numbered lines, each "line N of long notes", make longCard's notes longer than what
        // the card shows.
        for (int line = 1; line <= 3000; ++line)
            lines += QStringLiteral("line %1 of long notes\n").arg(line);
        shortCard = card(QStringLiteral("Short notes\nof two lines"), true);
        collapsedCard = card(QStringLiteral("Collapsed notes\nof two lines"), false);
        longCard = card(lines, true);
        otherCard = card(QStringLiteral("Another card"), true);
        board = std::make_unique<FakeBoard>(m_kanban);
        notes = std::make_unique<EditedNotes>(editor, [this] { return board.get(); });
        // watchUndoManager is called once, after the board and its undo manager exist.
        notes->watchUndoManager();
    }

    ListItem* card(const QString& text, bool expanded)
    {
        auto* made = m_context->insertNewObject<ListItem>(QStringLiteral("ListItem"));
        made->setColumn(m_stage);
        made->setAttributedNotes(body(text));
        made->setNotesExpanded(expanded);
        // Drops the decoded copy after the notes are set, so each card starts out holding only its
        // stored notes.
        made->releaseDecodedNotes();
        return made;
    }

    // Reports noCard whenever the notes show no card; otherwise it reports the held and inCard
    // values.
    State now() const { return notes->card() ? state(notes->held(), notes->inCard()) : noCard; }

    // A change the user makes, as the editor reports it.
    void type()
    {
        // Inserts "x" at the start of the storage and then reports it through typed with an empty
        // callback, as the editor would after a keystroke.
        editor.storage().insert(body(QStringLiteral("x")), 0);
        notes->typed([] {});
    }

    // The save typing leads to falls due, as its timer runs it.
    void saveFallsDue() { notes->deferredSave()->saveNow(); }

    void reach(Start start)
    {
        // Every start begins with the editor not editing. Nested reach calls reset the flag again,
        // and editLong sets it once the long card is shown.
        editor.editing = false;
        const auto editLong = [this] {
            notes->show(longCard);
            editor.editing = true;
            notes->beginEditing();
        };
        // Later starts are built on earlier ones. For example, restGoingInEncoding reaches
        // restGoingInUnwritten (long card edited, one character typed) and then lets the save fall
        // due.
        switch (start) {
        case Start::noCard:
            notes->show(nullptr);
            return;
        case Start::shownAtRest:
            notes->show(shortCard);
            return;
        case Start::firstLinesOfLongNotes:
            notes->show(longCard);
            return;
        case Start::firstLineOfCollapsedCard:
            notes->show(collapsedCard);
            return;
        case Start::restGoingInAsShown:
            editLong();
            return;
        case Start::restGoingIn:
            editLong();
            // The first idle turn reads the notes, the next puts a piece in.
            notes->putInPieceOfRest();
            notes->putInPieceOfRest();
            return;
        case Start::restGoingInUnwritten:
            editLong();
            type();
            return;
        case Start::restGoingInEncoding:
            reach(Start::restGoingInUnwritten);
            saveFallsDue();
            return;
        case Start::restGoingInWritten:
            reach(Start::restGoingInUnwritten);
            // commit writes what was typed, leaving the rest still going in.
            notes->commit();
            return;
        case Start::whole:
            // The collapsed card's notes are short, so beginning to edit it takes them whole.
            notes->show(collapsedCard);
            editor.editing = true;
            notes->beginEditing();
            return;
        case Start::unwritten:
            // Long notes shown while editing are read whole, and written with the save.
            editor.editing = true;
            notes->show(longCard);
            type();
            return;
        case Start::encoding:
            reach(Start::unwritten);
            saveFallsDue();
            return;
        case Start::written:
            editor.editing = true;
            notes->show(shortCard);
            type();
            return;
        case Start::firstLinesAltered:
            // endEditing is called while the flag is still true and the flag is cleared
            // afterwards, matching the order happen uses for the endEditing event.
            reach(Start::restGoingIn);
            notes->endEditing();
            editor.editing = false;
            return;
        case Start::firstLinesWritten:
            reach(Start::restGoingInUnwritten);
            notes->endEditing();
            editor.editing = false;
            return;
        }
    }

    // The notes being encoded are handed back as the event loop would hand them, nothing else
    // of it running: the rest of long notes goes in at its idle turns.
    void deliverEncoding()
    {
        // Delivers only FutureCallOut events, so no idle turn puts in a piece meanwhile. It polls
        // every millisecond until inCard leaves encoding. After 10 seconds it returns without
        // failing, and the table check then sees the state still encoding.
        QElapsedTimer waited;
        waited.start();
        do {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::FutureCallOut);
            if (notes->inCard() != InCard::encoding)
                return;
            QThread::msleep(1);
        } while (waited.elapsed() < 10000);
    }

    void happen(Event event)
    {
        switch (event) {
        case Event::show:
            // Shows otherCard, which no start uses, so the state always comes from a newly shown
            // card.
            notes->show(otherCard);
            return;
        case Event::expand:
            notes->expand();
            return;
        case Event::beginEditing:
            // The flag is set before beginEditing so the notes see the editor as focused when
            // editing begins.
            editor.editing = true;
            notes->beginEditing();
            return;
        case Event::pieceOfRestIn:
            notes->putInPieceOfRest();
            return;
        case Event::restNeeded:
            notes->putInRest();
            return;
        case Event::restRead:
            notes->readRest();
            return;
        case Event::restReplaced:
            notes->restReplaced();
            return;
        case Event::typed:
            type();
            return;
        case Event::typingStepEnds:
            notes->closeTypingStep();
            return;
        case Event::commit:
            notes->commit();
            return;
        case Event::saveDue:
            saveFallsDue();
            return;
        case Event::encoded:
            deliverEncoding();
            return;
        case Event::saveNow:
            notes->saveNow();
            return;
        case Event::endEditing:
            notes->endEditing();
            // The flag is cleared only after endEditing, so the notes still see the editor as
            // focused while editing ends.
            editor.editing = false;
            return;
        case Event::namedStep:
            // A step named "Style Change" that inserts "s" through runStep, as styling or a
            // checklist box would.
            notes->runStep(
                QStringLiteral("Style Change"), [this] { editor.storage().insert(body(QStringLiteral("s")), 0); });
            return;
        case Event::restore:
            notes->restore(body(QStringLiteral("Restored notes")));
            return;
        case Event::restoreLong:
            // 3000 lines, enough to be put back as long notes, as in the restoreLong rows.
            notes->restore(body(QStringLiteral("Restored line\n").repeated(3000)));
            return;
        case Event::changedWithoutStep:
            notes->changedWithoutStep();
            return;
        case Event::anotherStep: {
            // An owner other than the board's undoOwner, so this step is not one the notes made.
            // Being static, it lasts past every fixture whose undo manager may still refer to it.
            static QObject elsewhere;
            board->undo.registerUndo(&elsewhere, [] {});
            board->undo.setActionName(QStringLiteral("Move Card"));
            return;
        }
        case Event::textAltered:
            // Goes through runProgrammaticChange, so the insertion of "p" is a change the program
            // made rather than typing.
            editor.runProgrammaticChange([this] { editor.storage().insert(body(QStringLiteral("p")), 0); });
            return;
        }
    }

    std::unique_ptr<ManagedObjectContext> m_context;
    Kanban* m_kanban = nullptr;
    KanbanColumn* m_stage = nullptr;
    ListItem* shortCard = nullptr;
    ListItem* collapsedCard = nullptr;
    ListItem* longCard = nullptr;
    ListItem* otherCard = nullptr;
    FakeEditor editor;
    std::unique_ptr<FakeBoard> board;
    std::unique_ptr<EditedNotes> notes;
};

class EditedNotesTable : public EditedNotesFixture, public ::testing::WithParamInterface<Row>
{
};

// The state each row starts from, as reached.
State startState(Start start)
{
    switch (start) {
    case Start::noCard:
        return noCard;
    case Start::shownAtRest:
        return state(Held::whole, InCard::shown);
    case Start::firstLinesOfLongNotes:
    // Both starts show first lines: the long card because it is long, the collapsed card because
    // it is collapsed.
    case Start::firstLineOfCollapsedCard:
        return state(Held::firstLines, InCard::shown);
    case Start::restGoingInAsShown:
        return state(Held::restGoingIn, InCard::shown);
    case Start::restGoingIn:
        return state(Held::restGoingIn, InCard::altered);
    case Start::restGoingInUnwritten:
        return state(Held::restGoingIn, InCard::unwritten);
    case Start::restGoingInEncoding:
        return state(Held::restGoingIn, InCard::encoding);
    case Start::restGoingInWritten:
        return state(Held::restGoingIn, InCard::written);
    case Start::whole:
        return state(Held::whole, InCard::altered);
    case Start::unwritten:
        return state(Held::whole, InCard::unwritten);
    case Start::encoding:
        return state(Held::whole, InCard::encoding);
    case Start::written:
        return state(Held::whole, InCard::written);
    case Start::firstLinesAltered:
        return state(Held::firstLines, InCard::altered);
    case Start::firstLinesWritten:
        return state(Held::firstLines, InCard::written);
    }
    return noCard;
}

TEST_P(EditedNotesTable, EveryEventInEveryStateMovesAsTheTableSays)
{
    const Row& row = GetParam();
    reach(row.from);
    ASSERT_EQ(describe(now()), describe(startState(row.from))) << "reached";
    // The card shown before the event; its stored notes are compared even if the event shows
    // another card.
    ListItem* shown = notes->card();
    // With no card, both snapshots are empty arrays, so writes cannot be counted.
    const QByteArray stored = shown ? shown->attributedNotesData() : QByteArray();
    const int saved = board->saves;
    const int recorded = board->steps;

    happen(row.event);

    const QByteArray storedAfter = shown ? shown->attributedNotesData() : QByteArray();
    int effects = none;
    // Counts writes when the stored data's buffer address or size has changed, so storing equal
    // bytes anew still counts, while the same shared buffer handed back does not.
    if (storedAfter.constData() != stored.constData() || storedAfter.size() != stored.size())
        effects |= writes;
    if (board->saves > saved)
        effects |= saves;
    if (board->steps > recorded)
        effects |= records;
    // Unlike the other bits, saveDue and stepOpen describe the state after the event, not a
    // change: a row already typing shows them again.
    if (notes->deferredSave()->isPending())
        effects |= saveDue;
    if (notes->isTypingStepOpen())
        effects |= stepOpen;
    EXPECT_EQ(describe(now()), describe(row.to));
    EXPECT_EQ(describe(effects), describe(row.effects));
}

using S = Start;
using E = Event;
// Short names for the expected states.
const State firstLinesShown = state(Held::firstLines, InCard::shown);
const State firstLinesAltered = state(Held::firstLines, InCard::altered);
const State firstLinesWritten = state(Held::firstLines, InCard::written);
const State restShown = state(Held::restGoingIn, InCard::shown);
const State restAltered = state(Held::restGoingIn, InCard::altered);
const State restUnwritten = state(Held::restGoingIn, InCard::unwritten);
const State restEncoding = state(Held::restGoingIn, InCard::encoding);
const State restWritten = state(Held::restGoingIn, InCard::written);
const State shownAtRest = state(Held::whole, InCard::shown);
// Here whole means held whole and altered; shownAtRest is held whole and shown.
const State whole = state(Held::whole, InCard::altered);
const State unwritten = state(Held::whole, InCard::unwritten);
const State encoding = state(Held::whole, InCard::encoding);
const State written = state(Held::whole, InCard::written);
// The typing step open and a save due, as typing leaves them.
constexpr int typing = saveDue | stepOpen;

// 300 rows, one for each of 15 starts times 20 events, grouped by event. For example, from
// unwritten, saveDue moves to encoding with only stepOpen; from encoding, encoded then moves to
// written with writes, saves and stepOpen.
const Row rows[] = {
    // Another card shown: what was typed reaches the card shown so far, the typing step closes, the
    // rest stops going in.
    {S::noCard, E::show, shownAtRest, none},
    {S::shownAtRest, E::show, shownAtRest, none},
    {S::firstLinesOfLongNotes, E::show, shownAtRest, none},
    {S::firstLineOfCollapsedCard, E::show, shownAtRest, none},
    {S::restGoingInAsShown, E::show, shownAtRest, none},
    {S::restGoingIn, E::show, shownAtRest, none},
    {S::restGoingInUnwritten, E::show, shownAtRest, writes | saveDue},
    {S::restGoingInEncoding, E::show, shownAtRest, writes},
    {S::restGoingInWritten, E::show, shownAtRest, saveDue},
    {S::whole, E::show, shownAtRest, none},
    {S::unwritten, E::show, shownAtRest, writes | saveDue},
    {S::encoding, E::show, shownAtRest, writes},
    {S::written, E::show, shownAtRest, saveDue},
    {S::firstLinesAltered, E::show, shownAtRest, none},
    {S::firstLinesWritten, E::show, shownAtRest, saveDue},
    // The chevron expands the card: what was typed is written. Notes held whole stay as they are;
    // a card not being edited shows its first lines as shown expanded, those it holds past its
    // first line or those it reads; one being edited takes the card's notes whole.
    {S::noCard, E::expand, noCard, none},
    {S::shownAtRest, E::expand, shownAtRest, none},
    {S::firstLinesOfLongNotes, E::expand, firstLinesShown, none},
    {S::firstLineOfCollapsedCard, E::expand, firstLinesShown, none},
    {S::restGoingInAsShown, E::expand, whole, none},
    {S::restGoingIn, E::expand, whole, none},
    {S::restGoingInUnwritten, E::expand, whole, writes | typing},
    {S::restGoingInEncoding, E::expand, whole, writes | stepOpen},
    {S::restGoingInWritten, E::expand, whole, typing},
    {S::whole, E::expand, whole, none},
    {S::unwritten, E::expand, written, writes | typing},
    {S::encoding, E::expand, written, writes | stepOpen},
    {S::written, E::expand, written, typing},
    {S::firstLinesAltered, E::expand, firstLinesAltered, none},
    {S::firstLinesWritten, E::expand, firstLinesWritten, saveDue},
    // Editing begins: first lines take in the rest, read on the card's thread when the card read
    // no more than them, at once otherwise.
    {S::noCard, E::beginEditing, noCard, none},
    {S::shownAtRest, E::beginEditing, shownAtRest, none},
    {S::firstLinesOfLongNotes, E::beginEditing, restShown, none},
    {S::firstLineOfCollapsedCard, E::beginEditing, whole, none},
    {S::restGoingInAsShown, E::beginEditing, restShown, none},
    {S::restGoingIn, E::beginEditing, restAltered, none},
    {S::restGoingInUnwritten, E::beginEditing, restUnwritten, typing},
    {S::restGoingInEncoding, E::beginEditing, restEncoding, stepOpen},
    {S::restGoingInWritten, E::beginEditing, restWritten, typing},
    {S::whole, E::beginEditing, whole, none},
    {S::unwritten, E::beginEditing, unwritten, typing},
    {S::encoding, E::beginEditing, encoding, stepOpen},
    {S::written, E::beginEditing, written, typing},
    {S::firstLinesAltered, E::beginEditing, restAltered, none},
    {S::firstLinesWritten, E::beginEditing, restWritten, saveDue},
    // An idle turn while the rest goes in: the first reads the notes, each later one puts a piece
    // in.
    {S::noCard, E::pieceOfRestIn, noCard, none},
    {S::shownAtRest, E::pieceOfRestIn, shownAtRest, none},
    {S::firstLinesOfLongNotes, E::pieceOfRestIn, firstLinesShown, none},
    {S::firstLineOfCollapsedCard, E::pieceOfRestIn, firstLinesShown, none},
    {S::restGoingInAsShown, E::pieceOfRestIn, restShown, none},
    {S::restGoingIn, E::pieceOfRestIn, restAltered, none},
    {S::restGoingInUnwritten, E::pieceOfRestIn, restUnwritten, typing},
    {S::restGoingInEncoding, E::pieceOfRestIn, restEncoding, stepOpen},
    {S::restGoingInWritten, E::pieceOfRestIn, restAltered, typing},
    {S::whole, E::pieceOfRestIn, whole, none},
    {S::unwritten, E::pieceOfRestIn, unwritten, typing},
    {S::encoding, E::pieceOfRestIn, encoding, stepOpen},
    {S::written, E::pieceOfRestIn, written, typing},
    {S::firstLinesAltered, E::pieceOfRestIn, firstLinesAltered, none},
    {S::firstLinesWritten, E::pieceOfRestIn, firstLinesWritten, saveDue},
    // Something needs the whole notes in the editor: all of the rest goes in.
    {S::noCard, E::restNeeded, noCard, none},
    {S::shownAtRest, E::restNeeded, shownAtRest, none},
    {S::firstLinesOfLongNotes, E::restNeeded, firstLinesShown, none},
    {S::firstLineOfCollapsedCard, E::restNeeded, firstLinesShown, none},
    {S::restGoingInAsShown, E::restNeeded, whole, none},
    {S::restGoingIn, E::restNeeded, whole, none},
    {S::restGoingInUnwritten, E::restNeeded, unwritten, typing},
    {S::restGoingInEncoding, E::restNeeded, encoding, stepOpen},
    {S::restGoingInWritten, E::restNeeded, whole, typing},
    {S::whole, E::restNeeded, whole, none},
    {S::unwritten, E::restNeeded, unwritten, typing},
    {S::encoding, E::restNeeded, encoding, stepOpen},
    {S::written, E::restNeeded, written, typing},
    {S::firstLinesAltered, E::restNeeded, firstLinesAltered, none},
    {S::firstLinesWritten, E::restNeeded, firstLinesWritten, saveDue},
    // The notes the rest comes from are read (before a change, for the whole notes): the lines held
    // are theirs, and stay.
    {S::noCard, E::restRead, noCard, none},
    {S::shownAtRest, E::restRead, shownAtRest, none},
    {S::firstLinesOfLongNotes, E::restRead, firstLinesShown, none},
    {S::firstLineOfCollapsedCard, E::restRead, firstLinesShown, none},
    {S::restGoingInAsShown, E::restRead, restShown, none},
    {S::restGoingIn, E::restRead, restAltered, none},
    {S::restGoingInUnwritten, E::restRead, restUnwritten, typing},
    {S::restGoingInEncoding, E::restRead, restEncoding, stepOpen},
    {S::restGoingInWritten, E::restRead, restWritten, typing},
    {S::whole, E::restRead, whole, none},
    {S::unwritten, E::restRead, unwritten, typing},
    {S::encoding, E::restRead, encoding, stepOpen},
    {S::written, E::restRead, written, typing},
    {S::firstLinesAltered, E::restRead, firstLinesAltered, none},
    {S::firstLinesWritten, E::restRead, firstLinesWritten, saveDue},
    // Select All's selection, the rest with it, is replaced: nothing is left to put in.
    {S::noCard, E::restReplaced, noCard, none},
    {S::shownAtRest, E::restReplaced, shownAtRest, none},
    {S::firstLinesOfLongNotes, E::restReplaced, firstLinesShown, none},
    {S::firstLineOfCollapsedCard, E::restReplaced, firstLinesShown, none},
    {S::restGoingInAsShown, E::restReplaced, shownAtRest, none},
    {S::restGoingIn, E::restReplaced, whole, none},
    {S::restGoingInUnwritten, E::restReplaced, unwritten, typing},
    {S::restGoingInEncoding, E::restReplaced, encoding, stepOpen},
    {S::restGoingInWritten, E::restReplaced, written, typing},
    {S::whole, E::restReplaced, whole, none},
    {S::unwritten, E::restReplaced, unwritten, typing},
    {S::encoding, E::restReplaced, encoding, stepOpen},
    {S::written, E::restReplaced, written, typing},
    {S::firstLinesAltered, E::restReplaced, firstLinesAltered, none},
    {S::firstLinesWritten, E::restReplaced, firstLinesWritten, saveDue},
    // The user changed the text: the typing step opens unless open, short notes held whole are
    // written at once, a save falls due. Notes held in part are never written over the whole.
    {S::noCard, E::typed, noCard, none},
    {S::shownAtRest, E::typed, written, writes | records | typing},
    {S::firstLinesOfLongNotes, E::typed, firstLinesAltered, records | typing},
    {S::firstLineOfCollapsedCard, E::typed, firstLinesAltered, records | typing},
    {S::restGoingInAsShown, E::typed, restUnwritten, records | typing},
    {S::restGoingIn, E::typed, restUnwritten, records | typing},
    {S::restGoingInUnwritten, E::typed, restUnwritten, typing},
    {S::restGoingInEncoding, E::typed, restEncoding, typing},
    {S::restGoingInWritten, E::typed, restUnwritten, typing},
    {S::whole, E::typed, written, writes | records | typing},
    {S::unwritten, E::typed, unwritten, typing},
    {S::encoding, E::typed, encoding, typing},
    {S::written, E::typed, written, writes | typing},
    {S::firstLinesAltered, E::typed, firstLinesAltered, records | typing},
    {S::firstLinesWritten, E::typed, firstLinesAltered, records | typing},
    // The caret moved, the focus left: the typing step closes.
    {S::noCard, E::typingStepEnds, noCard, none},
    {S::shownAtRest, E::typingStepEnds, shownAtRest, none},
    {S::firstLinesOfLongNotes, E::typingStepEnds, firstLinesShown, none},
    {S::firstLineOfCollapsedCard, E::typingStepEnds, firstLinesShown, none},
    {S::restGoingInAsShown, E::typingStepEnds, restShown, none},
    {S::restGoingIn, E::typingStepEnds, restAltered, none},
    {S::restGoingInUnwritten, E::typingStepEnds, restUnwritten, saveDue},
    {S::restGoingInEncoding, E::typingStepEnds, restEncoding, none},
    {S::restGoingInWritten, E::typingStepEnds, restWritten, saveDue},
    {S::whole, E::typingStepEnds, whole, none},
    {S::unwritten, E::typingStepEnds, unwritten, saveDue},
    {S::encoding, E::typingStepEnds, encoding, none},
    {S::written, E::typingStepEnds, written, saveDue},
    {S::firstLinesAltered, E::typingStepEnds, firstLinesAltered, none},
    {S::firstLinesWritten, E::typingStepEnds, firstLinesWritten, saveDue},
    // Anything that hands the card on (an action, a copy of cards, a save) takes what was typed.
    {S::noCard, E::commit, noCard, none},
    {S::shownAtRest, E::commit, shownAtRest, none},
    {S::firstLinesOfLongNotes, E::commit, firstLinesShown, none},
    {S::firstLineOfCollapsedCard, E::commit, firstLinesShown, none},
    {S::restGoingInAsShown, E::commit, restShown, none},
    {S::restGoingIn, E::commit, restAltered, none},
    {S::restGoingInUnwritten, E::commit, restWritten, writes | typing},
    {S::restGoingInEncoding, E::commit, restWritten, writes | stepOpen},
    {S::restGoingInWritten, E::commit, restWritten, typing},
    {S::whole, E::commit, whole, none},
    {S::unwritten, E::commit, written, writes | typing},
    {S::encoding, E::commit, written, writes | stepOpen},
    {S::written, E::commit, written, typing},
    {S::firstLinesAltered, E::commit, firstLinesAltered, none},
    {S::firstLinesWritten, E::commit, firstLinesWritten, saveDue},
    // The save typing leads to falls due: notes held whole and unwritten are encoded on the card's
    // thread; anything else is written and saved at once, the typing step kept open.
    {S::noCard, E::saveDue, noCard, saves},
    {S::shownAtRest, E::saveDue, shownAtRest, saves},
    {S::firstLinesOfLongNotes, E::saveDue, firstLinesShown, saves},
    {S::firstLineOfCollapsedCard, E::saveDue, firstLinesShown, saves},
    {S::restGoingInAsShown, E::saveDue, restShown, saves},
    {S::restGoingIn, E::saveDue, restAltered, saves},
    {S::restGoingInUnwritten, E::saveDue, restEncoding, stepOpen},
    {S::restGoingInEncoding, E::saveDue, restEncoding, stepOpen},
    {S::restGoingInWritten, E::saveDue, restWritten, saves | stepOpen},
    {S::whole, E::saveDue, whole, saves},
    {S::unwritten, E::saveDue, encoding, stepOpen},
    {S::encoding, E::saveDue, encoding, stepOpen},
    {S::written, E::saveDue, written, saves | stepOpen},
    {S::firstLinesAltered, E::saveDue, firstLinesAltered, saves},
    {S::firstLinesWritten, E::saveDue, firstLinesWritten, saves},
    // The encoded notes come back: the card takes them while it still stores the notes they were
    // encoded over, and the store saves, the typing step kept open. Without an encoding, nothing.
    {S::noCard, E::encoded, noCard, none},
    {S::shownAtRest, E::encoded, shownAtRest, none},
    {S::firstLinesOfLongNotes, E::encoded, firstLinesShown, none},
    {S::firstLineOfCollapsedCard, E::encoded, firstLinesShown, none},
    {S::restGoingInAsShown, E::encoded, restShown, none},
    {S::restGoingIn, E::encoded, restAltered, none},
    {S::restGoingInUnwritten, E::encoded, restUnwritten, typing},
    {S::restGoingInEncoding, E::encoded, restWritten, writes | saves | stepOpen},
    {S::restGoingInWritten, E::encoded, restWritten, typing},
    {S::whole, E::encoded, whole, none},
    {S::unwritten, E::encoded, unwritten, typing},
    {S::encoding, E::encoded, written, writes | saves | stepOpen},
    {S::written, E::encoded, written, typing},
    {S::firstLinesAltered, E::encoded, firstLinesAltered, none},
    {S::firstLinesWritten, E::encoded, firstLinesWritten, saveDue},
    // Save now (editing ended, a picture attached, another window in front): written, saved, and
    // no save left due.
    {S::noCard, E::saveNow, noCard, saves},
    {S::shownAtRest, E::saveNow, shownAtRest, saves},
    {S::firstLinesOfLongNotes, E::saveNow, firstLinesShown, saves},
    {S::firstLineOfCollapsedCard, E::saveNow, firstLinesShown, saves},
    {S::restGoingInAsShown, E::saveNow, restShown, saves},
    {S::restGoingIn, E::saveNow, restAltered, saves},
    {S::restGoingInUnwritten, E::saveNow, restWritten, writes | saves | stepOpen},
    {S::restGoingInEncoding, E::saveNow, restWritten, writes | saves | stepOpen},
    {S::restGoingInWritten, E::saveNow, restWritten, saves | stepOpen},
    {S::whole, E::saveNow, whole, saves},
    {S::unwritten, E::saveNow, written, writes | saves | stepOpen},
    {S::encoding, E::saveNow, written, writes | saves | stepOpen},
    {S::written, E::saveNow, written, saves | stepOpen},
    {S::firstLinesAltered, E::saveNow, firstLinesAltered, saves},
    {S::firstLinesWritten, E::saveNow, firstLinesWritten, saves},
    // Editing ends: the typing step closes, what was typed is written, and the rest stops going
    // in, what is in of it staying.
    {S::noCard, E::endEditing, noCard, none},
    {S::shownAtRest, E::endEditing, shownAtRest, none},
    {S::firstLinesOfLongNotes, E::endEditing, firstLinesShown, none},
    {S::firstLineOfCollapsedCard, E::endEditing, firstLinesShown, none},
    {S::restGoingInAsShown, E::endEditing, firstLinesShown, none},
    {S::restGoingIn, E::endEditing, firstLinesAltered, none},
    {S::restGoingInUnwritten, E::endEditing, firstLinesWritten, writes | saveDue},
    {S::restGoingInEncoding, E::endEditing, firstLinesWritten, writes},
    {S::restGoingInWritten, E::endEditing, firstLinesWritten, saveDue},
    {S::whole, E::endEditing, whole, none},
    {S::unwritten, E::endEditing, written, writes | saveDue},
    {S::encoding, E::endEditing, written, writes},
    {S::written, E::endEditing, written, saveDue},
    {S::firstLinesAltered, E::endEditing, firstLinesAltered, none},
    {S::firstLinesWritten, E::endEditing, firstLinesWritten, saveDue},
    // A named step (a style, a checklist box): made to the whole notes of an expanded card,
    // recorded, written, and saved once changes pause.
    {S::noCard, E::namedStep, noCard, none},
    {S::shownAtRest, E::namedStep, written, writes | records | saveDue},
    {S::firstLinesOfLongNotes, E::namedStep, written, writes | records | saveDue},
    {S::firstLineOfCollapsedCard, E::namedStep, firstLinesAltered, records | saveDue},
    {S::restGoingInAsShown, E::namedStep, written, writes | records | saveDue},
    {S::restGoingIn, E::namedStep, written, writes | records | saveDue},
    {S::restGoingInUnwritten, E::namedStep, written, writes | records | saveDue},
    {S::restGoingInEncoding, E::namedStep, written, writes | records | saveDue},
    {S::restGoingInWritten, E::namedStep, written, writes | records | saveDue},
    {S::whole, E::namedStep, written, writes | records | saveDue},
    {S::unwritten, E::namedStep, written, writes | records | saveDue},
    {S::encoding, E::namedStep, written, writes | records | saveDue},
    {S::written, E::namedStep, written, writes | records | saveDue},
    {S::firstLinesAltered, E::namedStep, written, writes | records | saveDue},
    {S::firstLinesWritten, E::namedStep, written, writes | records | saveDue},
    // Undo or redo puts recorded notes back: into the editor and the card, recording nothing.
    {S::noCard, E::restore, noCard, none},
    {S::shownAtRest, E::restore, written, writes},
    {S::firstLinesOfLongNotes, E::restore, written, writes},
    {S::firstLineOfCollapsedCard, E::restore, written, writes},
    {S::restGoingInAsShown, E::restore, written, writes},
    {S::restGoingIn, E::restore, written, writes},
    {S::restGoingInUnwritten, E::restore, written, writes | saveDue},
    {S::restGoingInEncoding, E::restore, written, writes},
    {S::restGoingInWritten, E::restore, written, writes | saveDue},
    {S::whole, E::restore, written, writes},
    {S::unwritten, E::restore, written, writes | saveDue},
    {S::encoding, E::restore, written, writes},
    {S::written, E::restore, written, writes | saveDue},
    {S::firstLinesAltered, E::restore, written, writes},
    {S::firstLinesWritten, E::restore, written, writes | saveDue},
    // Long notes put back go in as the rest of long notes does, the card taking them whole.
    {S::noCard, E::restoreLong, noCard, none},
    {S::shownAtRest, E::restoreLong, restWritten, writes},
    {S::firstLinesOfLongNotes, E::restoreLong, restWritten, writes},
    {S::firstLineOfCollapsedCard, E::restoreLong, restWritten, writes},
    {S::restGoingInAsShown, E::restoreLong, restWritten, writes},
    {S::restGoingIn, E::restoreLong, restWritten, writes},
    {S::restGoingInUnwritten, E::restoreLong, restWritten, writes | saveDue},
    {S::restGoingInEncoding, E::restoreLong, restWritten, writes},
    {S::restGoingInWritten, E::restoreLong, restWritten, writes | saveDue},
    {S::whole, E::restoreLong, restWritten, writes},
    {S::unwritten, E::restoreLong, restWritten, writes | saveDue},
    {S::encoding, E::restoreLong, restWritten, writes},
    {S::written, E::restoreLong, restWritten, writes | saveDue},
    {S::firstLinesAltered, E::restoreLong, restWritten, writes},
    {S::firstLinesWritten, E::restoreLong, restWritten, writes | saveDue},
    // The program changed the notes outside any step (a link's bookmark renewed): written when
    // held whole, and saved at once.
    {S::noCard, E::changedWithoutStep, noCard, saves},
    {S::shownAtRest, E::changedWithoutStep, written, writes | saves},
    {S::firstLinesOfLongNotes, E::changedWithoutStep, firstLinesShown, saves},
    {S::firstLineOfCollapsedCard, E::changedWithoutStep, firstLinesShown, saves},
    {S::restGoingInAsShown, E::changedWithoutStep, restWritten, writes | saves},
    {S::restGoingIn, E::changedWithoutStep, restWritten, writes | saves},
    {S::restGoingInUnwritten, E::changedWithoutStep, restWritten, writes | saves | stepOpen},
    {S::restGoingInEncoding, E::changedWithoutStep, restWritten, writes | saves | stepOpen},
    {S::restGoingInWritten, E::changedWithoutStep, restWritten, writes | saves | stepOpen},
    {S::whole, E::changedWithoutStep, written, writes | saves},
    {S::unwritten, E::changedWithoutStep, written, writes | saves | stepOpen},
    {S::encoding, E::changedWithoutStep, written, writes | saves | stepOpen},
    {S::written, E::changedWithoutStep, written, writes | saves | stepOpen},
    {S::firstLinesAltered, E::changedWithoutStep, firstLinesAltered, saves},
    {S::firstLinesWritten, E::changedWithoutStep, firstLinesWritten, saves},
    // Another step recorded on the window's undo manager ends the typing step; nothing else.
    {S::noCard, E::anotherStep, noCard, none},
    {S::shownAtRest, E::anotherStep, shownAtRest, none},
    {S::firstLinesOfLongNotes, E::anotherStep, firstLinesShown, none},
    {S::firstLineOfCollapsedCard, E::anotherStep, firstLinesShown, none},
    {S::restGoingInAsShown, E::anotherStep, restShown, none},
    {S::restGoingIn, E::anotherStep, restAltered, none},
    {S::restGoingInUnwritten, E::anotherStep, restUnwritten, saveDue},
    {S::restGoingInEncoding, E::anotherStep, restEncoding, none},
    {S::restGoingInWritten, E::anotherStep, restWritten, saveDue},
    {S::whole, E::anotherStep, whole, none},
    {S::unwritten, E::anotherStep, unwritten, saveDue},
    {S::encoding, E::anotherStep, encoding, none},
    {S::written, E::anotherStep, written, saveDue},
    {S::firstLinesAltered, E::anotherStep, firstLinesAltered, none},
    {S::firstLinesWritten, E::anotherStep, firstLinesWritten, saveDue},
    // The program changes the text: what was shown or written no longer is what the editor holds.
    {S::noCard, E::textAltered, noCard, none},
    {S::shownAtRest, E::textAltered, whole, none},
    {S::firstLinesOfLongNotes, E::textAltered, firstLinesAltered, none},
    {S::firstLineOfCollapsedCard, E::textAltered, firstLinesAltered, none},
    {S::restGoingInAsShown, E::textAltered, restAltered, none},
    {S::restGoingIn, E::textAltered, restAltered, none},
    {S::restGoingInUnwritten, E::textAltered, restUnwritten, typing},
    {S::restGoingInEncoding, E::textAltered, restEncoding, stepOpen},
    {S::restGoingInWritten, E::textAltered, restAltered, typing},
    {S::whole, E::textAltered, whole, none},
    {S::unwritten, E::textAltered, unwritten, typing},
    {S::encoding, E::textAltered, encoding, stepOpen},
    {S::written, E::textAltered, whole, typing},
    {S::firstLinesAltered, E::textAltered, firstLinesAltered, none},
    {S::firstLinesWritten, E::textAltered, firstLinesAltered, saveDue},
};

// Each case is named from its start and event names, passed through caseName and joined by an
// underscore.
INSTANTIATE_TEST_SUITE_P(
    EveryStateAndEvent, EditedNotesTable, ::testing::ValuesIn(rows), [](const ::testing::TestParamInfo<Row>& info) {
        return caseName(startName(info.param.from)) + "_" + caseName(eventName(info.param.event));
    });

// Editing begun again on first lines the rest went into before: the text held is no longer as
// shown, and once read the notes are compared with it. Text held that is not their first lines
// gives way to the whole notes.
TEST_F(EditedNotesFixture, TheRestReadOverOtherTextThanItsFirstLinesPutsInTheWholeNotes)
{
    // Editing begins again on first lines that still carry part of the rest, which moves them to
    // restGoingIn altered.
    reach(Start::firstLinesAltered);
    editor.editing = true;
    notes->beginEditing();
    ASSERT_EQ(describe(now()), describe(state(Held::restGoingIn, InCard::altered)));
    const QString first = QStringLiteral("line 1 of long notes\n");
    // readRest returns true when the text held begins as the notes do, and the state stays as it
    // was.
    EXPECT_TRUE(notes->readRest()) << "the text held is the notes' first lines";
    ASSERT_EQ(describe(now()), describe(state(Held::restGoingIn, InCard::altered)));

    reach(Start::firstLinesAltered);
    editor.editing = true;
    notes->beginEditing();
    // Prepends "other " as a program change, so the held text no longer begins with the notes'
    // first line.
    editor.runProgrammaticChange([this] { editor.storage().insert(body(QStringLiteral("other ")), 0); });
    // The mismatch makes readRest return false and put the whole notes in. The editor then equals
    // longCard's notes, and "other " is gone.
    EXPECT_FALSE(notes->readRest());
    EXPECT_EQ(describe(now()), describe(state(Held::whole, InCard::altered)));
    EXPECT_EQ(editor.storage().string(), longCard->getAttributedNotes()->string());
    EXPECT_TRUE(editor.storage().string().startsWith(first));
}

// Long notes put back (undo, redo) go in a piece at a time, as the rest of long notes does: the
// card holds them whole at once, and the editor holds them exactly once the pieces are in.
TEST_F(EditedNotesFixture, LongNotesPutBackGoInPiecesAndComeBackExact)
{
    reach(Start::written);
    const AttributedString restored = *longCard->getAttributedNotes();
    // From written, short notes shown while editing, long notes are put back. At once the editor
    // holds under a quarter of them, while shortCard and wholeNotes hold all of them.
    notes->restore(restored);
    EXPECT_LT(editor.storage().length(), restored.length() / 4);
    EXPECT_EQ(shortCard->getAttributedNotes(), restored);
    EXPECT_EQ(notes->wholeNotes(), restored);
    int pieces = 0;
    // Bounded by the notes' length, so the loop ends even if the rest never finishes going in.
    while (notes->isRestGoingIn() && pieces < restored.length()) {
        notes->putInPieceOfRest();
        ++pieces;
    }
    // More than four pieces shows the notes went in piecemeal; at the end the editor holds them
    // exactly and the state is whole.
    EXPECT_GT(pieces, 4);
    EXPECT_EQ(editor.storage().attributedString(), restored);
    EXPECT_EQ(describe(now()), describe(whole));
}

TEST(EditedNotesTableRows, HoldEveryEventInEveryStateOnce)
{
    constexpr int starts = int(Start::firstLinesWritten) + 1;
    constexpr int events = int(Event::textAltered) + 1;
    // insert fails on a repeated start and event pair. With no repeats, 300 distinct pairs (15 ×
    // 20) mean every pair appears exactly once.
    std::set<std::pair<int, int>> seen;
    for (const Row& row : rows)
        EXPECT_TRUE(seen.insert({int(row.from), int(row.event)}).second)
            << startName(row.from) << ", " << eventName(row.event) << " twice";
    EXPECT_EQ(seen.size(), size_t(starts * events));
}

} // namespace
