#include "Pelorins/card/EditedNotes.h"

#include "Pelorins/card/CardBoard.h"
#include "Pelorins/card/CardNotesUndo.h"
#include "Pelorins/card/DeferredSave.h"
#include "Pelorins/card/EditedNotesEditor.h"
#include "PelorinsKit/model/Hashtags.h"
#include "PelorinsKit/model/NoteAttachments.h"
#include "PelorinsKit/notes/RichTextCodec.h"
#include "PelorinsKit/notes/TextDocumentTextStorage.h"
#include "Platform/core/UndoManager.h"
#include "Platform/core/objectgraph/ManagedObjectContext.h"

#include <QScopedValueRollback>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

const QString EditedNotes::typingActionName = QStringLiteral("Typing");

namespace {

// Where each hashtag name is last written in the text from `from` on.
QHash<QString, int> lastNamedAt(const QString& text, int from)
{
    QHash<QString, int> named = tagNamesLastAt(QStringView(text).mid(from));
    for (int& position : named)
        position += from;
    return named;
}

} // namespace

EditedNotes::EditedNotes(EditedNotesEditor& editor, std::function<CardBoard*()> board)
    : m_editor(editor)
    , m_board(std::move(board))
    , m_deferredSave(new DeferredSave([this] { saveTyping(); }, typingPauseMilliseconds,
          DeferredSave::defaultLongestWaitMilliseconds, this))
    , m_encoding(new QFutureWatcher<ListItem::EncodedNotes>(this))
{
    connect(m_encoding, &QFutureWatcher<ListItem::EncodedNotes>::finished, this, &EditedNotes::saveEncodedNotes);
    // Any change of the text or its styles, whoever makes it.
    connect(text().document(), &QTextDocument::contentsChange, this, [this] {
        if (m_inCard == InCard::shown || m_inCard == InCard::written)
            m_inCard = InCard::altered;
    });
}

EditedNotes::~EditedNotes() = default;

TextDocumentTextStorage& EditedNotes::text() const
{
    return m_editor.storage();
}

CardBoard* EditedNotes::board() const
{
    return m_board ? m_board() : nullptr;
}

std::optional<AttributedString> EditedNotes::notesOfCard() const
{
    return m_card ? m_card->getAttributedNotes() : std::nullopt;
}

void EditedNotes::putIn(const AttributedString& notes)
{
    m_editor.showNotes(notes);
}

// Showing

bool EditedNotes::show(ListItem* card)
{
    // What was typed into the card shown so far reaches it; nothing of what was shown carries over.
    commit();
    ListItem* before = std::exchange(m_card, card);
    // Decoded notes are kept only for the cards on screen.
    if (before && before != card)
        before->releaseDecodedNotes();
    closeTypingStep();
    dropRest();
    m_written = QByteArray();
    m_inCard = InCard::altered;
    m_editor.notesLeaving();
    m_held = Held::whole;
    m_uncheckedShown = QByteArray();
    if (!m_card) {
        putIn({});
        m_lastRecorded = AttributedString();
        return false;
    }
    // Long notes not being edited show their first lines only, as many as reach past the card's
    // foot: editing puts in the rest, and only then are they read whole.
    const bool expanded = m_card->notesExpanded().value_or(false);
    std::optional<AttributedString> notes;
    bool notesWhole = true;
    if (m_editor.isFirstResponder()) {
        notes = notesOfCard();
    } else if (std::optional<ListItem::ShownNotes> shown = m_card->shownNotes(true)) {
        // With their pictures, as notesOfCard() gives them.
        notes = std::move(shown->notes);
        notesWhole = shown->whole;
        restoreImageAttachments(*notes);
        if (!shown->checked)
            m_uncheckedShown = m_card->attributedNotesData();
    }
    // Typing starts from the notes as the card holds them: whole ones are read when typing does.
    m_lastRecorded = !notes ? std::optional(AttributedString()) : notesWhole ? notes : std::nullopt;
    m_readInPart = !notesWhole;
    if (!notes) {
        // No notes are all of them.
        putIn({});
    } else {
        // A card that never said counts as collapsed, as its height does. Notes of one line are
        // their own first line, shown whole even while collapsed.
        const bool whole = expanded || !notes->string().contains(QChar(u'\n'));
        putIn(whole ? *notes : m_card->firstAttributedLineAndReturn());
        m_held = whole && notesWhole ? Held::whole : Held::firstLines;
        m_editor.layoutCheckButtons();
        // First lines lower than lines usually are may end above the card's foot: such notes
        // show whole.
        if (whole && !notesWhole && !m_editor.holdsLinesBelowShown()) {
            if (std::optional<AttributedString> all = notesOfCard()) {
                putIn(*all);
                m_lastRecorded = std::move(*all);
            }
            m_held = Held::whole;
            m_editor.layoutCheckButtons();
        }
        m_editor.styleTags(TextRange {0, text().length()});
    }
    m_shownFrom = m_card->attributedNotesData();
    m_shownExpanded = expanded;
    m_inCard = InCard::shown;
    return notes.has_value();
}

bool EditedNotes::expand()
{
    // The card's notes go in: with what was typed in them. Held whole, they are in already: putting
    // them in again cost long ones a second, most of it taking the lines held away. A card not
    // being edited shows its notes as any card shown expanded does, long ones by their first lines
    // (editing puts in the rest): those it holds past its first line, or those it reads.
    commit();
    if (!m_card || m_held == Held::whole)
        return false;
    if (!m_editor.isFirstResponder()) {
        const qsizetype firstLineEnd = text().string().indexOf(QLatin1Char('\n'));
        if (firstLineEnd >= 0 && firstLineEnd + 1 < text().length())
            return false;
        show(m_card);
        return true;
    }
    dropRest();
    if (const std::optional<AttributedString> notes = notesOfCard())
        putIn(*notes);
    m_held = Held::whole;
    return true;
}

bool EditedNotes::holdsShownNotes() const
{
    const QByteArray stored = m_card ? m_card->attributedNotesData() : QByteArray();
    return m_inCard == InCard::shown && ListItem::sameStoredNotes(stored, m_shownFrom);
}

bool EditedNotes::showsStoredNotes(bool expanded) const
{
    return holdsShownNotes() && expanded == m_shownExpanded;
}

bool EditedNotes::holdsNotesAsMeasured() const
{
    if (!m_card)
        return false;
    // The measure styles hashtags as the editor does: notes shown are laid out as it measures them.
    if (hasUnwrittenNotes())
        return true;
    const bool written
        = m_inCard == InCard::written && ListItem::sameStoredNotes(m_card->attributedNotesData(), m_written);
    return written || holdsShownNotes();
}

// Editing, and the rest of long notes

bool EditedNotes::holdsPartOfNotes() const
{
    return m_held == Held::firstLines && m_card && !m_card->attributedNotesData().isNull();
}

void EditedNotes::beginEditing()
{
    if (!holdsPartOfNotes())
        return;
    // The part shown stays as it is, and the rest goes in after it: writing long notes anew held
    // the first click up for seconds.
    startRest();
    // Notes a card reads whole when shown take no time: they are whole at once.
    if (!m_readInPart)
        putInRest();
}

void EditedNotes::endEditing()
{
    closeTypingStep();
    // Only what was typed is written back. The editor's text differs from the stored notes by
    // more than the typing: it styles hashtags that notes imported or written elsewhere carry
    // unstyled, and writing it for a visit that changed nothing would change the card.
    commit();
    // Editing that ends with nothing typed leaves the notes shown as they were.
    dropRest();
}

void EditedNotes::startRest()
{
    m_restFrom = text().length();
    m_restVouched = holdsShownNotes();
    m_restNotes.reset();
    m_restPutIn = 0;
    m_restWindow = AttributedString();
    m_held = Held::restGoingIn;
    watchRest();
    // Long notes take tens of milliseconds to decode: that happens on the card's thread, while the
    // event loop goes on. Others the card holds decoded already.
    m_restDecodedFrom = QByteArray();
    if (!m_card || !m_readInPart) {
        m_restTimer->start();
        return;
    }
    m_restDecodedFrom = m_card->attributedNotesData();
    // The hashtag names of the rest are read there too: the card's tags follow the whole notes.
    m_restDecoding->setFuture(QtConcurrent::run(notesThread(), [data = m_restDecodedFrom, from = m_restFrom] {
        ReadNotes read {RichTextCodec::decode(data), {}};
        if (read.notes)
            read.lastNamedAt = lastNamedAt(read.notes->string(), from);
        return read;
    }));
}

void EditedNotes::watchRest()
{
    if (!m_restTimer) {
        m_restTimer = new QTimer(this);
        m_restTimer->setInterval(0);
        connect(m_restTimer, &QTimer::timeout, this, &EditedNotes::putInPieceOfRest);
        m_restDecoding = new QFutureWatcher<ReadNotes>(this);
        connect(m_restDecoding, &QFutureWatcher<ReadNotes>::finished, this, [this] {
            if (isRestGoingIn())
                m_restTimer->start();
        });
    }
}

void EditedNotes::putInPieceOfRest()
{
    putInPiece(false);
}

void EditedNotes::putInRest()
{
    if (isRestGoingIn())
        putInPiece(true);
}

void EditedNotes::dropRest()
{
    if (m_held == Held::restGoingIn)
        m_held = Held::firstLines;
    m_restNotes.reset();
    m_restWindow = AttributedString();
    m_restNamedAt.clear();
    m_restPutIn = 0;
    m_restDecodedFrom = QByteArray();
    if (m_restTimer)
        m_restTimer->stop();
    m_editor.restDropped();
}

void EditedNotes::finishRest()
{
    dropRest();
    m_held = Held::whole;
    m_editor.restIn();
}

void EditedNotes::restReplaced()
{
    if (isRestGoingIn())
        finishRest();
}

bool EditedNotes::readRest()
{
    if (!isRestGoingIn())
        return false;
    if (m_restNotes)
        return true;
    // The card keeps the notes decoded, as reading them here would have kept them.
    QHash<QString, int> named;
    const bool decoded = !m_restDecodedFrom.isNull();
    if (decoded) {
        m_restDecoding->waitForFinished();
        ReadNotes read = m_restDecoding->result();
        named = std::move(read.lastNamedAt);
        if (m_card)
            m_card->setDecodedNotes(m_restDecodedFrom, read.notes);
    }
    std::optional<AttributedString> notes = notesOfCard();
    if (!notes) {
        dropRest();
        return false;
    }
    // The editor holds the first lines of the notes as the card showed them, as it vouched or as
    // nothing changed them before the rest is read. Holding anything else, it takes the whole
    // notes.
    const int held = m_restFrom;
    if (held > notes->length()
        || (!m_restVouched
            && (text().length() != held || QStringView(notes->string()).left(held) != QStringView(text().string())))) {
        putIn(*notes);
        m_editor.styleTags();
        finishRest();
        return false;
    }
    m_restNamedAt = decoded ? std::move(named) : lastNamedAt(notes->string(), held);
    m_restNotes = std::move(notes);
    m_editor.restRead();
    return true;
}

void EditedNotes::readRestBeforeChange()
{
    // Unless the text held was vouched for, it is told from the notes' first lines only while
    // nothing has changed it.
    if (!m_restVouched)
        readRest();
}

bool EditedNotes::restNamesTag(const QString& name) const
{
    const auto found = m_restNamedAt.constFind(name);
    return isRestRead() && found != m_restNamedAt.cend() && *found >= restStart();
}

QStringList EditedNotes::restTagNames() const
{
    // In a steady order: by where they are last written.
    QList<std::pair<int, QString>> named;
    if (isRestRead()) {
        for (auto it = m_restNamedAt.cbegin(); it != m_restNamedAt.cend(); ++it)
            if (*it >= restStart())
                named.append({*it, it.key()});
    }
    std::sort(named.begin(), named.end());
    QStringList names;
    for (const auto& [position, name] : std::as_const(named))
        names.append(name);
    return names;
}

QStringView EditedNotes::restTextNotIn() const
{
    return QStringView(m_restNotes->string()).mid(restStart());
}

int EditedNotes::restStart() const
{
    return m_restFrom + m_restPutIn;
}

void EditedNotes::holdRestWindow(int from, int end)
{
    if (from >= m_restWindowFrom && end <= m_restWindowFrom + m_restWindow.length())
        return;
    constexpr int piecesInWindow = 8;
    const qsizetype lineEnd = m_restNotes->string().indexOf(QLatin1Char('\n'), from + piecesInWindow * restPieceLength);
    const int windowEnd = std::max(end, lineEnd < 0 ? m_restNotes->length() : int(lineEnd) + 1);
    m_restWindow = m_restNotes->attributedSubstring(TextRange {from, windowEnd - from});
    m_restWindowFrom = from;
}

int EditedNotes::restPieceEnd(int from)
{
    const int length = m_restNotes->length();
    holdRestWindow(from, std::min(from + restPieceLength, length));
    // Where the runs from `from` on reach the piece's cost; no piece costs more characters than
    // its length.
    int cost = 0;
    int reached = from;
    m_restWindow.enumerateAttributes(
        TextRange {from - m_restWindowFrom, restPieceLength}, [&](const QVariantMap&, TextRange run) {
            if (cost >= restPieceLength)
                return;
            cost += restRunCost;
            const int characters = std::clamp(restPieceLength - cost, 1, run.length);
            cost += characters;
            reached = m_restWindowFrom + run.location + characters;
        });
    if (reached >= length)
        return length;
    const qsizetype lineEnd = m_restNotes->string().indexOf(QLatin1Char('\n'), reached - 1);
    return lineEnd < 0 ? length : int(lineEnd) + 1;
}

AttributedString EditedNotes::restPiece(int from, int end)
{
    holdRestWindow(from, end);
    return m_restWindow.attributedSubstring(TextRange {from - m_restWindowFrom, end - from});
}

AttributedString EditedNotes::restNotYetIn()
{
    return styledAsPutIn(m_restNotes->attributedSubstring(TextRange {restStart(), m_restNotes->length() - restStart()}),
        m_editor.tagColours());
}

AttributedString EditedNotes::styledAsPutIn(AttributedString lines, const QHash<QString, int>& colours)
{
    styleHashtagsByTheirLines(lines, [&colours](const QString& name) -> std::optional<int> {
        const auto found = colours.constFind(name);
        return found == colours.cend() ? std::nullopt : std::optional<int>(*found);
    });
    return lines;
}

AttributedString EditedNotes::wholeNotes()
{
    if (!readRest())
        return text().attributedString();
    AttributedString whole = text().attributedString();
    whole.append(restNotYetIn());
    return whole;
}

std::function<AttributedString()> EditedNotes::wholeNotesLater()
{
    // Reading the rest may give the editor the whole notes: the text held is taken after.
    if (!readRest())
        return [held = text().pieces()] { return held.attributedString(); };
    return [held = text().pieces(), notes = *m_restNotes, from = restStart(), colours = m_editor.tagColours()] {
        AttributedString whole = held.attributedString();
        whole.append(styledAsPutIn(notes.attributedSubstring(TextRange {from, notes.length() - from}), colours));
        return whole;
    };
}

bool EditedNotes::putInPiece(bool all)
{
    if (!m_restNotes) {
        if (!readRest())
            return false;
        if (!all)
            return true;
    }
    const int from = restStart();
    const int end = all ? m_restNotes->length() : restPieceEnd(from);
    m_editor.insertPieceOfRest(restPiece(from, end));
    m_restPutIn += end - from;
    if (end < m_restNotes->length())
        return true;
    finishRest();
    return false;
}

void EditedNotes::shownPainted()
{
    if (!m_uncheckedShown.isNull())
        checkShownNotes(std::exchange(m_uncheckedShown, QByteArray()));
}

void EditedNotes::checkShownNotes(const QByteArray& stored)
{
    // One check at a time, and only the latest record waits for it: a cell shown with card after
    // card while the column scrolls would queue a check of megabytes for each.
    if (!m_checkingFrom.isNull()) {
        m_nextCheck = ListItem::sameStoredNotes(stored, m_checkingFrom) ? QByteArray() : stored;
        return;
    }
    if (!m_checking) {
        m_checking = new QFutureWatcher<bool>(this);
        connect(m_checking, &QFutureWatcher<bool>::finished, this, &EditedNotes::shownNotesChecked);
    }
    // The check holds the bytes alone: the card may store other notes meanwhile. The card's
    // context says whether the card is still there to take the answer.
    m_checkingFrom = stored;
    m_checkedCard = m_card;
    m_checkedContext = m_card->managedObjectContext();
    m_checking->setFuture(QtConcurrent::run(checkThread(), [stored] { return ListItem::checkStoredNotes(stored); }));
}

void EditedNotes::shownNotesChecked()
{
    const QByteArray stored = std::exchange(m_checkingFrom, QByteArray());
    ListItem* card = std::exchange(m_checkedCard, nullptr);
    const bool readable = m_checking->result();
    // The card keeps the answer whatever the cell shows now, as long as it stores those bytes.
    if (std::exchange(m_checkedContext, nullptr))
        card->setStoredNotesChecked(stored, readable);
    // Nothing was typed into them: what the card shows is what it stores.
    if (!readable && card == m_card && m_card && ListItem::sameStoredNotes(m_card->attributedNotesData(), stored)
        && holdsShownNotes())
        emit shownNotesUnreadable();
    // A record that waited is checked only while the cell still shows it.
    const QByteArray next = std::exchange(m_nextCheck, QByteArray());
    if (m_card && !next.isNull() && ListItem::sameStoredNotes(m_card->attributedNotesData(), next))
        checkShownNotes(next);
}

QThreadPool* EditedNotes::notesThread()
{
    // A thread of the card's own: the shared pool's threads are the painter's too, which waits
    // for them to fill large areas.
    if (!m_thread) {
        m_thread = std::make_unique<QThreadPool>();
        m_thread->setMaxThreadCount(1);
    }
    return m_thread.get();
}

QThreadPool* EditedNotes::checkThread()
{
    // Apart from the notes' thread: reading the rest for editing, which a click waits for, never
    // queues behind a check.
    if (!m_checkThread) {
        m_checkThread = std::make_unique<QThreadPool>();
        m_checkThread->setMaxThreadCount(1);
    }
    return m_checkThread.get();
}

// Typing, and the steps that undo it

void EditedNotes::typed(const std::function<void()>& tidy)
{
    if (!m_card)
        return;
    ++m_generation;
    recordTyping();
    tidy();
    // Short notes reach the card at once. Long ones with the save that follows, or sooner when
    // anything else needs them: writing notes costs what the whole note costs.
    if (m_inCard != InCard::encoding)
        m_inCard = InCard::unwritten;
    // First lines are never written over the whole, however many of them the editor holds: they
    // are marked altered at once, at no cost.
    if (!isRestGoingIn() && (text().length() <= writtenAtOnce || m_held == Held::firstLines))
        writeIntoCard();
    m_deferredSave->changed();
}

void EditedNotes::recordTyping()
{
    if (m_recordingSuspended || m_typingStepOpen)
        return;
    {
        const QScopedValueRollback registering(m_registering, true);
        // Long notes not read yet are read if the step is undone.
        if (!m_lastRecorded && isRestGoingIn() && !isRestRead())
            CardNotesUndo::registerStoredSnapshot(
                board(), m_card, m_card->attributedNotesData(), CardTags(m_card), typingActionName);
        else
            CardNotesUndo::registerSnapshot(board(), m_card,
                m_lastRecorded ? *m_lastRecorded : notesOfCard().value_or(AttributedString()), CardTags(m_card),
                typingActionName);
    }
    m_typingStepOpen = true;
}

void EditedNotes::closeTypingStep()
{
    if (m_keepingTypingStep)
        return;
    // The next step starts from the notes as the last one left them. Held apart from the pieces
    // the editor types into, they cost the next key nothing.
    if (m_typingStepOpen)
        m_lastRecorded = wholeNotes();
    m_typingStepOpen = false;
}

void EditedNotes::watchUndoManager()
{
    CardBoard* cardBoard = board();
    UndoManager* manager = cardBoard ? cardBoard->undoManager() : nullptr;
    if (manager == m_watchedUndoManager)
        return;
    disconnect(m_undoChanged);
    m_watchedUndoManager = manager;
    if (!manager)
        return;
    // Anything else recorded, or undone, ends the typing step; a group closing changes nothing.
    m_undoChanged = connect(manager, &UndoManager::changed, this, [this] {
        if (m_registering || !m_typingStepOpen)
            return;
        if (!m_watchedUndoManager->canUndo() || m_watchedUndoManager->undoActionName() != typingActionName
            || m_watchedUndoManager->isUndoing() || m_watchedUndoManager->isRedoing())
            closeTypingStep();
    });
}

bool EditedNotes::runStep(const QString& name, const std::function<void()>& change)
{
    // A change of notes shown in part (a box ticked below the first lines) is made to the whole.
    putInRest();
    if (m_held != Held::whole && m_card && m_card->notesExpanded().value_or(false)) {
        if (const std::optional<AttributedString> notes = notesOfCard()) {
            putIn(*notes);
            m_held = Held::whole;
            m_lastRecorded = *notes;
        }
    }
    closeTypingStep();
    const AttributedString before = text().attributedString();
    const CardTags tagsBefore(m_card);
    {
        const QScopedValueRollback suspended(m_recordingSuspended, true);
        m_editor.runProgrammaticChange(change);
    }
    const AttributedString after = text().attributedString();
    if (after == before || !m_card)
        return false;
    {
        const QScopedValueRollback registering(m_registering, true);
        CardNotesUndo::registerSnapshot(board(), m_card, before, tagsBefore, name);
    }
    m_lastRecorded = after;
    writeIntoCard();
    m_deferredSave->changed();
    return true;
}

bool EditedNotes::putInStep(const QString& name, const AttributedString& before, const AttributedString& after)
{
    closeTypingStep();
    if (after == before || !m_card)
        return false;
    {
        const QScopedValueRollback registering(m_registering, true);
        CardNotesUndo::registerSnapshot(board(), m_card, before, CardTags(m_card), name);
    }
    restore(after);
    m_deferredSave->changed();
    return true;
}

void EditedNotes::restore(const AttributedString& notes)
{
    closeTypingStep();
    dropRest();
    m_lastRecorded = notes;
    // Long notes put back go in as the rest of long notes does: their first piece now, the others
    // at idle turns. Put in whole, they held the window up for a second.
    const int firstPart = notes.length() > writtenAtOnce ? firstPartOf(notes) : notes.length();
    if (!m_card || firstPart >= notes.length()) {
        putIn(notes);
        m_held = Held::whole;
        writeIntoCard();
        return;
    }
    putIn(notes.attributedSubstring(TextRange {0, firstPart}));
    m_restFrom = firstPart;
    m_restVouched = true;
    m_restPutIn = 0;
    m_restWindow = AttributedString();
    m_restWindowFrom = 0;
    m_restNamedAt = lastNamedAt(notes.string(), firstPart);
    m_restNotes = notes;
    m_held = Held::restGoingIn;
    watchRest();
    m_restTimer->start();
    m_editor.restRead();
    m_card->setAttributedNotesNewNote(notes);
    m_written = m_card->attributedNotesData();
    m_inCard = InCard::written;
}

int EditedNotes::firstPartOf(const AttributedString& notes)
{
    const qsizetype lineEnd = notes.string().indexOf(QLatin1Char('\n'), putBackAtOnce);
    return lineEnd < 0 ? notes.length() : int(lineEnd) + 1;
}

void EditedNotes::changedWithoutStep()
{
    m_lastRecorded = text().attributedString();
    writeIntoCard();
    saveNow();
}

// Writing and saving

void EditedNotes::writeIntoCard()
{
    // An editor holding part of the notes (a collapsed card's first line, the first lines of long
    // ones) never writes that part over the whole; one putting the rest in writes it with them.
    // Reading the rest may find it cannot: the notes are asked again.
    const AttributedString notes = holdsWholeNotes() ? wholeNotes() : AttributedString();
    if (m_card && holdsWholeNotes()) {
        m_card->setAttributedNotesNewNote(notes);
        m_written = m_card->attributedNotesData();
        m_inCard = InCard::written;
    } else if (hasUnwrittenNotes()) {
        m_inCard = InCard::altered;
    }
}

void EditedNotes::commit()
{
    if (hasUnwrittenNotes())
        writeIntoCard();
}

void EditedNotes::commitForSave()
{
    if (!m_savingEncodedNotes)
        commit();
}

void EditedNotes::requestSave()
{
    m_deferredSave->changed();
}

void EditedNotes::saveNow()
{
    commit();
    m_deferredSave->cancel();
    if (CardBoard* cardBoard = board())
        cardBoard->saveAction();
}

void EditedNotes::saveTyping()
{
    // Encoding notes of megabytes for the store held the keys up for tens of milliseconds at
    // every save: they are encoded on another thread, and saved once they are.
    if (hasUnwrittenNotes() && m_card && holdsWholeNotes()) {
        if (!m_encoding->isRunning())
            encodeTypedNotes();
        return;
    }
    commit();
    m_deferredSave->cancel();
    saveKeepingTypingStep();
}

void EditedNotes::encodeTypedNotes()
{
    m_encodedCard = m_card;
    m_encodedOver = m_card->attributedNotesData();
    m_encodedGeneration = m_generation;
    m_inCard = InCard::encoding;
    // The notes handed over share the editor's pieces, put together on the thread with what is
    // left of the rest of long notes, its hashtags styled there: a key typed meanwhile copies only
    // the piece it changes.
    m_encoding->setFuture(QtConcurrent::run(notesThread(), [notes = wholeNotesLater()]() mutable {
        const AttributedString own = std::exchange(notes, nullptr)();
        return ListItem::encodeNewNote(own);
    }));
}

void EditedNotes::saveEncodedNotes()
{
    // Notes written meanwhile another way (undo, editing ended, another card shown) are newer.
    const QByteArray stored = m_card ? m_card->attributedNotesData() : QByteArray();
    if (hasUnwrittenNotes() && m_card == m_encodedCard && ListItem::sameStoredNotes(stored, m_encodedOver)) {
        m_card->setEncodedNotes(m_encoding->result());
        // Keys typed while the notes were encoded go with the next save.
        if (m_encodedGeneration == m_generation) {
            m_written = m_card->attributedNotesData();
            m_inCard = InCard::written;
        } else {
            m_inCard = InCard::unwritten;
        }
        const QScopedValueRollback saving(m_savingEncodedNotes, true);
        saveKeepingTypingStep();
    } else if (m_inCard == InCard::encoding) {
        m_inCard = InCard::unwritten;
    }
    // A save due while they were encoded takes what is still unwritten now.
    if (hasUnwrittenNotes() && !m_deferredSave->isPending())
        saveTyping();
}

void EditedNotes::saveKeepingTypingStep()
{
    // Saving on the way ends no typing run: it stays one step to undo, and the notes it will start
    // the next step from are read when it ends. Read now, they would share the text being typed
    // into, and the next key would copy all of it.
    const QScopedValueRollback keeping(m_keepingTypingStep, true);
    if (CardBoard* cardBoard = board())
        cardBoard->saveAction();
}

bool EditedNotes::isEncoding() const
{
    return m_encoding->isRunning();
}
