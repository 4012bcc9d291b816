#pragma once

#include "PelorinsKit/model/ListItem.h"
#include "PelorinsKit/notes/AttributedString.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class CardBoard;
class DeferredSave;
class EditedNotesEditor;
class ManagedObjectContext;
class QThreadPool;
class QTimer;
class TextDocumentTextStorage;
class UndoManager;

// The notes of the card a cell shows, from the moment they are shown to the moment they are saved:
// the text the editor holds (its pieces), the rest of long notes still going in after their first
// lines, what is written into the card and what is not yet, the encoding of long notes for the
// store on the card's thread and the save it leads to, and the typing step open on the window's
// undo manager. The cell forwards the user's events to it and draws what it holds; the editor
// (EditedNotesEditor) edits the text.
//
// Its state is two things, which move apart only while the rest of long notes goes in, as the
// lines held can be typed into, written and encoded meanwhile: how much of the notes the editor
// holds (Held), and how that stands to the card (InCard). A third, the typing step, is open or
// closed beside them.
//
//   held      first lines    a collapsed card's first line, or the first lines of long notes
//                            (then the card read no more of them)
//             rest going in  editing began on first lines: the rest goes in a piece at each idle
//                            turn of the event loop
//             whole          all of the notes
//   in card   shown          as the card stored them when shown, unchanged since
//             altered        changed by the program since (a piece of the rest, a style, the
//                            notes expanded): neither as shown nor as written, so nothing says
//                            the column would lay them out alike
//             unwritten      typed, not in the card yet
//             encoding       typed, being encoded for the store on the card's thread
//             written        in the card as the editor wrote them
//
// The states a card goes through, by the names the cell gives them:
//
//   no card                 no card shown
//   shown at rest           whole, shown
//   first lines shown       first lines, shown
//   rest going in           rest going in, shown (nothing in yet) or altered
//   whole                   whole, altered
//   typed and unwritten     whole or rest going in, unwritten
//   encoding                whole or rest going in, encoding
//   written                 whole or rest going in, written
//   first lines, altered    editing ended before the rest was all in, nothing typed
//   first lines, written    the same after typing: what was typed went in with all of the notes
//
// First lines are never unwritten or encoding: editing takes in the rest before anything is
// typed. Events, from the states they move (any other state: nothing happens), to the state after,
// and what else they do:
//
//   show a card         any → shown at rest, first lines shown, or no card. What is unwritten
//                       is written first, into the card shown so far; the typing step closes;
//                       the rest stops going in.
//   expand              any with a card: what is unwritten is written first. Held whole: nothing
//                       more. Not being edited: first lines holding more than the first line stay
//                       as they are; the others → as show a card, expanded. Being edited → whole,
//                       altered: the rest stops; the card's notes go in.
//   begin editing       first lines of a card with notes → rest going in (read on the card's
//                       thread when the card read the first lines only), or, read whole, at once
//                       whole, altered.
//   piece of rest in    rest going in: the first turn reads the notes; each later one puts a
//                       piece in (shown, written → altered); after the last, whole.
//   rest needed         rest going in → whole: all of it goes in (shown, written → altered).
//   rest read           rest going in: the notes are read; held text that is not their first
//                       lines takes them whole → whole, altered; notes that cannot be read stop
//                       the rest → first lines.
//   rest replaced       rest going in → whole (Select All's selection, the rest in it, replaced).
//   typed               any with a card → unwritten (encoding stays encoding), or written at once
//                       when held whole and short (up to 20,000 characters); first lines →
//                       altered, never written over the whole. The typing step opens, recorded,
//                       unless open; a save falls due, typingPauseMilliseconds after the last
//                       key and two seconds after the first at most.
//   typing step ends    the step closes (not while the save typing leads to runs).
//   commit              unwritten, encoding → written (an encoding running goes on, and is
//                       dropped when it ends).
//   save due            unwritten, encoding, held whole or rest going in → encoding (nothing
//                       more while an encoding runs); any other: as commit, and the store saves,
//                       the typing step kept open.
//   encoded             encoding → written when the card still stores the notes they were
//                       encoded over, the store saving with the typing step kept open; unwritten
//                       when typed into since, or when the card stored other notes meanwhile:
//                       encoded again then unless a save is due.
//   save now            as commit; the store saves; no save stays due.
//   end editing         the typing step closes; as commit; rest going in → first lines (what is
//                       in stays).
//   named step          any with a card: the rest goes in, an expanded card's first lines take
//                       the whole notes; the typing step closes; a change of the text is
//                       recorded → written (held whole) or altered (first lines), and a save
//                       falls due.
//   restore             any with a card → whole, written (undo and redo): the typing step
//                       closes, the rest stops, nothing is recorded. Notes longer than
//                       writtenAtOnce → rest going in, written: their first lines go in, the rest
//                       follows in pieces, the card takes them whole.
//   changed, no step    held whole or rest going in → written, the next step starting from the
//                       text; the store saves.
//   another step        typing step open → closed (anything else recorded, undone or redone on
//                       the window's undo manager).
//   text altered        shown, written → altered.
//
// Undo steps hold the card (CardNotesUndo), never the cell or this object: they put the notes back
// through whichever cell shows the card when they run.
class EditedNotes : public QObject
{
    Q_OBJECT

public:
    enum class Held { firstLines, restGoingIn, whole };
    enum class InCard { shown, altered, unwritten, encoding, written };

    // Notes of up to this many characters are written into the card at every change.
    static constexpr int writtenAtOnce = 20000;
    // What a piece of the rest costs at least, in characters, each run of attributes it holds
    // counted as restRunCost characters more; it goes on to the end of the line it reaches.
    // Inserting plain lines into the document costs about a tenth of a microsecond a character,
    // and every run (a styled hashtag, the text after it) some fifty characters more: a piece of
    // that cost keeps a key typed meanwhile waiting two milliseconds or so at most, however styled
    // the notes are. Each piece costs a turn of the event loop and a change of the document on
    // top: pieces of a quarter of this length cost 110,000 tagged lines about a sixth more in all.
    static constexpr int restPieceLength = 16 * 1024;
    static constexpr int restRunCost = 32;
    // How much of long notes put back (an undo, a redo, a style given to many lines) goes in with
    // the action, the rest following in pieces.
    static constexpr int putBackAtOnce = 4 * 1024;
    // How long typing pauses before it is saved. Long notes are encoded on the card's thread before
    // the store saves them: the pause leaves room for that, and what was typed is on disk half a
    // second after the last key whatever the notes hold.
    static constexpr int typingPauseMilliseconds = 300;
    // The undo name of typing.
    static const QString typingActionName;

    // `board` answers the board of the card shown, whose undo manager records the steps and whose
    // save routine saves the store; none without one.
    EditedNotes(EditedNotesEditor& editor, std::function<CardBoard*()> board);
    ~EditedNotes() override;

    // The card whose notes these are; none without one.
    ListItem* card() const { return m_card; }
    Held held() const { return m_held; }
    InCard inCard() const { return m_inCard; }
    // Whether the editor holds all of the notes.
    bool holdsAllNotes() const { return m_held == Held::whole; }
    // Whether the editor holds the whole notes, or part of them with the rest still going in.
    bool holdsWholeNotes() const { return m_held != Held::firstLines; }
    // Whether the card's notes are long ones, of which it read only the first lines to show them.
    bool showsFirstLinesOfLongNotes() const { return m_readInPart; }
    // Whether the editor holds part of the card's stored notes, the rest not going in.
    bool holdsPartOfNotes() const;
    // Whether the editor holds the notes as the card showed them, expanded or collapsed as
    // `expanded` says, unchanged since, from the notes the card stores now.
    bool showsStoredNotes(bool expanded) const;
    // Whether the editor's lines are those the column measures the card's notes by: typed and about
    // to reach the card, as written into it, or as shown from the notes stored, unstyled since.
    bool holdsNotesAsMeasured() const;
    bool hasUnwrittenNotes() const { return m_inCard == InCard::unwritten || m_inCard == InCard::encoding; }
    bool isTypingStepOpen() const { return m_typingStepOpen; }
    // Whether notes are being encoded for the store on the card's thread.
    bool isEncoding() const;
    // The save typing leads to, due once changes pause.
    DeferredSave* deferredSave() const { return m_deferredSave; }

    // The notes shown for `card` (none: no card): what was typed into the card shown so far is
    // written first. Answers whether the card has notes to show.
    bool show(ListItem* card);
    // The card's notes put in as an expanded card shows them: its chevron expanded it. Answers
    // whether notes went in (held already, they stay as they are).
    bool expand();
    // Editing begins: notes held in part start taking in the rest.
    void beginEditing();
    // Editing ends: the typing step closes, what was typed reaches the card, the rest stops going
    // in.
    void endEditing();

    // The rest of long notes, going in after the part shown once editing begins: a piece at each
    // idle turn of the event loop (the next piece goes in); all of it for what needs the whole
    // notes in the editor (a move of the caret, an action, a paste). A key that types or deletes in
    // the lines held, and a cut or a copy of them or of all the notes, need none of it.
    bool isRestGoingIn() const { return m_held == Held::restGoingIn; }
    void putInPieceOfRest();
    void putInRest();
    // Whether the notes the rest comes from are read: until then, changes to the text held come
    // only when it was vouched for as the notes' first lines.
    bool isRestRead() const { return m_restNotes.has_value(); }
    // Reads the notes the rest comes from, once; false when nothing is left to put in then (the
    // editor held other text than their first lines, and took them whole).
    bool readRest();
    // Before a change of the text held while the rest goes in.
    void readRestBeforeChange();
    // All of the notes were replaced (Select All's selection, which covers the rest): nothing is
    // left to put in.
    void restReplaced();
    // Whether what is left to put in names the tag; the names it holds; its text.
    bool restNamesTag(const QString& name) const;
    QStringList restTagNames() const;
    QStringView restTextNotIn() const;
    // The whole notes as they are now: the text held and, while the rest goes in, what is left of
    // it, its hashtags styled as they will be; none of it put in.
    AttributedString wholeNotes();
    // The same put together only once the answer is called, on any thread: the text held shared in
    // pieces (typing on copies only the piece it changes), and what is left of the rest with its
    // hashtags styled then, in the tag colours of now. Costs next to nothing here.
    std::function<AttributedString()> wholeNotesLater();

    // The user changed the text: the typing step opens from the notes before the change, `tidy`
    // runs (the editor styles what was typed), and the notes go to the card.
    void typed(const std::function<void()>& tidy);
    // Ends the typing step, but while the save that typing starts runs.
    void closeTypingStep();
    // Ends the typing step when anything else is recorded on the board's undo manager, or undone.
    void watchUndoManager();
    // Runs a change of the notes as one named step: recorded only when the notes changed, and
    // ending the typing step. Answers whether it was recorded.
    bool runStep(const QString& name, const std::function<void()>& change);
    // The same for a change worked out apart from the editor, from `before`, the whole notes as
    // they were, to `after`, put in as restore() puts notes back and saved once changes pause.
    bool putInStep(const QString& name, const AttributedString& before, const AttributedString& after);
    // Puts recorded notes back, as undo and redo do: into the editor and the card, recording
    // nothing.
    void restore(const AttributedString& notes);
    // The program changed the text outside any step (a link's bookmark renewed): the next step
    // starts from it, and it is written and saved at once.
    void changedWithoutStep();

    // Writes what was typed into the card, when it has not reached it yet.
    void commit();
    // The same before a save of the store, but for the save run for typing made ready on another
    // thread: the keys typed since go with the next save.
    void commitForSave();
    // A save once changes pause, as typing leads to.
    void requestSave();
    // Saves the store now, and drops a save waiting.
    void saveNow();
    // Saves the store, leaving the typing step as it was.
    void saveKeepingTypingStep();

    // The cell painted what it shows: the first lines of long notes shown unchecked are checked
    // now, on the card's thread, so that the check never holds up the card's first paint.
    void shownPainted();

signals:
    // The first lines shown of the card's long notes were read from the start of its stored
    // record alone, and the whole record, checked since on the card's thread, does not read: the
    // card shows no notes, as it opens with none, once shown again and measured again.
    void shownNotesUnreadable();

private:
    // The same shown either way.
    bool holdsShownNotes() const;
    // The save typing leads to is due: saveNow, with the typing step left as it was. Long notes are
    // encoded for the store on the card's thread first, and saved as they were then.
    void saveTyping();
    TextDocumentTextStorage& text() const;
    CardBoard* board() const;
    std::optional<AttributedString> notesOfCard() const;
    // Puts notes into the editor as the program does.
    void putIn(const AttributedString& notes);
    void writeIntoCard();
    void recordTyping();
    void encodeTypedNotes();
    void saveEncodedNotes();
    // Checks the whole stored record the first lines shown were read from, on a thread of the
    // card's own; after the check running, when one runs.
    void checkShownNotes(const QByteArray& stored);
    void shownNotesChecked();
    // The thread of the card's own that decodes and encodes its notes.
    QThreadPool* notesThread();
    // The thread that checks stored records.
    QThreadPool* checkThread();

    void startRest();
    // The timer that puts the pieces in, and the watch on the notes read for them, made once.
    void watchRest();
    // Where the part of long notes put in at once ends: at the end of the line that reaches a
    // piece's length.
    static int firstPartOf(const AttributedString& notes);
    // One piece of the rest; all that is left when `all`. False once nothing is left.
    bool putInPiece(bool all);
    // Stops putting the rest in: the text is replaced, or editing ended with nothing typed.
    void dropRest();
    void finishRest();
    // Where in those notes what is left to put in starts, and what is left, styled.
    int restStart() const;
    AttributedString restNotYetIn();
    // Where the piece of those notes from `from` ends, and the piece.
    int restPieceEnd(int from);
    AttributedString restPiece(int from, int end);
    // Cuts the stretch of those notes the pieces are cut from anew at `from` when it does not hold
    // from `from` to `end`.
    void holdRestWindow(int from, int end);
    // Lines of those notes with their hashtags styled as they will be once they are in, each as on
    // its own line, in the board's tag colours `colours`.
    static AttributedString styledAsPutIn(AttributedString lines, const QHash<QString, int>& colours);

    EditedNotesEditor& m_editor;
    std::function<CardBoard*()> m_board;
    ListItem* m_card = nullptr;
    Held m_held = Held::whole;
    InCard m_inCard = InCard::altered;
    // Shown: the stored notes the editor was filled from, whether the card was expanded then,
    // and whether they are held as stored (unless the editor styled hashtags they carry unstyled:
    // their lines are then laid out as the column measures them). Whether the card read only the
    // first lines of long notes.
    QByteArray m_shownFrom;
    bool m_shownExpanded = false;
    bool m_readInPart = false;
    // Written: the notes the editor wrote into the card last.
    QByteArray m_written;

    // The rest: the length of the part held when editing began, whether it was vouched for as the
    // notes' first lines (changes may then come before the rest is read), the notes once read, and
    // how much of those after that part is in.
    int m_restFrom = 0;
    bool m_restVouched = false;
    std::optional<AttributedString> m_restNotes;
    int m_restPutIn = 0;
    // A stretch of those notes a few pieces long, from where in them it starts: each piece is cut
    // from it, for cutting one from the whole notes walked their runs from the start.
    AttributedString m_restWindow;
    int m_restWindowFrom = 0;
    QTimer* m_restTimer = nullptr;
    // The notes as read for the rest, and where each hashtag name is last written in them after
    // the part held at first.
    struct ReadNotes
    {
        std::optional<AttributedString> notes;
        QHash<QString, int> lastNamedAt;
    };
    QHash<QString, int> m_restNamedAt;
    // The notes being read for the rest, from these stored bytes.
    QFutureWatcher<ReadNotes>* m_restDecoding = nullptr;
    QByteArray m_restDecodedFrom;

    // Undo: the typing step, and the notes the next step starts from (none while they are the
    // card's own, unread). While a named step's change runs, typing opens no step; while a step is
    // registered, or the save typing leads to runs, the undo manager's news and saving end none.
    bool m_typingStepOpen = false;
    std::optional<AttributedString> m_lastRecorded;
    bool m_recordingSuspended = false;
    bool m_registering = false;
    bool m_keepingTypingStep = false;
    QPointer<UndoManager> m_watchedUndoManager;
    QMetaObject::Connection m_undoChanged;

    // Saving: typed notes being encoded for the store, for which card, over which stored notes, as
    // the text was at which change (counted); while their save runs, the save commits nothing.
    DeferredSave* m_deferredSave = nullptr;
    QFutureWatcher<ListItem::EncodedNotes>* m_encoding = nullptr;
    quint64 m_generation = 0;
    ListItem* m_encodedCard = nullptr;
    QByteArray m_encodedOver;
    quint64 m_encodedGeneration = 0;
    bool m_savingEncodedNotes = false;

    // The stored record shown in part, to be checked once painted; the check, the bytes it checks
    // (null when none runs), of which card, whose context tells whether it is still there; the
    // record to check once it ends.
    QByteArray m_uncheckedShown;
    QFutureWatcher<bool>* m_checking = nullptr;
    QByteArray m_checkingFrom;
    ListItem* m_checkedCard = nullptr;
    QPointer<ManagedObjectContext> m_checkedContext;
    QByteArray m_nextCheck;
    std::unique_ptr<QThreadPool> m_thread;
    std::unique_ptr<QThreadPool> m_checkThread;
};
